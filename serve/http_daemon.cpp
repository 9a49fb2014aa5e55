/*
 * Turns an address, a port and a web configuration into a running libmicrohttpd daemon. Start
 * gathers the options in one array and hands over HandleRequest and EndRequest, both with the same
 * ExporterState, which must therefore outlive the daemon. To shut down gently, call Quiesce first
 * and Stop after it; both do nothing while no daemon runs.
 */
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

int HttpDaemon::Start(uint32_t address, uint16_t port, const WebConfig& web, ExporterState* state) {
    static sockaddr_in where;  // read by the daemon while it starts
    memset(&where, 0, sizeof where);
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = address;
    where.sin_port = htons(port);
    MHD_OptionItem items[kOptionsMax];
    int count = 0;
    AddOption(items, &count, MHD_OPTION_SOCK_ADDR, 0, &where);
    AddOption(items, &count, MHD_OPTION_LISTENING_ADDRESS_REUSE, 1, nullptr);
    AddOption(items, &count, MHD_OPTION_CONNECTION_TIMEOUT, kIdleConnectionSeconds, nullptr);
    AddOption(items, &count, MHD_OPTION_CONNECTION_LIMIT, kConnectionsMax, nullptr);
    AddOption(items, &count, MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddressMax, nullptr);
    AddOption(items, &count, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kRequestBytesMax, nullptr);
    // The callback travels in the item's value and its argument in the pointer.
    AddOption(items, &count, MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(EndRequest), state);
    if (web.tls) AddTlsOptions(web, items, &count);
    AddOption(items, &count, MHD_OPTION_END, 0, nullptr);
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC;
    if (web.tls) flags |= MHD_USE_TLS;
    // Cleared so that an errno left by an earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    daemon =
        MHD_start_daemon(flags, 0, nullptr, nullptr, HandleRequest, state, MHD_OPTION_ARRAY, items, MHD_OPTION_END);
    if (daemon == nullptr && errno == 0) errno = EINVAL;  // the TLS library refused the certificate or key
    return daemon != nullptr;
}

void HttpDaemon::Quiesce() {
    if (daemon == nullptr) return;
    // The daemon gives up its listening socket here, so closing it falls to the caller.
    MHD_socket listening = MHD_quiesce_daemon(daemon);
    if (listening != MHD_INVALID_SOCKET) close(listening);
}

void HttpDaemon::Stop() {
    if (daemon == nullptr) return;
    MHD_stop_daemon(daemon);
    // A second Stop, or a Quiesce after it, then finds nothing to do.
    daemon = nullptr;
}
