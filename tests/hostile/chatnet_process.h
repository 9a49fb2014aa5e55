// chatnet run by a test: a scenario on a random block of nine loopback
// addresses (%1 .. %9 in the text), stopped by its process id at the end.
#ifndef TESTS_HOSTILE_CHATNET_PROCESS_H
#define TESTS_HOSTILE_CHATNET_PROCESS_H

#include <stdint.h>
#include <sys/types.h>

#include <string>

class ChatnetProcess {
public:
    // Starts chatnet (bounded wait for its ready line); false when it never got ready.
    bool Start(const std::string& scenario, uint16_t port);
    ~ChatnetProcess();

    // Address `number` (1 to 9) of the block.
    std::string Address(int number) const;

private:
    bool TryBlock(const std::string& scenario, uint16_t port, int* exitStatus);
    void Stop();

    pid_t pid = -1;
    int output = -1;
    std::string block;  // "127.A.B."
    std::string scenarioPath;
};

#endif
