// opscan: asks for a channel, then asks each chat server in turn who holds
// operator status there, and waits for a key before it exits.
#include <stdio.h>

#include "platform/console.h"
#include "platform/net.h"
#include "scan/operator_scan_client.h"
#include "scan/read_word.h"
#include "scan/scan_settings.h"

namespace {

const char kAccountName[] = "Guest";
const uint16_t kServerPort = 6112;
const uint16_t kSocketVersion = 0x0101;
enum { kChannelSize = 100, kInputBufferSize = 4096 };

char inputBuffer[kInputBufferSize];  // so reading the channel allocates nothing

OperatorScanClient client;

// A visit that could not connect has nothing to disconnect. Output is
// written out after each visit, so that a scan cut short keeps it.
void VisitServer() {
    if (client.ConnectAndJoin()) {
        client.RunReceiveLoop();
        client.Disconnect();
    }
    fflush(stdout);
}

}  // namespace

int main() {
    ConsoleSetUpOutput();
    setvbuf(stdin, inputBuffer, _IOFBF, sizeof inputBuffer);
    ScanSettings settings;
    char why[kSettingErrorSize + 32];
    if (!LoadScanSettings(&settings, why, sizeof why)) {
        fprintf(stderr, "opscan: %s\n", why);
        return 2;
    }
    if (settings.logPath != nullptr && !client.OpenLog(settings.logPath)) {
        fprintf(stderr, "opscan: OPSCAN_LOG: cannot open the file for appending\n");
        return 2;
    }

    printf("opscan - who has channel operator status, server by server\n\n");
    uint16_t granted = 0;
    if (!NetStartup(kSocketVersion, &granted)) {
        printf("Cannot initialize socket library.\n");
        return 1;
    }
    if (granted != kSocketVersion) {
        printf("Incorrect socket library version.\n");
        NetCleanup();
        return 1;
    }

    client.Configure(kAccountName, settings.password, settings.servers[0], kServerPort);
    printf("Enter channel to check: ");
    fflush(stdout);
    char channel[kChannelSize];
    ReadWord(stdin, channel, sizeof channel);
    client.SetChannel(channel);

    VisitServer();
    for (int i = 1; i < settings.serverCount; ++i) {
        printf("...");
        client.Configure(kAccountName, settings.password, settings.servers[i], kServerPort);
        VisitServer();
    }

    printf("Enter any key to exit: ");
    fflush(stdout);
    ConsoleWaitForKey();
    client.CloseLog();
    return 0;
}
