// libmicrohttpd's calls into the exporter: every request's checks (the
// client's certificate, basic auth, the method, the path), the answers,
// and the count of requests still open, which a stop waits on.
#ifndef SERVE_REQUEST_HANDLER_H
#define SERVE_REQUEST_HANDLER_H

#include <stddef.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <microhttpd.h>

#include "serve/exporter_state.h"

// cls: the ExporterState.
MHD_Result HandleRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                         const char* version, const char* uploadData, size_t* uploadSize, void** request);
void EndRequest(void* cls, MHD_Connection* connection, void** request, MHD_RequestTerminationCode why);

#endif
