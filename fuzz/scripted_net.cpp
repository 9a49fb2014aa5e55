// The platform's net and pause calls for fuzzing: no sockets, no time. Every
// read is checked against the receive buffer that the first read revealed.
#include "fuzz/scripted_net.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "chat/line_framer.h"
#include "platform/clock.h"
#include "platform/name_lookup.h"
#include "platform/pause.h"
#include "platform/stop_signals.h"

namespace {

struct Script {
    const uint8_t* stream = nullptr;
    size_t size = 0;
    size_t at = 0;
    std::vector<ScriptedRead> reads;
    size_t nextRead = 0;
    int waited = 0;  // the current read's wait has been reported
    int ended = 0;
    const char* bufferStart = nullptr;
} script;

void Fail(const char* what) {
    fprintf(stderr, "scripted net: %s\n", what);
    abort();
}

const ScriptedRead* CurrentRead() {
    if (script.reads.empty()) return nullptr;
    return &script.reads[script.nextRead % script.reads.size()];
}

}  // namespace

void ScriptNet(const uint8_t* stream, size_t size, const std::vector<ScriptedRead>& reads) {
    script.stream = stream;
    script.size = size;
    script.at = 0;
    script.reads = reads;
    script.nextRead = 0;
    script.waited = 0;
    script.ended = 0;
    script.bufferStart = nullptr;
}

int ScriptedStreamEnded() { return script.ended; }

uint32_t NetParseAddress(const char*) { return 0x0100007Fu; }
int NetHasIpv6() { return 1; }
int NameLookupBegin(NameLookup* lookup, const char*, int) {
    lookup->slot = -1;
    lookup->count = 0;
    return 1;
}
SocketHandle NameLookupHandle(const NameLookup&) { return kInvalidSocket; }
int NameLookupTake(NameLookup*) { return 1; }
void NameLookupAbandon(NameLookup*) {}
int NetReadIpv6(const char*, NetAddress*) { return 0; }
SocketHandle NetOpenTcpSocket(int) { return kScriptedSocket; }
int NetConnectStart(SocketHandle, const NetAddress&, uint16_t) { return 1; }
int NetConnectResult(SocketHandle) { return 1; }
int NetSend(SocketHandle, const char*, int length) { return length; }
int NetSendAll(SocketHandle, const char*, int) { return 1; }
uint64_t MonotonicMs() { return 0; }
uint64_t MonotonicUs() { return 0; }
void NetClose(SocketHandle) {}
unsigned NetLastError() { return 0; }
void NetErrorText(unsigned, char* text, size_t size) { snprintf(text, size, "scripted"); }
void PauseMs(unsigned) {}
int StopAsked() { return 0; }  // nothing stops a scripted visit from outside

// A quiet or failed wait is reported once per scripted read, then the read
// follows; there is always room to send.
int NetWait(SocketHandle socket, int events, uint64_t) {
    if (socket != kScriptedSocket) Fail("wait on a socket that is not the connection");
    if ((events & kNetReadable) == 0) return 1;
    const ScriptedRead* read = CurrentRead();
    if (read == nullptr || script.waited) return 1;
    script.waited = 1;
    return read->waitResult;
}

int NetRecv(SocketHandle socket, char* into, int capacity) {
    if (socket != kScriptedSocket) Fail("read from a socket that is not the connection");
    if (script.ended) Fail("read again after the close was reported");
    if (capacity <= 0 || capacity > kReceiveBufferSize) Fail("read capacity outside 1..receive buffer size");
    // A fresh loop reads its first bytes to the very front of its buffer.
    if (script.bufferStart == nullptr) script.bufferStart = into;
    uintptr_t from = reinterpret_cast<uintptr_t>(into);
    uintptr_t front = reinterpret_cast<uintptr_t>(script.bufferStart);
    if (from < front || from + static_cast<uintptr_t>(capacity) > front + kReceiveBufferSize) {
        Fail("read space outside the receive buffer");
    }
    if (script.at == script.size) {
        script.ended = 1;
        return 0;
    }
    size_t count = static_cast<size_t>(capacity);
    const ScriptedRead* read = CurrentRead();
    if (read != nullptr && static_cast<size_t>(read->size) < count) count = static_cast<size_t>(read->size);
    if (script.size - script.at < count) count = script.size - script.at;
    memcpy(into, script.stream + script.at, count);
    script.at += count;
    ++script.nextRead;
    script.waited = 0;
    return static_cast<int>(count);
}
