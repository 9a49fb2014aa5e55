// The names of the result kinds, as every machine-read format writes them.
#ifndef SCAN_REPORT_RESULT_NAMES_H
#define SCAN_REPORT_RESULT_NAMES_H

#include "scan/visit_record.h"

// "operator", "no_operator", "unreachable" ...
const char* ResultName(VisitResult result);

// Every kind a visit can end with, in the order the formats list them.
enum { kResultKindCount = 12 };
extern const VisitResult kEveryResult[kResultKindCount];
extern const int kEveryResultCount;

#endif
