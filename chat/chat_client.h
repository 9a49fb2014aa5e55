// One client connection to a chat server: settings, connection, logon and
// join, the receive loop, routing of event lines to overridable handlers,
// and its log lines, given to an output. Results: nonzero is success or continue.
// The visit's steps are written once, as steps that never block (Step and
// NextWait); ConnectAndJoin and RunReceiveLoop drive them with one wait at a time.
#ifndef CHAT_CHAT_CLIENT_H
#define CHAT_CHAT_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "chat/chat_log_output.h"
#include "chat/chat_protocol.h"
#include "chat/chat_trace.h"
#include "chat/line_framer.h"
#include "platform/name_lookup.h"
#include "platform/net.h"
#include "text/output.h"
#include "text/printf_like.h"

enum {
    kLogBufferSize = 1024,
    kLogonAttempts = 10,
    kJoinPauseMs = 1000,
    kIdleWaitMs = 1000,
    kPrintBufferSize = 1024,
    kErrorTextSize = 128,  // the system's words for an error, in a log line
};

// Why the last ConnectAndJoin or RunReceiveLoop ended.
enum ChatEnd {
    kEndNone,         // nothing has ended yet
    kEndUnreachable,  // no connection: name, socket or connect failed, or timed out
    kEndLogonFailed,  // every logon attempt failed
    kEndClosed,       // the server closed the connection (end of stream)
    kEndLost,         // the connection failed: a reset, or a receive error
    kEndStopped,      // a routed event asked to stop
    kEndUnhandled,    // an event the client does not route; see LastEventId()
    kEndTimedOut,     // the timeout passed after the join
    kEndInterrupted,  // a stop was asked from outside (platform/stop_signals.h)
    kEndQuiet,        // no event line for the quiet time; see SetQuietTime
};

// Monotonic times (MonotonicUs) of the last visit's steps; 0: not reached.
struct ChatTimes {
    uint64_t connectStartUs;  // the last connect began
    uint64_t connectedUs;     // ... and was made
    uint64_t joinSentUs;
    uint64_t lastReadUs;  // the last read that received bytes
};

enum {
    kConnectAttemptsMax = kLookupAddressesMax,  // one per address a lookup gives
    kAttemptDelayMs = 250,                      // before the next address joins the race (RFC 8305)
    kRaceLookMs = 10,                           // how often attempts not waited on are looked at
};

// How one connect attempt of the last visit went.
enum AttemptOutcome {
    kAttemptPending,
    kAttemptConnected,
    kAttemptFailed,    // refused or unreachable
    kAttemptNoSocket,  // no socket could be made for it
    kAttemptLost,      // closed: another attempt connected first
    kAttemptTimedOut,  // still under way when the connect's time ran out
};

// One connect attempt: where to, when, and how it ended (for the visit's transcript).
struct ConnectAttempt {
    NetAddress address;
    SocketHandle socket;  // kInvalidSocket once ended
    uint64_t startUs;     // MonotonicUs
    uint64_t endUs;       // 0 while under way
    AttemptOutcome outcome;
    unsigned error;  // NetLastError's code for a failed one
};

// What a visit's steps wait for next: a socket to become ready, a time, or both.
struct ChatWait {
    SocketHandle socket;  // kInvalidSocket: the time alone
    int events;           // kNetReadable or kNetWritable (platform/net.h)
    uint64_t wakeUs;      // MonotonicUs by which to take the next step anyway; 0: none
};

class ChatClient {
public:
    ChatClient();
    ~ChatClient();  // leaves the socket as it is

    // serverAddress: a dotted IPv4 address, an IPv6 address without brackets, or a name.
    void Configure(const char* name, const char* password, const char* serverAddress, uint16_t port);
    // Keeps a name's lookup to one family (4 or 6); 0, the default: both.
    void SetFamily(int family);
    void SetChannel(const char* channel);
    // What messages call the server, when it is not serverAddress itself
    // (an entry with a port, say). Configure resets it to serverAddress.
    void NameServer(const char* label);
    // A limit on each connect, and on the receive loop from the join on; 0: none.
    void SetTimeout(unsigned milliseconds);
    // A MonotonicUs time by which the visit ends whatever the timeout: the
    // connect, the pause before the join and the receive loop all stop
    // there, and a visit it cuts ends kEndTimedOut; 0: none.
    void SetEndBy(uint64_t monotonicUs);
    // A flag that another thread may raise while a visit runs (nullptr:
    // none): the receive loop then ends at its next wait, kEndInterrupted,
    // as a stop from outside ends it, for this client alone.
    void WatchCut(const std::atomic<int>* cut);
    // Console messages go to `output`; nullptr: standard output.
    void SetOutput(Output* output);
    // Log lines go to `output`; nullptr: no log.
    void SetLogOutput(ChatLogOutput* output);
    // Each step and event line to `trace` too; nullptr: none, and no step is formatted.
    void SetTrace(ChatTrace* trace);
    int ConnectAndJoin();
    int RunReceiveLoop();
    void Disconnect();

    // The same visit for a caller that runs many at once and blocks in none.
    // Begin... starts ConnectAndJoin's or RunReceiveLoop's steps; Step takes
    // the next once NextWait's socket is ready (1, or -1 when the wait
    // failed) or its wake time has come (0): a step taken early waits on.
    // NextWait is nullptr once nothing is left to wait for; Joined then says
    // what ConnectAndJoin would have returned.
    void BeginConnectAndJoin();
    void BeginReceiveLoop();
    void Step(int ready);
    const ChatWait* NextWait() const;
    int Joined() const { return step == kStepJoined; }

    ChatEnd LastEnd() const { return lastEnd; }
    int32_t LastEventId() const { return lastEventId; }
    const ChatTimes& Times() const { return times; }
    // Nonzero, with the address connected to (else the first one tried),
    // once the last connect has converted or resolved serverAddress.
    int ResolvedAddress(NetAddress* address) const;
    // The last connect's attempts, in the order they began.
    const ConnectAttempt* Attempts(int* count) const;

protected:
    virtual void OnIdle();
    // Every event line, before it is routed to its handler.
    virtual void OnEventLine(const EventLine& event);
    // One per routed event id, in id order (1015: OnCannotJoin). Only
    // OnEvent1001's result is looked at; RouteEvent says why.
    virtual int OnEvent1001(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1002(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1003(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1004(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1005(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1006(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1007(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1009(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1010(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1013(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1014(const char* userName, uint32_t flags, const char* text);
    virtual int OnCannotJoin(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1018(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1019(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent1023(const char* userName, uint32_t flags, const char* text);
    virtual int OnEvent2010(const char* userName, uint32_t flags, const char* text);

    // Sends one formatted line whole, waiting while the socket has no room.
    int SendLine(const char* format, ...) PRINTF_LIKE(2, 3);
    int WriteLog(const char* format, ...) PRINTF_LIKE(2, 3);
    // One step to the trace, formatted only when there is one.
    void TraceStep(const char* format, ...) PRINTF_LIKE(2, 3);
    int DispatchEventLine(const char* line);
    // Writes a console message through the output point.
    void Print(const char* format, ...) PRINTF_LIKE(2, 3);
    // Makes a connected socket this client's connection (tests, benchmarks).
    void AdoptSocket(SocketHandle socket);
    // Ends the receive loop once the line being handled is done (kEndStopped).
    void StopReading();
    // From now on, the receive loop also ends (kEndQuiet) once no event line
    // has come for `milliseconds`, counted from the last one; 0: no such end.
    // RunReceiveLoop starts without one.
    void SetQuietTime(unsigned milliseconds);

    SocketHandle socketHandle;
    char accountName[kTextFieldSize];
    char currentName[kTextFieldSize];
    char password[kTextFieldSize];
    char serverAddress[kServerFieldSize];
    char channelToJoin[kTextFieldSize];
    char currentChannel[kTextFieldSize];
    uint16_t port;
    char serverName[kServerFieldSize];  // the server as messages name it
    unsigned timeoutMs;
    Output* output;
    ChatEnd lastEnd;
    int32_t lastEventId;
    NetAddress resolvedAddress;
    int addressKnown;
    int family;  // SetFamily's
    ChatLogOutput* logOutput;
    ChatTrace* trace;     // SetTrace's; nullptr: none
    uint64_t joinedAtUs;  // when the join went out, while a timeout is set
    ChatTimes times;
    unsigned quietMs;
    uint64_t lastLineUs;  // when the last event line's bytes came, for the quiet time
    int stopAsked;
    int joinSendFailed;               // the connection was found broken before the receive loop
    uint64_t endByUs;                 // SetEndBy's; 0: none
    int connectCut;                   // the last connect was given up at endByUs
    const std::atomic<int>* cutFlag;  // WatchCut's; nullptr: none

private:
    // Where a visit's steps are: kStepJoined once ConnectAndJoin's have
    // ended with the join sent; kStepEnded once they ended without one, or
    // once RunReceiveLoop's have (lastEnd says why).
    enum StepState {
        kStepNone,
        kStepAttempt,  // a connection attempt is to begin
        kStepLookingUp,
        kStepConnecting,
        kStepSendingLogon,
        kStepPausing,  // before the join
        kStepSendingJoin,
        kStepJoined,
        kStepReceiving,
        kStepEnded,
    };

    void CloseSocket();
    // The earlier of a wait's own deadline and endByUs (0 for either: none).
    uint64_t WithinEndBy(uint64_t deadlineUs) const;
    void WaitFor(StepState next, SocketHandle socket, int events, uint64_t wakeUs);
    void RunSteps();
    // ConnectAndJoin's steps (chat_client_connect.cpp).
    void RunAttempts();
    void BeginAttempt();
    int LookUpAddress();
    void StepLookUp(int ready);
    void LookedUp();
    void AbandonLookUp();
    // The race of connects over the looked-up addresses (chat_client_race.cpp).
    void StartRace();
    void StartNextAttempts();
    void StepConnect(int ready);
    void LookAtAttempt(int index);
    void AttemptFailed(int index, AttemptOutcome outcome, unsigned errorCode);
    void WinRace(int index);
    void EndRace(AttemptOutcome outcome);
    void WaitForRace();
    void CloseAttempts();
    int SaysAttempts() const;
    void ConnectEnded(int connected, unsigned errorCode);
    void GiveUpConnecting();
    void StartSend(StepState sending, const char* format, ...) PRINTF_LIKE(3, 4);
    void StepSend(int ready);
    void LogonSent(int sent);
    void StepPause();
    void JoinSent(int sent);
    void TraceResolved(uint64_t tookUs);
    void TraceConnectFailed(unsigned errorCode);
    void TraceJoin(int sent);
    // RunReceiveLoop's steps (chat_client_receive.cpp).
    void StepReceive(int ready);
    void NextReceiveWait();
    void SayTimedOut(uint64_t timeoutDeadlineUs);
    int ReceiveLines();
    void TraceReceiveEnded(int got, unsigned errorCode);
    int RouteEvent(const EventLine& event);

    static const int kConnectTimedOut = -1;  // beside NetConnectStart's results: the deadline came first

    StepState step;
    ChatWait wait;
    int attempt;             // logon attempts made
    NameLookup lookup;       // the addresses to connect to, in the order to try them
    int lookupBegun;         // a lookup is under way
    uint64_t lookupAskedUs;  // when it began, for the trace
    ConnectAttempt attempts[kConnectAttemptsMax];
    int attemptCount;
    int attemptsPending;
    int lastFailure;                   // the attempt that failed last; -1: none
    uint64_t nextAttemptUs;            // when the next address joins the race
    uint64_t connectOwnDeadlineUs;     // the timeout's, for the connect under way; 0: none
    uint64_t connectDeadlineUs;        // ... or endByUs, where that comes first
    uint64_t receiveOwnDeadlineUs;     // the timeout's, counted from the join; 0: none
    uint64_t receiveDeadlineUs;        // ... or endByUs, where that comes first
    char sendBuffer[kSendBufferSize];  // the line being sent
    int sendLength;
    int sendDone;
    LineFramer framer;  // the receive loop's

    ChatClient(const ChatClient&);
    ChatClient& operator=(const ChatClient&);
};

// Nonzero when the address holds only digits and dots (or nothing): such
// text is converted as it stands, anything else is looked up by name.
int IsNumericAddress(const char* address);

#endif
