// What a watch adds to a visit's JSON line: the round, and what the
// server's previous visit found.
#ifndef SCAN_WATCH_JSON_H
#define SCAN_WATCH_JSON_H

#include <stddef.h>
#include <stdint.h>

#include "chat/chat_protocol.h"
#include "scan/json_line.h"
#include "scan/visit_record.h"

// Room for the previous visit's every operator, every byte escaped.
enum { kWatchJsonLineSize = kJsonLineSize + kOperatorsMax * (kTextFieldSize * 6 + 32) + 256 };

// line holds a JSON object and its LF, length bytes: puts "round":round
// and, when previous is not null, "previous":{"result","user","flags"},
// with all also "operators" and "users", before its closing brace. Returns
// the new length; the line is left as it was when it is no JSON object.
size_t AddWatchFields(char* line, size_t size, size_t length, uint64_t round, const VisitRecord* previous, int all);

#endif
