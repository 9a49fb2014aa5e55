// One libmicrohttpd daemon with its limits set, plain or with TLS.
#ifndef SERVE_HTTP_DAEMON_H
#define SERVE_HTTP_DAEMON_H

#include <stdint.h>

#include "serve/exporter_state.h"
#include "serve/web_config.h"

struct MHD_Daemon;
struct MHD_OptionItem;

enum {
    kIdleConnectionSeconds = 10,  // a connection that sends nothing for this long is closed
    kConnectionsMax = 512,
    kConnectionsPerAddressMax = 128,  // a Prometheus scraping 64 targets at once, twice over
    kRequestBytesMax = 16 * 1024,     // the request line and headers
};

class HttpDaemon {
public:
    // Listens on address:port, each connection on a thread of its own; [::]
    // takes both families on one socket, another IPv6 address its own alone.
    // An address another process listens on is refused.
    // TLS when web says so (its texts are copied). 1, or 0 with errno set
    // when the address cannot be listened on.
    int Start(const NetAddress& address, uint16_t port, const WebConfig& web, ExporterState* state);
    // Accepts on the socket `from` listens on, beside it until it quiesces:
    // a hand-over with no connection refused. 1, or 0 with errno set.
    int StartBeside(const HttpDaemon& from, const WebConfig& web, ExporterState* state);
    // Stops accepting; the connections open go on.
    void Quiesce();
    // Ends every connection; waits for their threads, and so for the probes they run.
    void Stop();
    MHD_Daemon* Handle() const { return daemon; }
    // Its connections open now.
    unsigned Connections() const;

private:
    int StartWith(const MHD_OptionItem* place, const WebConfig& web, ExporterState* state);

    MHD_Daemon* daemon = nullptr;
    unsigned familyFlags = 0;  // the IPv6 flags the daemon's socket was made with
    int quiesced = -1;         // the listening socket Quiesce took back: closed once the daemon stopped
};

#endif
