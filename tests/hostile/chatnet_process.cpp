/*
 * Runs the chatnet program as a child process for a test. Start tries random blocks of loopback
 * addresses until chatnet can listen on one; TryBlock writes the scenario with real addresses to a
 * temporary file, forks, and reads the child's output until its first line says ready. Stop ends
 * the child, closes the pipe and removes the file, and resets each, so the destructor can call it
 * again.
 */
#include "tests/hostile/chatnet_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "tests/support/end_with_parent.h"

namespace {

const int kBlockTries = 8;
const int kExitCannotListen = 3;
const int kReadyWaitMs = 10000;
const int kStopWaitMs = 5000;
const int kExitWaitMs = 1000;
const char kTimeLimitSeconds[] = "120";
const char kReadyLine[] = "chatnet: ready";

// Waits up to `ms` for the child to end; its status, or -1 while it still runs.
int WaitForExit(pid_t pid, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        // WNOHANG lets the loop keep its time limit. A child that has ended is reaped here, so its
        // pid must not be used afterwards.
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string DrawBlock() {
    static std::mt19937 draw(std::random_device{}());
    std::uniform_int_distribution<int> second(1, 254);
    std::uniform_int_distribution<int> third(0, 255);
    return "127." + std::to_string(second(draw)) + "." + std::to_string(third(draw)) + ".";
}

}  // namespace

std::string ChatnetProcess::Address(int number) const { return block + std::to_string(number); }

bool ChatnetProcess::Start(const std::string& scenario, uint16_t port) {
    for (int attempt = 0; attempt < kBlockTries; ++attempt) {
        int exitStatus = 0;
        if (TryBlock(scenario, port, &exitStatus)) return true;
        // Another block helps only when the child exited with 3. The -1 of a child still running
        // does not read as an exit, so it ends the tries too.
        if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != kExitCannotListen) return false;
    }
    return false;
}

bool ChatnetProcess::TryBlock(const std::string& scenario, uint16_t port, int* exitStatus) {
    block = DrawBlock();
    std::string text;
    for (size_t i = 0; i < scenario.size(); ++i) {
        // %3 becomes the block followed by 3. One digit is taken, so %12 gives address 1 and then
        // a 2; %0 or a last % stays as written.
        if (scenario[i] == '%' && i + 1 < scenario.size() && scenario[i + 1] >= '1' && scenario[i + 1] <= '9') {
            text += Address(scenario[++i] - '0');
        } else {
            text += scenario[i];
        }
    }
    char path[] = "/tmp/hostile-scenario-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    close(fd);
    scenarioPath = path;
    // The unnamed stream closes at the end of this statement, so the text is written out before
    // chatnet opens the file.
    std::ofstream(scenarioPath) << text;

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    std::string portText = std::to_string(port);
    pid_t test = getpid();
    pid = fork();
    if (pid == 0) {
        EndWithParent(test);
        dup2(ends[1], STDOUT_FILENO);
        execl(CHATNET_BINARY, CHATNET_BINARY, "--time-limit", kTimeLimitSeconds, "--port", portText.c_str(),
              scenarioPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy open the pipe would never report its end, and a child that exits early would
    // cost the full ready wait.
    close(ends[1]);
    output = ends[0];
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyWaitMs);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd entry = {output, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        char chunk[256];
        ssize_t got = read(output, chunk, sizeof chunk);
        if (got <= 0) break;
        line.append(chunk, static_cast<size_t>(got));
    }
    if (line.compare(0, sizeof kReadyLine - 1, kReadyLine) == 0) return true;
    // Not ready: it has exited (a taken block exits at once) or is stopped now.
    *exitStatus = WaitForExit(pid, kExitWaitMs);
    // The child is already reaped, and Stop must not signal a pid that may belong to another
    // process by now.
    if (*exitStatus != -1) pid = -1;
    Stop();
    return false;
}

void ChatnetProcess::Stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (WaitForExit(pid, kStopWaitMs) == -1) {
            kill(pid, SIGKILL);
            WaitForExit(pid, kStopWaitMs);
        }
    }
    pid = -1;
    if (output >= 0) close(output);
    output = -1;
    if (!scenarioPath.empty()) unlink(scenarioPath.c_str());
    scenarioPath.clear();
}

ChatnetProcess::~ChatnetProcess() { Stop(); }
