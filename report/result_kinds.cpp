/*
 * Holds the table that gives each visit result its written name and its meaning for reachability,
 * and looks results up in it. The lookup is by position, so the table must follow the enum, which
 * is checked at compile time.
 */
#include "report/result_kinds.h"

// A new enum value needs its row at the same place; constexpr lets the assertion below read the
// table.
constexpr ResultKind kResultKinds[kResultKindCount] = {
    {kResultOperator, "operator", kReached, 1},
    {kResultNoOperator, "no_operator", kReached, 1},
    {kResultUnreachable, "unreachable", kNotReached, 0},
    {kResultLogonFailed, "logon_failed", kNotReached, 0},
    {kResultChannelFull, "channel_full", kReached, 1},
    {kResultChannelMissing, "channel_missing", kReached, 1},
    {kResultChannelRestricted, "channel_restricted", kReached, 1},
    {kResultError, "error", kReached, 0},
    {kResultUnhandledEvent, "unhandled_event", kReached, 0},
    {kResultTimeout, "timeout", kReachedIfConnected, 0},
    {kResultConnectionLost, "connection_lost", kReached, 0},
    {kResultInterrupted, "interrupted", kReachedIfConnected, 0},
    {kResultNotVisited, "not_visited", kNotReached, 0},
};

namespace {

// The row of a result; a visit that settled nothing reads as no_operator.
const ResultKind& KindOf(VisitResult result) {
    // Values start at 1 and rows at 0, so value 0 gives row -1 and takes the fallback.
    int row = static_cast<int>(result) - 1;
    if (row < 0 || row >= kResultKindCount) row = static_cast<int>(kResultNoOperator) - 1;
    return kResultKinds[row];
}

// Each row sits where its result's value says.
constexpr bool InEnumOrder(int row) {
    // Checks one row and recurses to the next, ending as true once row reaches kResultKindCount;
    // one misplaced row makes the whole false and stops the build.
    return row == kResultKindCount || (static_cast<int>(kResultKinds[row].result) == row + 1 && InEnumOrder(row + 1));
}
static_assert(InEnumOrder(0), "a result kind's row goes where its enum value is");

}  // namespace

const char* ResultName(VisitResult result) { return KindOf(result).name; }

int Reached(const VisitRecord& record) {
    switch (KindOf(record.result).reached) {
        case kReached: return 1;
        // A recorded connect time is the proof of a connection: a timeout with a connectUs of 1200
        // counts as reached, one with kNoDuration does not.
        case kReachedIfConnected: return record.connectUs != kNoDuration;
        case kNotReached: break;
    }
    return 0;
}
