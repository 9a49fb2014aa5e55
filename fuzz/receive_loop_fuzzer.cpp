// The real receive loop and dispatch, fed a server's byte stream in the cuts
// that the input chooses. What the handlers see, and what the client logs,
// must be the same for those cuts, for the largest reads, for single bytes,
// and for the framing rules applied to the stream as a whole.
//
// Input: byte 0 is the number of cuts n (at most kCutsMax are used), then n
// 16-bit little-endian cut words, then the stream. A cut word's low 12 bits
// give the read size minus one (1 to 4096 bytes); bit 15 puts a quiet second
// before the read, bit 14 a failed wait.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "chat/chat_client.h"
#include "chat/line_framer.h"
#include "fuzz/scripted_net.h"
#include "tests/support/log_lines.h"
#include "tests/support/recording_client.h"

namespace {

enum { kCutsMax = 64, kCutWordSize = 2, kCutSizeMask = 0x0FFF, kQuietBit = 0x8000, kFailedWaitBit = 0x4000 };

// One line per handler call, so that a difference prints readably.
std::string Describe(const std::vector<HandlerCall>& calls) {
    std::string lines;
    for (const HandlerCall& call : calls) {
        char number[16];
        snprintf(number, sizeof number, "%08x", call.flags);
        lines += call.handler + "|" + call.userName + "|" + number + "|" + call.text + "\n";
    }
    return lines;
}

struct Outcome {
    std::vector<HandlerCall> calls;
    std::string log;
    int result;
    int streamEnded;
};

// A client whose log goes to memory; Finish() gives what it holds.
class LoggedClient : public RecordingClient {
public:
    LoggedClient() {
        Configure("Guest", "Maple", "127.0.0.1", kDefaultPort);
        SetLogOutput(&log);
    }
    Outcome Finish(int result, int streamEnded) { return Outcome{calls, log.text, result, streamEnded}; }

private:
    LogLines log;
};

Outcome Play(const uint8_t* stream, size_t size, const std::vector<ScriptedRead>& reads) {
    ScriptNet(stream, size, reads);
    LoggedClient client;
    client.AdoptSocket(kScriptedSocket);
    int result = client.RunReceiveLoop();
    return client.Finish(result, ScriptedStreamEnded());
}

// The framing rules read plainly, without a buffer: a line is what comes
// before an LF; one of 2048 bytes or more cannot fit and is dropped with a
// log line; only lines that begin with a digit are dispatched, until a stop.
Outcome Reference(const uint8_t* stream, size_t size) {
    LoggedClient client;
    const char* bytes = reinterpret_cast<const char*>(stream);
    size_t at = 0;
    while (at < size) {
        const char* lf = static_cast<const char*>(memchr(bytes + at, '\n', size - at));
        size_t length = lf == nullptr ? size - at : static_cast<size_t>(lf - (bytes + at));
        if (length >= kReceiveBufferSize) {
            client.WriteLog("Dropped a line longer than %d bytes", kReceiveBufferSize - 1);
        } else if (lf != nullptr && IsAsciiDigit(bytes[at])) {
            std::string line(bytes + at, length);
            if (!client.DispatchEventLine(line.c_str())) return client.Finish(0, 0);
        }
        if (lf == nullptr) break;
        at += length + 1;
    }
    client.WriteLog("recv() returned %d, error code %u", 0, 0u);
    return client.Finish(0, 1);
}

void Expect(bool holds, const char* what) {
    if (holds) return;
    fprintf(stderr, "receive loop: %s\n", what);
    abort();
}

void ExpectSame(const Outcome& a, const Outcome& b, const char* which) {
    if (a.calls != b.calls)
        fprintf(stderr, "handler calls differ (%s):\n%s---\n%s", which, Describe(a.calls).c_str(),
                Describe(b.calls).c_str());
    if (a.log != b.log) fprintf(stderr, "log differs (%s):\n%s---\n%s", which, a.log.c_str(), b.log.c_str());
    Expect(a.calls == b.calls && a.log == b.log && a.streamEnded == b.streamEnded, "the outcomes differ");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The handlers' console messages are not what is checked here.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t cutCount = data[0];
    if (cutCount > kCutsMax) cutCount = kCutsMax;
    size_t header = 1 + cutCount * kCutWordSize;
    if (header > size) return 0;
    std::vector<ScriptedRead> chosen;
    for (size_t i = 0; i < cutCount; ++i) {
        unsigned word = data[1 + i * kCutWordSize] | (static_cast<unsigned>(data[2 + i * kCutWordSize]) << 8);
        int wait = (word & kQuietBit) ? 0 : (word & kFailedWaitBit) ? -1 : 1;
        chosen.push_back(ScriptedRead{static_cast<int>(word & kCutSizeMask) + 1, wait});
    }
    const uint8_t* stream = data + header;
    size_t streamSize = size - header;

    Outcome cut = Play(stream, streamSize, chosen);
    Outcome largest = Play(stream, streamSize, {});
    Outcome single = Play(stream, streamSize, {ScriptedRead{1, 1}});
    Outcome expected = Reference(stream, streamSize);
    Expect(cut.result == 0 && largest.result == 0 && single.result == 0, "the loop returned nonzero");
    ExpectSame(largest, cut, "largest reads / chosen cuts");
    ExpectSame(largest, single, "largest reads / single bytes");
    ExpectSame(expected, largest, "the framing rules / largest reads");
    return 0;
}
