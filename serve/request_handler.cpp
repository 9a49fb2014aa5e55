#include "serve/request_handler.h"

#include <gnutls/gnutls.h>
#include <stdio.h>
#include <string.h>

#include "serve/answer.h"
#include "serve/basic_auth.h"
#include "serve/probe_endpoint.h"

namespace {

const char kHtmlType[] = "text/html; charset=utf-8";
const char kRealm[] = "opscan";

const char kFrontPage[] =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>opscan exporter</title></head><body>\n"
    "<h1>opscan exporter</h1>\n"
    "<p>Who holds channel operator status, one chat server per scrape.</p>\n"
    "<ul>\n"
    "<li><a href=\"/probe?target=127.0.0.1&amp;channel=lobby\">/probe?target=HOST[:PORT]&amp;channel=CHANNEL</a>"
    " (<code>&amp;all=1</code>: the whole member list; <code>&amp;debug=true</code>: the visit's log)</li>\n"
    "<li><a href=\"/metrics\">/metrics</a>: the exporter's own metrics</li>\n"
    "</ul>\n"
    "</body></html>\n";

// A request's context: counted as open, then answered.
int openMark;
int answeredMark;

// What client_auth_type asks of the client's certificate; the TLS library
// was given client_ca_file, so it asked for one.
int ClientCertificateOk(ExporterState* state, MHD_Connection* connection) {
    ClientAuth asked;
    {
        std::lock_guard<std::mutex> hold(state->configLock);
        asked = state->web.tls ? state->web.clientAuth : kNoClientCert;
    }
    if (asked == kNoClientCert || asked == kRequestClientCert) return 1;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (info == nullptr || info->tls_session == nullptr) return 0;
    gnutls_session_t session = static_cast<gnutls_session_t>(info->tls_session);
    unsigned int given = 0;
    int hasOne = gnutls_certificate_get_peers(session, &given) != nullptr && given > 0;
    if (!hasOne) return asked == kVerifyClientCertIfGiven;
    if (asked == kRequireAnyClientCert) return 1;
    unsigned int status = 0;
    return gnutls_certificate_verify_peers2(session, &status) == GNUTLS_E_SUCCESS && status == 0;
}

// Nonzero when the configuration has no users, or the request names one with its password.
int Authorized(ExporterState* state, MHD_Connection* connection) {
    char hash[kBcryptHashSize];
    char* password = nullptr;
    char* user = MHD_basic_auth_get_username_password(connection, &password);
    {
        std::lock_guard<std::mutex> hold(state->configLock);
        if (state->web.userCount == 0) {
            MHD_free(user);
            MHD_free(password);
            return 1;
        }
        FindUserHash(state->web, user, hash, sizeof hash);
    }
    int good = CheckPassword(hash, password);
    if (password != nullptr) memset(password, 0, strlen(password));
    MHD_free(user);
    MHD_free(password);
    return good;
}

// A response whose body is a fixed line of ours; nullptr when none could be made.
MHD_Response* FixedLine(const char* line, size_t length) {
    MHD_Response* response = MHD_create_response_from_buffer(length, const_cast<char*>(line), MHD_RESPMEM_PERSISTENT);
    if (response != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kPlainTextType);
    return response;
}

MHD_Result AskForAuth(ExporterState* state, MHD_Connection* connection) {
    static const char kLine[] = "401 Unauthorized: a user and password of the web configuration are needed\n";
    MHD_Response* response = FixedLine(kLine, sizeof kLine - 1);
    if (response == nullptr) return MHD_NO;
    MHD_Result queued = MHD_queue_basic_auth_fail_response(connection, kRealm, response);
    MHD_destroy_response(response);
    CountAnswer(&state->counters, MHD_HTTP_UNAUTHORIZED);
    return queued;
}

MHD_Result RefuseMethod(ExporterState* state, MHD_Connection* connection) {
    static const char kLine[] = "only GET and HEAD are served\n";
    MHD_Response* response = FixedLine(kLine, sizeof kLine - 1);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
    MHD_destroy_response(response);
    CountAnswer(&state->counters, MHD_HTTP_METHOD_NOT_ALLOWED);
    return queued;
}

MHD_Result ServeMetrics(ExporterState* state, MHD_Connection* connection) {
    FixedText<kAnswerSize> answer;  // the connection's own
    WriteExporterMetrics(state->counters, &answer);
    return Answer(state, connection, MHD_HTTP_OK, "text/plain; version=0.0.4; charset=utf-8", answer.Text(),
                  answer.Length());
}

MHD_Result Route(ExporterState* state, MHD_Connection* connection, const char* url, const char* method) {
    if (!ClientCertificateOk(state, connection)) {
        return AnswerLine(state, connection, MHD_HTTP_FORBIDDEN, "a valid client certificate is needed");
    }
    if (!Authorized(state, connection)) return AskForAuth(state, connection);
    if (strcmp(method, "GET") != 0 && strcmp(method, "HEAD") != 0) return RefuseMethod(state, connection);
    if (strcmp(url, "/probe") == 0) return ServeProbe(state, connection);
    if (strcmp(url, "/metrics") == 0) return ServeMetrics(state, connection);
    if (strcmp(url, "/") == 0)
        return Answer(state, connection, MHD_HTTP_OK, kHtmlType, kFrontPage, sizeof kFrontPage - 1);
    return AnswerLine(state, connection, MHD_HTTP_NOT_FOUND, "not found: this exporter serves /probe, /metrics and /");
}

}  // namespace

MHD_Result HandleRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                         const char*, size_t* uploadSize, void** request) {
    auto* state = static_cast<ExporterState*>(cls);
    if (*request == nullptr) {
        // Answered at the next call, once the request is whole, so that the connection can stay open.
        *request = &openMark;
        ++state->openRequests;
        return MHD_YES;
    }
    if (*uploadSize != 0 || *request == &answeredMark) {
        *uploadSize = 0;  // a body is never read
        return MHD_YES;
    }
    *request = &answeredMark;
    return Route(state, connection, url, method);
}

void EndRequest(void* cls, MHD_Connection*, void** request, MHD_RequestTerminationCode) {
    if (*request == nullptr) return;
    *request = nullptr;
    --static_cast<ExporterState*>(cls)->openRequests;
}
