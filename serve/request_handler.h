// libmicrohttpd's calls into the exporter: every request's checks (the
// client's certificate, basic auth, the method, the path), the answers,
// the count of requests still open, which a stop waits on, and the count
// of every answer by its status, libmicrohttpd's own among them.
#ifndef SERVE_REQUEST_HANDLER_H
#define SERVE_REQUEST_HANDLER_H

#include <stdarg.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <microhttpd.h>

#include "serve/exporter_state.h"

// cls: the ExporterState, for each of them.
MHD_Result HandleRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                         const char* version, const char* uploadData, size_t* uploadSize, void** request);
// Counts an answer that reached its client whole; one to a client that left is not counted.
void EndRequest(void* cls, MHD_Connection* connection, void** request, MHD_RequestTerminationCode why);
// Each connection's start and end, for the time its requests have to arrive.
void TrackConnection(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode what);
// libmicrohttpd's messages: the answers it makes itself (a request line or
// headers too long, a version it does not serve) are counted; the rest are dropped.
void CountOwnAnswers(void* cls, const char* format, va_list values);

#endif
