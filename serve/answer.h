// Queuing an answer with libmicrohttpd: what every endpoint's handler ends
// with. Answers are counted once they reach the client (request_handler).
#ifndef SERVE_ANSWER_H
#define SERVE_ANSWER_H

#include <stddef.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <microhttpd.h>

#include "serve/exporter_state.h"

extern const char kPlainTextType[];  // "text/plain; charset=utf-8"

// Queues an answer with that status, copied.
MHD_Result Answer(ExporterState* state, MHD_Connection* connection, unsigned code, const char* contentType,
                  const char* body, size_t length);
// Marks response to end its connection when the connection's daemon is
// handing over to another, so that no keep-alive stays on the old one.
void CloseIfRetiring(ExporterState* state, MHD_Connection* connection, MHD_Response* response);
// A one-line text answer: an error and its reason.
MHD_Result AnswerLine(ExporterState* state, MHD_Connection* connection, unsigned code, const char* line);
// AnswerLine for a refused request, told in the event log too.
MHD_Result Refuse(ExporterState* state, MHD_Connection* connection, Refusal why, unsigned code, const char* line);

#endif
