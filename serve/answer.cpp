/*
 * Builds libmicrohttpd responses and queues them on their connection. Refuse records the refusal
 * and continues into AnswerLine, which formats one line and passes it to Answer; there the
 * response is created, given its headers, queued and released. state->retiring is read anew for
 * each answer, so keep-alive ends once it names the connection's daemon.
 */
#include "serve/answer.h"

#include <stdio.h>

const char kPlainTextType[] = "text/plain; charset=utf-8";

namespace {

enum { kLineSize = 512 };

}  // namespace

MHD_Result Answer(ExporterState* state, MHD_Connection* connection, unsigned code, const char* contentType,
                  const char* body, size_t length) {
    MHD_Response* response = MHD_create_response_from_buffer(length, const_cast<char*>(body), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    CloseIfRetiring(state, connection, response);
    MHD_Result queued = MHD_queue_response(connection, code, response);
    // Queuing takes a reference of its own, so this one is dropped whether or not it succeeded.
    MHD_destroy_response(response);
    return queued;
}

void CloseIfRetiring(ExporterState* state, MHD_Connection* connection, MHD_Response* response) {
    MHD_Daemon* retiring = state->retiring.load();
    if (retiring == nullptr) return;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_DAEMON);
    if (info != nullptr && info->daemon == retiring) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    }
}

MHD_Result Refuse(ExporterState* state, MHD_Connection* connection, Refusal why, unsigned code, const char* line) {
    state->events.Refused(why, code, line);
    return AnswerLine(state, connection, code, line);
}

MHD_Result AnswerLine(ExporterState* state, MHD_Connection* connection, unsigned code, const char* line) {
    char text[kLineSize];
    int length = snprintf(text, sizeof text, "%s\n", line);
    if (length < 0) return MHD_NO;
    // snprintf returns the length wanted, not written: a 600-byte line gives 601, and 511 bytes
    // are sent, without the newline.
    size_t kept = static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
    return Answer(state, connection, code, kPlainTextType, text, kept);
}
