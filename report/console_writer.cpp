#include "report/console_writer.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "chat/chat_client.h"
#include "text/bounded_text.h"
#include "visit/channel_name.h"

namespace {

ConsoleBlock* blocks = nullptr;
char* blockRoom = nullptr;  // kBlockSize a block, never touched by a block that keeps nothing
int blockCount = 0;
int roomPerBlock = 0;                 // each block has room of its own (in parallel)
char channelShown[kChannelSize * 4];  // every byte escaped
char joined[kBlockSize + 3];          // a block and its separator, for one write

}  // namespace

void ConsoleBlock::Start(const char* channel, const char* server, int keep, Output* newOut, char* newRoom) {
    channelShown = channel;
    serverShown = server;
    keepWhole = keep;
    out = newOut;
    room = newRoom;
    keptLength = 0;
}

void ConsoleBlock::Write(const char* bytes, size_t count) {
    if (keepWhole) {
        size_t left = kBlockSize - keptLength;
        size_t taken = count < left ? count : left;  // the start of what does not fit
        memcpy(room + keptLength, bytes, taken);
        keptLength += taken;
    } else {
        out->Write(bytes, count);
    }
}

void ConsoleBlock::Flush() {
    if (!keepWhole) out->Flush();
}

// The client has named the server in every line before; the whole list's
// size is the scan's own line.
void ConsoleBlock::ResultKnown(const VisitRecord& record) {
    if (!record.wholeList || (record.result != kResultOperator && record.result != kResultNoOperator)) return;
    char line[kPrintBufferSize];
    int length = snprintf(line, sizeof line, "%d %s in %s according to %s\n", record.users,
                          record.users == 1 ? "user" : "users", channelShown, serverShown);
    if (length > 0)
        Write(line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1);
}

int ConsoleWriter::Start(const ServerList& list, int inParallel, const char* newChannel, Output* newOut) {
    servers = &list;
    parallel = inParallel;
    out = newOut;
    EscapeControlBytes(channelShown, sizeof channelShown, newChannel);
    if (list.count <= blockCount && (roomPerBlock || !inParallel)) return 1;
    delete[] blocks;
    delete[] blockRoom;
    blocks = new (std::nothrow) ConsoleBlock[static_cast<size_t>(list.count)];
    // In turn no block keeps anything: one block's room serves them all.
    size_t room = (inParallel ? static_cast<size_t>(list.count) : 1u) * kBlockSize;
    blockRoom = new (std::nothrow) char[room];
    blockCount = blocks != nullptr && blockRoom != nullptr ? list.count : 0;
    roomPerBlock = inParallel;
    return blockCount != 0;
}

VisitProgress* ConsoleWriter::BeginVisit(int index) {
    ConsoleBlock& block = blocks[index];
    block.Start(channelShown, servers->entries[index].text, parallel, out,
                blockRoom + (parallel ? static_cast<size_t>(index) * kBlockSize : 0u));
    if (!parallel && index > 0) out->Write("...", 3);
    return &block;
}

// Of a parallel visit that a stop cut short, only JSON tells; what came
// before it is out all the same, since the stop ends the process next.
void ConsoleWriter::EndVisit(int index, const VisitRecord& record, const VisitRecord*) {
    if (!parallel) return;
    if (record.result != kResultInterrupted) {
        // One write for the separator and the block, so a signal cannot split them.
        const ConsoleBlock& block = blocks[index];
        size_t at = index > 0 ? 3 : 0;
        memcpy(joined, "...", at);
        memcpy(joined + at, block.Kept(), block.KeptLength());
        out->Write(joined, at + block.KeptLength());
    }
    out->Flush();
}
