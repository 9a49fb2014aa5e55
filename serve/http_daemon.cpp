#include "serve/http_daemon.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <unistd.h>

#include "serve/request_handler.h"

namespace {

// Start fills at most 12 of these: seven common options, up to four for TLS and the end mark.
// AddOption does not check the bound, so raise it before adding more than four.
enum { kOptionsMax = 16 };

// min_version as GnuTLS's priority text.
const char* Priorities(TlsVersion minVersion) {
    switch (minVersion) {
        case kTls10: return "NORMAL:+VERS-TLS1.1:+VERS-TLS1.0";
        case kTls11: return "NORMAL:-VERS-TLS1.0:+VERS-TLS1.1";
        case kTls12: break;
        case kTls13: return "NORMAL:-VERS-TLS1.0:-VERS-TLS1.1:-VERS-TLS1.2";
    }
    // kTls12 ends up here, as does a value without a case: TLS 1.0 and 1.1 are ruled out.
    return "NORMAL:-VERS-TLS1.0:-VERS-TLS1.1";
}

void AddOption(MHD_OptionItem* items, int* count, MHD_OPTION option, intptr_t value, void* pointer) {
    items[(*count)++] = {option, value, pointer};
}

void AddTlsOptions(const WebConfig& web, MHD_OptionItem* items, int* count) {
    AddOption(items, count, MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(web.cert.text));
    AddOption(items, count, MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(web.key.text));
    if (web.clientCa.length != 0) {
        AddOption(items, count, MHD_OPTION_HTTPS_MEM_TRUST, 0, const_cast<char*>(web.clientCa.text));
    }
    AddOption(items, count, MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(Priorities(web.minVersion)));
}

}  // namespace

int HttpDaemon::Start(const NetAddress& address, uint16_t port, const WebConfig& web, ExporterState* state) {
    static sockaddr_storage where;  // read by the daemon while it starts
    memset(&where, 0, sizeof where);
    familyFlags = 0;
    if (address.family == 6) {
        static const uint8_t kEvery[kNetAddressBytes] = {};
        sockaddr_in6* six = reinterpret_cast<sockaddr_in6*>(&where);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(port);
        memcpy(&six->sin6_addr, address.bytes, sizeof six->sin6_addr);
        // [::] is every interface of both families, as exporters listen: IPV6_V6ONLY off.
        int every = memcmp(address.bytes, kEvery, sizeof kEvery) == 0;
        familyFlags = every ? MHD_USE_DUAL_STACK : MHD_USE_IPv6;
    } else {
        sockaddr_in* four = reinterpret_cast<sockaddr_in*>(&where);
        four->sin_family = AF_INET;
        four->sin_port = htons(port);
        memcpy(&four->sin_addr, address.bytes, sizeof four->sin_addr);
    }
    // No SO_REUSEPORT: a second exporter on the address would take a share
    // of the scrapes. libmicrohttpd's SO_REUSEADDR lets a restart bind at once.
    MHD_OptionItem place = {MHD_OPTION_SOCK_ADDR, 0, &where};
    return StartWith(&place, web, state);
}

int HttpDaemon::StartBeside(const HttpDaemon& from, const WebConfig& web, ExporterState* state) {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(from.daemon, MHD_DAEMON_INFO_LISTEN_FD);
    int listening = info != nullptr ? dup(info->listen_fd) : -1;  // each daemon closes its own
    if (listening < 0) return 0;
    MHD_OptionItem place = {MHD_OPTION_LISTEN_SOCKET, listening, nullptr};
    familyFlags = from.familyFlags;
    // A start that fails may have closed the copy already, or not: it is
    // left as it is rather than closed twice (the files were checked when read).
    return StartWith(&place, web, state);
}

int HttpDaemon::StartWith(const MHD_OptionItem* place, const WebConfig& web, ExporterState* state) {
    MHD_OptionItem items[kOptionsMax];
    int count = 0;
    // First, so that its messages of the start reach it too.
    AddOption(items, &count, MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(CountOwnAnswers), state);
    items[count++] = *place;
    AddOption(items, &count, MHD_OPTION_CONNECTION_TIMEOUT, kIdleConnectionSeconds, nullptr);
    AddOption(items, &count, MHD_OPTION_CONNECTION_LIMIT, kConnectionsMax, nullptr);
    AddOption(items, &count, MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddressMax, nullptr);
    AddOption(items, &count, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kRequestBytesMax, nullptr);
    AddOption(items, &count, MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(EndRequest), state);
    AddOption(items, &count, MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(TrackConnection), state);
    if (web.tls) AddTlsOptions(web, items, &count);
    AddOption(items, &count, MHD_OPTION_END, 0, nullptr);
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC |
                     MHD_USE_ERROR_LOG;  // to the logger, which keeps only the answers libmicrohttpd makes
    if (web.tls) flags |= MHD_USE_TLS;
    flags |= familyFlags;
    errno = 0;
    daemon =
        MHD_start_daemon(flags, 0, nullptr, nullptr, HandleRequest, state, MHD_OPTION_ARRAY, items, MHD_OPTION_END);
    if (daemon == nullptr && errno == 0) errno = EINVAL;  // the TLS library refused the certificate or key
    return daemon != nullptr;
}

void HttpDaemon::Quiesce() {
    if (daemon == nullptr || quiesced >= 0) return;
    MHD_socket listening = MHD_quiesce_daemon(daemon);
    if (listening != MHD_INVALID_SOCKET) quiesced = listening;
}

void HttpDaemon::Stop() {
    if (daemon == nullptr) return;
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    if (quiesced >= 0) close(quiesced);  // only now: a connection's thread may have looked at it till the end
    quiesced = -1;
}

unsigned HttpDaemon::Connections() const {
    if (daemon == nullptr) return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    return info != nullptr ? info->num_connections : 0;
}
