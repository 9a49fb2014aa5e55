// The baseline reader: the same record as ParseEventLine, built with the C
// library's atoi and sscanf and the conversions "%d %s %s %x".
#ifndef BENCH_SSCANF_EVENT_READER_H
#define BENCH_SSCANF_EVENT_READER_H

#include "chat/chat_protocol.h"

void SscanfReadEventLine(const char* line, EventLine* event);

#endif
