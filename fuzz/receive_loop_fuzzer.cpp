// The real receive loop and dispatch, fed a server's byte stream in the cuts
// that the input chooses. What the handlers see, and what the client logs,
// must be the same for those cuts, for the largest reads and for single bytes.
//
// Input: byte 0 is the number of cuts n (at most kCutsMax are used), then n
// 16-bit little-endian cut words, then the stream. A cut word's low 12 bits
// give the read size minus one (1 to 4096 bytes); bit 15 puts a quiet second
// before the read, bit 14 a failed wait.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/chat_client.h"
#include "fuzz/scripted_net.h"

namespace {

enum { kCutsMax = 64, kCutWordSize = 2, kCutSizeMask = 0x0FFF, kQuietBit = 0x8000, kFailedWaitBit = 0x4000 };

#define RECORD_HANDLER(handler)                                                    \
    int handler(const char* userName, uint32_t flags, const char* text) override { \
        Note(#handler, userName, flags, text);                                     \
        return ChatClient::handler(userName, flags, text);                         \
    }

// Writes down every handler call in order, then does what the default does.
class RecordingClient : public ChatClient {
public:
    std::string calls;

    void Adopt(SocketHandle socket) { socketHandle = socket; }
    void LogTo(FILE* file) { logFile = file; }

protected:
    RECORD_HANDLER(OnEvent1001)
    RECORD_HANDLER(OnEvent1002)
    RECORD_HANDLER(OnEvent1003)
    RECORD_HANDLER(OnEvent1004)
    RECORD_HANDLER(OnEvent1005)
    RECORD_HANDLER(OnEvent1006)
    RECORD_HANDLER(OnEvent1007)
    RECORD_HANDLER(OnEvent1009)
    RECORD_HANDLER(OnEvent1010)
    RECORD_HANDLER(OnEvent1013)
    RECORD_HANDLER(OnEvent1014)
    RECORD_HANDLER(OnCannotJoin)
    RECORD_HANDLER(OnEvent1018)
    RECORD_HANDLER(OnEvent1019)
    RECORD_HANDLER(OnEvent1023)
    RECORD_HANDLER(OnEvent2010)

private:
    void Note(const char* handler, const char* userName, uint32_t flags, const char* text) {
        char number[16];
        snprintf(number, sizeof number, "%08x", flags);
        calls += std::string(handler) + "|" + userName + "|" + number + "|" + text + "\n";
    }
};

struct Outcome {
    std::string calls;
    std::string log;
    int result;
    int streamEnded;
};

Outcome Play(const uint8_t* stream, size_t size, const std::vector<ScriptedRead>& reads) {
    ScriptNet(stream, size, reads);
    char* logText = nullptr;
    size_t logSize = 0;
    FILE* log = open_memstream(&logText, &logSize);
    if (log == nullptr) abort();

    RecordingClient client;
    client.Configure("Guest", "Maple", "127.0.0.1", kDefaultPort);
    client.Adopt(kScriptedSocket);
    client.LogTo(log);
    Outcome outcome;
    outcome.result = client.RunReceiveLoop();
    outcome.streamEnded = ScriptedStreamEnded();
    client.CloseLog();
    outcome.calls = client.calls;
    outcome.log.assign(logText, logSize);
    free(logText);
    return outcome;
}

void Expect(bool holds, const char* what) {
    if (holds) return;
    fprintf(stderr, "receive loop: %s\n", what);
    abort();
}

void ExpectSame(const Outcome& a, const Outcome& b, const char* which) {
    if (a.calls != b.calls)
        fprintf(stderr, "handler calls differ (%s):\n%s---\n%s", which, a.calls.c_str(), b.calls.c_str());
    if (a.log != b.log) fprintf(stderr, "log differs (%s):\n%s---\n%s", which, a.log.c_str(), b.log.c_str());
    Expect(a.calls == b.calls && a.log == b.log && a.streamEnded == b.streamEnded, "the outcome depends on the cut");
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
    Expect(cut.result == 0 && largest.result == 0 && single.result == 0, "the loop returned nonzero");
    ExpectSame(largest, cut, "largest reads / chosen cuts");
    ExpectSame(largest, single, "largest reads / single bytes");
    // Every handler call comes from a whole line: a partial line is never dispatched.
    size_t calls = static_cast<size_t>(std::count(largest.calls.begin(), largest.calls.end(), '\n'));
    size_t wholeLines = static_cast<size_t>(std::count(stream, stream + streamSize, '\n'));
    Expect(calls <= wholeLines, "more handler calls than whole lines");
    return 0;
}
