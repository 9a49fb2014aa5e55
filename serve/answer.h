// Queuing an answer with libmicrohttpd, counted by its status: what every
// endpoint's handler ends with.
#ifndef SERVE_ANSWER_H
#define SERVE_ANSWER_H

#include <stddef.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <microhttpd.h>

#include "serve/exporter_state.h"

extern const char kPlainTextType[];  // "text/plain; charset=utf-8"

// Queues an answer with that status, copied, and counts it.
MHD_Result Answer(ExporterState* state, MHD_Connection* connection, unsigned code, const char* contentType,
                  const char* body, size_t length);
// A one-line text answer: an error and its reason.
MHD_Result AnswerLine(ExporterState* state, MHD_Connection* connection, unsigned code, const char* line);

#endif
