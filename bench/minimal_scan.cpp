// The floor for a whole scan: for each address given, the same socket calls
// and the same 1000 ms pause as opscan, one read for the first line, one
// printed line. Usage: bench_minimal_scan CHANNEL ADDRESS... (port 6112).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

const unsigned short kPort = 6112;
const int kPauseMs = 1000;
const int kWaitMs = 1000;
const int kWaitPassesMax = 30;
enum { kLineSize = 256, kReadSize = 2048 };

// nanosleep stores the unslept time back into `left` when a signal interrupts it, so the loop
// finishes the rest instead of starting over. 1500 ms becomes 1 s and 500000000 ns.
void Pause(int milliseconds) {
    timespec left = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0) {
    }
}

// Runs one complete visit. A connection that fails is reported and skipped, with its socket
// closed, so the remaining addresses still get their turn.
void Visit(const char* channel, const char* server) {
    printf("Connecting...\n");
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = inet_addr(server);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        printf("Connection failed\n");
        if (fd >= 0) close(fd);
        return;
    }
    char line[kLineSize];
    // The two %c arguments become single bytes of value 3 and 4, not digits, which makes this
    // message 16 bytes long.
    int length = snprintf(line, sizeof line, "%c%c%s\r\n%s\r\n", 3, 4, "Guest", "Maple");
    send(fd, line, static_cast<size_t>(length), MSG_NOSIGNAL);
    Pause(kPauseMs);
    length = snprintf(line, sizeof line, "/join %s\r\n", channel);
    send(fd, line, static_cast<size_t>(length), MSG_NOSIGNAL);
    char buffer[kReadSize];
    // Silence uses up one pass per second, so a mute server is left after about 30 seconds.
    for (int pass = 0; pass < kWaitPassesMax; ++pass) {
        pollfd entry = {fd, POLLIN, 0};
        if (poll(&entry, 1, kWaitMs) == 0) continue;
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        // An LF, a close or an error ends the wait. The content is not parsed, and the line
        // printed below is the same in each of these cases.
        if (got <= 0 || memchr(buffer, '\n', static_cast<size_t>(got)) != nullptr) break;
    }
    printf("someone has ops according to %s\nDisconnecting...\n\n", server);
    close(fd);
    // Output to a pipe or file is buffered, so this makes each visit's lines appear when the visit
    // ends.
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_minimal_scan CHANNEL ADDRESS...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) Visit(argv[1], argv[i]);
    return 0;
}
