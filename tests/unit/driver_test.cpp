// The built program, run without a terminal: exact console text, exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <vector>
#include "visit/server_list.h"

#include "scripted_server.h"
#include "tests/support/end_with_parent.h"
#include "tests/support/read_file.h"

namespace {

// What a finished run left behind. `status` is the exit code, or -1 when a signal ended the
// program.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs `program` in a session of its own (so it has no terminal), with
// `input` on standard input and `env` as its whole environment; killed by
// its pid if it has not ended within the time bound.
ProgramRun RunProgram(const std::string& program, const std::string& input, const std::vector<std::string>& env,
                      const std::vector<std::string>& args = {}) {
    // The process id keeps test programs running at once apart. Runs within one process share
    // these names, so they must follow one another and not overlap.
    std::string base = testing::TempDir() + "opscan_driver_" + std::to_string(getpid());
    // The stream is a temporary that closes at the end of this statement, so the input is on disk
    // before the child opens it.
    std::ofstream(base + ".in", std::ios::binary) << input;
    // Taken before the fork, because getpid() in the child would give the child's own id.
    pid_t test = getpid();
    pid_t child = fork();
    if (child == 0) {
        EndWithParent(test);
        // A new session has no controlling terminal. The call fails for a process group leader,
        // which a freshly forked child is not.
        setsid();
        int in = open((base + ".in").c_str(), O_RDONLY);
        int out = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The pointers lead into the strings of `env`, which stay alive until execve. Both lists
        // must end with a null pointer, since execve gets no count.
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        std::vector<char*> argv;
        argv.reserve(args.size() + 2);
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and the caller sees status 127.
        _exit(127);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // WNOHANG returns 0 while the child is running; once it has ended, the same call collects it
    // and fills in the status.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // After the kill the wait may block, as SIGKILL cannot be ignored. It collects the
            // child, and the status then gives -1 below.
            waitpid(child, &status, 0);
            ADD_FAILURE() << program << " did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The files are read only now that the child has ended, so its output is complete.
    ProgramRun run = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(base + ".out"), ReadFile(base + ".err")};
    for (const char* suffix : {".in", ".out", ".err"}) unlink((base + suffix).c_str());
    return run;
}

const char kBanner[] = "opscan - who has channel operator status, server by server\n\n";

// Nothing listens on these: each connect is refused at once.
const char kUnreachable[] =
    "OPSCAN_SERVERS=127.61.0.1,127.61.0.2 127.61.0.3,127.61.0.4,127.61.0.5,"
    "127.61.0.6,127.61.0.7,127.61.0.8,127.61.0.9";

TEST(Driver, AllServersUnreachable) {
    // The blanks before the word and the second word after it do not keep the scan from starting.
    ProgramRun run = RunProgram(OPSCAN_BINARY, "  lobby other\n", {kUnreachable});
    std::string expected = std::string(kBanner) + "Enter channel to check: Connecting...\nConnection failed\n";
    // Nine addresses, separated by commas and in one place by a blank: the first is reported
    // above, and the other eight each begin with "...".
    for (int i = 0; i < 8; ++i) expected += "...Connecting...\nConnection failed\n";
    expected += "Enter any key to exit: ";
    EXPECT_EQ(expected, run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(0, run.status);
}

TEST(Driver, ReportsTheOperatorThenGoesOnToTheNextServer) {
    // Bob's 0006 is not an operator value, so the visit has to read on to alice's 0012. No setting
    // names a port, so the server listens on the one the program uses by itself.
    ScriptedServer server(
        "2010 NAME Guest\r\n1007 CHANNEL \"Lobby\"\r\n1001 USER bob 0006 [CHAT]\r\n"
        "1001 USER alice 0012 [CHAT]\r\n",
        1, "127.61.2.1", 6112);
    std::string log = testing::TempDir() + "opscan_driver_log_" + std::to_string(getpid());
    ProgramRun run = RunProgram(OPSCAN_BINARY, "lobby\n",
                                {"OPSCAN_SERVERS=127.61.2.1,127.61.2.2", "OPSCAN_PASSWORD=Birch", "OPSCAN_LOG=" + log});
    EXPECT_EQ(std::string(kBanner) +
                  "Enter channel to check: Connecting...\nConnected to 127.61.2.1\n"
                  "alice has ops according to 127.61.2.1\nDisconnecting...\n\n"
                  "...Connecting...\nConnection failed\nEnter any key to exit: ",
              run.out);
    EXPECT_EQ(0, run.status);
    std::vector<std::vector<ReceivedChunk>> received = server.Received();
    ASSERT_EQ(1u, received.size());
    // How the bytes were split into sends does not matter here, so the pieces are joined before
    // comparing.
    std::string sent;
    for (const ReceivedChunk& chunk : received[0]) sent += chunk.bytes;
    EXPECT_EQ("\x03\x04Guest\r\nBirch\r\n/join lobby\r\n", sent);
    // The server closed after its lines; the operator line stopped the visit first.
    // The refused connect says why (ECONNREFUSED).
    EXPECT_EQ("Attempting to connect...\r\nAttempting to connect...\r\nconnect() failed, error code 111\r\n",
              ReadFile(log));
    unlink(log.c_str());
}

// The word from standard input meets the operand's rules, at the prompt as without it.
TEST(Driver, AChannelFromInputThatIsNoneOrBadIsRefusedBeforeAnyScan) {
    // A std::string because one input holds a NUL: with its length of 7 given, the "bby" and the
    // line feed behind the NUL are kept.
    const struct {
        std::string input;
        const char* message;
    } cases[] = {
        {"\n \n", "opscan: no channel given\n"},
        {"", "opscan: no channel given\n"},
        {std::string("lo\0bby\n", 7), "opscan: the channel holds a NUL byte\n"},
        {"lo\x01"
         "b\x1b[31m\n",
         "opscan: the channel holds a control byte\n"},
    };
    for (const auto& c : cases) {
        // The empty mode runs the program with its prompt; --json runs it without.
        for (const char* mode : {"", "--json"}) {
            SCOPED_TRACE(c.input + mode);
            std::vector<std::string> args;
            if (mode[0] != '\0') args.push_back(mode);
            ProgramRun run = RunProgram(OPSCAN_BINARY, c.input, {"OPSCAN_SERVERS=127.61.1.1"}, args);
            // With --json standard output stays empty even on a refusal, so a reader of the JSON
            // gets no stray text. At the prompt the banner and question are already out when the
            // word is refused.
            EXPECT_EQ(mode[0] != '\0' ? std::string() : std::string(kBanner) + "Enter channel to check: ", run.out);
            EXPECT_EQ(c.message, run.err);
            EXPECT_EQ(2, run.status);
        }
    }
}

TEST(Driver, BadSettingsAreRefusedBeforeAnyScan) {
    const struct {
        const char* setting;
        const char* message;
    } cases[] = {
        {"OPSCAN_SERVERS=local_host", "opscan: OPSCAN_SERVERS: entry 1, \"local_host\": a host name holds only"},
        {"OPSCAN_SERVERS=127.0.0.1,127.0.0.300", "opscan: OPSCAN_SERVERS: entry 2, \"127.0.0.300\": not a dotted"},
        {"", nullptr},  // one entry too many
        {"OPSCAN_PASSWORD=top\nsecret", "opscan: OPSCAN_PASSWORD: holds a line break"},
        {"OPSCAN_LOG=/nonexistent-dir/opscan.log",
         "opscan: OPSCAN_LOG: cannot open /nonexistent-dir/opscan.log for appending: No such file or directory"},
    };
    std::string oneTooMany = "OPSCAN_SERVERS=";
    for (int i = 0; i <= kServerCountMax; ++i) oneTooMany += "h ";
    for (const auto& c : cases) {
        std::string setting = c.setting[0] != '\0' ? c.setting : oneTooMany;
        SCOPED_TRACE(setting);
        ProgramRun run = RunProgram(OPSCAN_BINARY, "lobby\n", {setting});
        EXPECT_EQ(2, run.status);
        EXPECT_EQ("", run.out);
        std::string message = c.message != nullptr
                                  ? c.message
                                  : "opscan: OPSCAN_SERVERS: more than " + std::to_string(kServerCountMax) + " servers";
        EXPECT_EQ(0u, run.err.find(message)) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("secret"));
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n'));
    }
}

TEST(Driver, SocketLibraryThatCannotStartEndsWithStatusOne) {
    ProgramRun failed = RunProgram(OPSCAN_STARTUP_FAILS_BINARY, "lobby\n", {});
    // The banner comes before the library is started, but the question for a channel does not
    // follow.
    EXPECT_EQ(std::string(kBanner) + "Cannot initialize socket library.\n", failed.out);
    EXPECT_EQ(1, failed.status);
    ProgramRun wrongVersion = RunProgram(OPSCAN_WRONG_VERSION_BINARY, "lobby\n", {});
    EXPECT_EQ(std::string(kBanner) + "Incorrect socket library version.\n", wrongVersion.out);
    EXPECT_EQ(1, wrongVersion.status);
}

TEST(Driver, SocketLibraryThatCannotStartIsUnknownToACheckAndOneForTheMetrics) {
    // The channel is given as an operand, so the empty standard input does not matter.
    const std::vector<std::string> check = {"--format=nagios", "lobby"};
    ProgramRun failed = RunProgram(OPSCAN_STARTUP_FAILS_BINARY, "", {}, check);
    // A Nagios check needs its verdict on standard output, so the reason appears there with the
    // state and once more, plain, on standard error.
    EXPECT_EQ("OPSCAN UNKNOWN - Cannot initialize socket library.\n", failed.out);
    EXPECT_EQ("Cannot initialize socket library.\n", failed.err);
    // Nagios reads exit status 3 as UNKNOWN, whereas 1 would be taken for a warning.
    EXPECT_EQ(3, failed.status);
    ProgramRun wrongVersion = RunProgram(OPSCAN_WRONG_VERSION_BINARY, "", {}, check);
    EXPECT_EQ("OPSCAN UNKNOWN - Incorrect socket library version.\n", wrongVersion.out);
    EXPECT_EQ(3, wrongVersion.status);
    ProgramRun metrics = RunProgram(OPSCAN_STARTUP_FAILS_BINARY, "", {}, {"--format=prometheus", "lobby"});
    // Nothing goes to standard output, so a collector can't take an error message for metrics; the
    // reason is on standard error only.
    EXPECT_EQ("", metrics.out);
    EXPECT_EQ("Cannot initialize socket library.\n", metrics.err);
    EXPECT_EQ(1, metrics.status);
}

}  // namespace
