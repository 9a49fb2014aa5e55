#include "serve/request_handler.h"

#include <gnutls/gnutls.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/clock.h"
#include "serve/answer.h"
#include "serve/basic_auth.h"
#include "serve/front_page.h"
#include "serve/probe_endpoint.h"
#include "text/ascii.h"
#include "text/bounded_text.h"

namespace {

const char kHtmlType[] = "text/html; charset=utf-8";
const char kRealm[] = "opscan";

enum {
    kCheckWaitMs = 10000,  // for a place to check a password: as long as a request may take to arrive
};

// A request's context: counted as open, then answered by us.
int openMark;
// Only the addresses of these two marks matter; nothing is stored in them, so requests can share
// them.
int answeredMark;

// When the request on this connection's thread arrived whole: its probe's time counts from then.
thread_local uint64_t requestArrivedUs;

enum AuthVerdict { kAuthGood, kAuthRefused, kAuthBusy };

// What client_auth_type asks of the client's certificate; the TLS library
// was given client_ca_file, so it asked for one.
int ClientCertificateOk(ExporterState* state, MHD_Connection* connection) {
    // Copied out so that the lock is released before the calls into the TLS library.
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
    // With no certificate given, only kVerifyClientCertIfGiven still lets the request through.
    if (!hasOne) return asked == kVerifyClientCertIfGiven;
    if (asked == kRequireAnyClientCert) return 1;
    unsigned int status = 0;
    // The return code says whether the check could be made, and status what it found: a bit set
    // there means refusal.
    return gnutls_certificate_verify_peers2(session, &status) == GNUTLS_E_SUCCESS && status == 0;
}

// Good when the configuration has no users, or the request names one with
// its password; busy when no place to check it came free in time.
AuthVerdict Authorized(ExporterState* state, MHD_Connection* connection) {
    char user[kWebUserSize];
    char password[kPasswordGivenSize];
    const char* header = nullptr;
    size_t length = 0;
    MHD_lookup_connection_value_n(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION,
                                  sizeof MHD_HTTP_HEADER_AUTHORIZATION - 1, &header, &length);
    int given = header != nullptr && ReadBasicCredentials(header, length, user, sizeof user, password, sizeof password);
    char hash[kBcryptHashSize];
    int known;
    {
        std::lock_guard<std::mutex> hold(state->configLock);
        if (state->web.userCount == 0) return kAuthGood;
        known = FindUserHash(state->web, given ? user : nullptr, hash, sizeof hash);
    }
    if (!state->checks.Enter(kCheckWaitMs)) return kAuthBusy;
    int good = CheckPassword(hash, known, given ? password : nullptr);
    state->checks.Leave();
    memset(password, 0, sizeof password);
    return good ? kAuthGood : kAuthRefused;
}

// A response whose body is a fixed line of ours; nullptr when none could be made.
MHD_Response* FixedLine(const char* line, size_t length) {
    // The body is not copied, so line must outlive the response; both callers pass a static array.
    MHD_Response* response = MHD_create_response_from_buffer(length, const_cast<char*>(line), MHD_RESPMEM_PERSISTENT);
    if (response != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kPlainTextType);
    return response;
}

MHD_Result AskForAuth(ExporterState* state, MHD_Connection* connection) {
    static const char kLine[] = "401 Unauthorized: a user and password of the web configuration are needed\n";
    MHD_Response* response = FixedLine(kLine, sizeof kLine - 1);
    if (response == nullptr) return MHD_NO;
    CloseIfRetiring(state, connection, response);
    MHD_Result queued = MHD_queue_basic_auth_fail_response(connection, kRealm, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result RefuseMethod(ExporterState* state, MHD_Connection* connection) {
    static const char kLine[] = "only GET and HEAD are served\n";
    MHD_Response* response = FixedLine(kLine, sizeof kLine - 1);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    CloseIfRetiring(state, connection, response);
    MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result ServeMetrics(ExporterState* state, MHD_Connection* connection) {
    FixedText<kAnswerSize> answer;  // the connection's own
    WriteExporterMetrics(state->counters, &answer);
    return Answer(state, connection, MHD_HTTP_OK, "text/plain; version=0.0.4; charset=utf-8", answer.Text(),
                  answer.Length());
}

MHD_Result ServeFrontPage(ExporterState* state, MHD_Connection* connection) {
    char first[kServerFieldSize];
    {
        std::lock_guard<std::mutex> hold(state->configLock);
        CopyText(first, sizeof first, state->servers->entries[0].text);
    }
    FixedText<kFrontPageSize> page;  // the connection's own
    WriteFrontPage(first, state->channel == nullptr, state->history, &page);
    return Answer(state, connection, MHD_HTTP_OK, kHtmlType, page.Text(), page.Length());
}

// GET /logs?id=ID: a kept probe's transcript, as text in a page of its own.
MHD_Result ServeProbeLog(ExporterState* state, MHD_Connection* connection) {
    const char* idText = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "id");
    char* end = nullptr;
    unsigned long long id = idText != nullptr && IsAsciiDigit(idText[0]) ? strtoull(idText, &end, 10) : 0;
    if (end == nullptr || *end != '\0') id = 0;
    static const char kHead[] =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>opscan probe</title></head><body>\n"
        "<p><a href=\"/\">Recent probes</a></p>\n<pre id=\"transcript\">";
    static const char kTail[] = "</pre>\n</body></html>\n";
    FixedText<kAnswerSize> page;  // the connection's own
    page.Write(kHead, sizeof kHead - 1);
    if (!state->history->WriteTranscript(id, &page)) {
        return AnswerLine(state, connection, MHD_HTTP_NOT_FOUND, "no such probe: it is no longer kept, or never was");
    }
    page.Write(kTail, sizeof kTail - 1);
    return Answer(state, connection, MHD_HTTP_OK, kHtmlType, page.Text(), page.Length());
}

MHD_Result Route(ExporterState* state, MHD_Connection* connection, const char* url, const char* method) {
    if (!ClientCertificateOk(state, connection)) {
        return Refuse(state, connection, kRefusedCertificate, MHD_HTTP_FORBIDDEN,
                      "a valid client certificate is needed");
    }
    AuthVerdict auth = Authorized(state, connection);
    if (auth == kAuthBusy) {
        return Refuse(state, connection, kRefusedChecks, MHD_HTTP_SERVICE_UNAVAILABLE,
                      "too many password checks at once");
    }
    if (auth == kAuthRefused) {
        state->events.Refused(kRefusedUser, MHD_HTTP_UNAUTHORIZED, "no user and password of the web configuration");
        return AskForAuth(state, connection);
    }
    if (strcmp(method, "GET") != 0 && strcmp(method, "HEAD") != 0) return RefuseMethod(state, connection);
    if (strcmp(url, "/probe") == 0) return ServeProbe(state, connection, requestArrivedUs);
    if (strcmp(url, "/metrics") == 0) return ServeMetrics(state, connection);
    if (strcmp(url, "/") == 0) return ServeFrontPage(state, connection);
    if (strcmp(url, "/logs") == 0) return ServeProbeLog(state, connection);
    return AnswerLine(state, connection, MHD_HTTP_NOT_FOUND, "not found: this exporter serves /probe, /metrics and /");
}

// Nonzero when the request says a body follows: it is answered at once, the
// body never read, and the connection then ends.
int HasBody(MHD_Connection* connection) {
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length != nullptr && strspn(length, "0") != strlen(length)) return 1;
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
}

void* ArrivalEntry(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? info->socket_context : nullptr;
}

}  // namespace

MHD_Result HandleRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                         const char*, size_t* uploadSize, void** request) {
    auto* state = static_cast<ExporterState*>(cls);
    if (*request == nullptr) {
        requestArrivedUs = MonotonicUs();
        RequestArrivals::Whole(ArrivalEntry(connection));
        *request = &openMark;
        ++state->openRequests;
        // Otherwise answered at the next call, once the request is whole, so that the connection can stay open.
        if (!HasBody(connection)) return MHD_YES;
    }
    if (*request == &answeredMark) {
        *uploadSize = 0;  // a body is never read
        return MHD_YES;
    }
    *request = &answeredMark;
    return Route(state, connection, url, method);
}

void EndRequest(void* cls, MHD_Connection* connection, void** request, MHD_RequestTerminationCode why) {
    if (*request == nullptr) return;
    auto* state = static_cast<ExporterState*>(cls);
    if (*request == &answeredMark && why == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
        if (info != nullptr) CountAnswer(&state->counters, info->http_status);
    }
    *request = nullptr;
    RequestArrivals::Awaiting(ArrivalEntry(connection));
    --state->openRequests;
}

void TrackConnection(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode what) {
    auto* state = static_cast<ExporterState*>(cls);
    if (what == MHD_CONNECTION_NOTIFY_CLOSED) {
        state->arrivals.Close(*socketContext);
        return;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    *socketContext = info != nullptr ? state->arrivals.Open(info->connect_fd) : nullptr;
}

void CountOwnAnswers(void* cls, const char* format, va_list values) {
    // How libmicrohttpd says it answers a request itself, the status first.
    static const char kOwnAnswer[] = "Error processing request (HTTP response code is %u";
    if (strncmp(format, kOwnAnswer, sizeof kOwnAnswer - 1) != 0) return;
    CountAnswer(&static_cast<ExporterState*>(cls)->counters, va_arg(values, unsigned));
}
