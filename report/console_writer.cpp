#include "report/console_writer.h"

#include <stdio.h>
#include <string.h>

#include "chat/chat_client.h"
#include "text/bounded_text.h"
#include "visit/channel_name.h"

namespace {

ConsoleBlock blocks[kServerCountMax];
char channelShown[kChannelSize * 4];  // every byte escaped
char joined[kBlockSize + 3];          // a block and its separator, for one write

}  // namespace

void ConsoleBlock::Start(const char* channel, const char* server, int keep, Output* newOut) {
    channelShown = channel;
    serverShown = server;
    keepWhole = keep;
    out = newOut;
    kept.Clear();
}

void ConsoleBlock::Write(const char* bytes, size_t count) {
    if (keepWhole) {
        kept.Write(bytes, count < kept.Room() ? count : kept.Room());  // the start of what does not fit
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

void ConsoleWriter::Start(const ServerList& list, int inParallel, const char* newChannel, Output* newOut) {
    servers = &list;
    parallel = inParallel;
    out = newOut;
    EscapeControlBytes(channelShown, sizeof channelShown, newChannel);
}

VisitProgress* ConsoleWriter::BeginVisit(int index) {
    ConsoleBlock& block = blocks[index];
    block.Start(channelShown, servers->entries[index].text, parallel, out);
    if (!parallel && index > 0) out->Write("...", 3);
    return &block;
}

// Of a parallel visit that a stop cut short, only JSON tells; what came
// before it is out all the same, since the stop ends the process next.
void ConsoleWriter::EndVisit(int index, const VisitRecord& record, const VisitRecord*) {
    if (!parallel) return;
    if (record.result != kResultInterrupted) {
        // One write for the separator and the block, so a signal cannot split them.
        const FixedText<kBlockSize>& text = blocks[index].Kept();
        size_t at = index > 0 ? 3 : 0;
        memcpy(joined, "...", at);
        memcpy(joined + at, text.Text(), text.Length());
        out->Write(joined, at + text.Length());
    }
    out->Flush();
}
