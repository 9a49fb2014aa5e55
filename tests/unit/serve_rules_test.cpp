// The exporter's rules that need no HTTP: the probe's query, which targets
// it may visit, its time limit, --listen, the web configuration and basic auth.
#include <crypt.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/exporter_options.h"
#include "cli/server_entry.h"
#include "cli/settings.h"
#include "platform/net.h"
#include "serve/basic_auth.h"
#include "serve/probe_query.h"
#include "serve/web_config.h"

namespace {

using Query = std::vector<std::pair<const char*, const char*>>;

int ReadQuery(const Query& query, const char* defaultChannel, ProbeQuery* read, std::string* why) {
    ProbeQueryReader reader({ReadServerEntry, CheckChannel}, read);
    for (const auto& parameter : query) reader.Take(parameter.first, parameter.second);
    char reason[kProbeReasonSize] = "";
    int good = reader.Finish(defaultChannel, reason, sizeof reason);
    *why = reason;
    return good;
}

TEST(ProbeQuery, ReadsTargetChannelAndFlags) {
    const struct {
        Query query;
        const char* defaultChannel;
        const char* host;
        unsigned port;
        const char* channel;
        int wholeList, debug;
    } cases[] = {
        {{{"target", "127.0.0.1"}, {"channel", "lobby"}}, nullptr, "127.0.0.1", 6112, "lobby", 0, 0},
        {{{"channel", "two words"}, {"target", "chat.example:7000"}}, nullptr, "chat.example", 7000, "two words", 0, 0},
        {{{"target", "10.0.0.1"}}, "lobby", "10.0.0.1", 6112, "lobby", 0, 0},  // the operand stands in
        {{{"target", "10.0.0.1"}, {"channel", "help"}}, "lobby", "10.0.0.1", 6112, "help", 0, 0},
        {{{"target", "10.0.0.1"}, {"all", "1"}, {"debug", "true"}}, "lobby", "10.0.0.1", 6112, "lobby", 1, 1},
        {{{"target", "10.0.0.1"}, {"all", "false"}, {"debug", "0"}}, "lobby", "10.0.0.1", 6112, "lobby", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        ProbeQuery read;
        std::string why;
        ASSERT_EQ(1, ReadQuery(c.query, c.defaultChannel, &read, &why)) << why;
        EXPECT_STREQ(c.host, read.target.host);
        EXPECT_EQ(c.port, read.target.port);
        EXPECT_STREQ(c.channel, read.channel);
        EXPECT_EQ(c.wholeList, read.wholeList);
        EXPECT_EQ(c.debug, read.debug);
    }
}

TEST(ProbeQuery, RefusesWhatIsNotOneProbeAndSaysWhy) {
    const struct {
        Query query;
        const char* defaultChannel;
        const char* reason;
    } cases[] = {
        {{{"channel", "lobby"}}, nullptr, "target: the parameter is missing"},
        {{{"target", "127.0.0.1"}}, nullptr, "channel: the parameter is missing, and no CHANNEL operand stands for it"},
        {{{"target", "127.0.0.1"}, {"target", "127.0.0.2"}}, "lobby", "parameter 'target' given twice"},
        {{{"target", "127.0.0.1"}, {"channel", "a"}, {"channel", "a"}}, nullptr, "parameter 'channel' given twice"},
        {{{"target", "127.0.0.1"}, {"module", "x"}}, "lobby", "unknown parameter 'module'"},
        {{{"target", "127.0.0.1"}, {"esc\x1b[2J", "x"}}, "lobby", "unknown parameter 'esc\\x1b[2J'"},  // never raw
        {{{"target", nullptr}}, "lobby", "parameter 'target' has no value"},
        {{{"target", ""}}, "lobby", "parameter 'target' has no value"},
        {{{"target", "127.0.0.1:0"}}, "lobby", "target: "},
        {{{"target", "127.0.0.256"}}, "lobby", "target: "},
        {{{"target", "[::1]:6112"}}, "lobby", "target: "},
        {{{"target", "127.0.0.1"}, {"channel", "lo\r\nbby"}}, nullptr, "channel: "},  // a second line on the wire
        {{{"target", "127.0.0.1"}, {"all", "yes"}}, "lobby", "all: not one of 1, 0, true, false"},
        {{{"target", "127.0.0.1"}, {"debug", "2"}}, "lobby", "debug: not one of 1, 0, true, false"},
        // The first fault is the one said.
        {{{"x", "1"}, {"target", "bad_name"}}, "lobby", "unknown parameter 'x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ProbeQuery read;
        std::string why;
        EXPECT_EQ(0, ReadQuery(c.query, c.defaultChannel, &read, &why));
        EXPECT_EQ(0u, why.find(c.reason)) << why;
        EXPECT_EQ(std::string::npos, why.find('\n'));
    }
}

TEST(ProbeTarget, IsOneOfTheListReadAsEntries) {
    ScanSettings settings = {};
    char why[kSettingErrorSize];
    ASSERT_EQ(1, ReadServerList("127.0.0.1 Chat.Example:7000 10.0.0.9:6112", &settings, why, sizeof why));
    const struct {
        const char* target;
        int listed;
    } cases[] = {
        {"127.0.0.1", 1},         {"127.0.0.1:6112", 1},     // the default port written out
        {"127.0.0.1:6113", 0},    {"chat.example:7000", 1},  // a name's case does not matter
        {"CHAT.EXAMPLE:7000", 1}, {"chat.example", 0},       // the port does
        {"10.0.0.9", 1},          {"10.0.0.90", 0},
        {"127.0.0.2", 0},         {"Cbad.host:7000", 0},  // alike in the first letter only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ServerEntry target;
        ASSERT_EQ(1, ReadServerEntry(c.target, strlen(c.target), &target, why, sizeof why)) << why;
        EXPECT_EQ(c.listed, IsListedTarget(target, settings.servers, settings.serverCount));
    }
}

TEST(ProbeLimit, IsTheScrapesLessTheOffsetCappedByTheMaxTime) {
    const struct {
        const char* header;
        unsigned offsetMs, maxTimeMs;
        unsigned limitMs;
    } cases[] = {
        {nullptr, 500, 0, 10000},  // no header: 10 s, whatever the offset
        {"10", 500, 0, 9500},       {"9.5", 500, 0, 9000},   {"4.123456", 0, 0, 4123},  // kept to the millisecond
        {"2", 1500, 0, 1000},                                 // an offset that would leave less than half leaves half
        {"1", 500, 0, 500},         {"15", 500, 5000, 5000},  // -m caps it
        {nullptr, 500, 3000, 3000}, {"3", 500, 5000, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header != nullptr ? c.header : "(none)");
        unsigned limit = 0;
        char why[kProbeReasonSize] = "";
        ASSERT_EQ(1, ProbeLimitMs(c.header, c.offsetMs, c.maxTimeMs, &limit, why, sizeof why)) << why;
        EXPECT_EQ(c.limitMs, limit);
    }
    for (const char* bad : {"", "x", "-1", "0", "1.", ".5", "1e3", "10 ", "86401", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        unsigned limit = 7;
        char why[kProbeReasonSize] = "";
        EXPECT_EQ(0, ProbeLimitMs(bad, 500, 0, &limit, why, sizeof why));
        EXPECT_STREQ("X-Prometheus-Scrape-Timeout-Seconds: not a number of seconds", why);
        EXPECT_EQ(7u, limit);
    }
}

TEST(ListenAddress, IsAnIpv4AddressAndAPortOrThePortAlone) {
    const struct {
        const char* text;
        int good;
        const char* address;
        unsigned port;
    } cases[] = {
        {"127.0.0.1:9612", 1, "127.0.0.1", 9612},
        {":9612", 1, "0.0.0.0", 9612},  // every interface, as exporters write it
        {"0.0.0.0:1", 1, "0.0.0.0", 1},
        {"127.0.0.1", 0, "", 0},  // the port is needed
        {"127.0.0.1:", 0, "", 0},
        {":", 0, "", 0},
        {":0", 0, "", 0},
        {":65536", 0, "", 0},
        {"localhost:9612", 0, "", 0},  // a name is not an address to listen on
        {"[::]:9612", 0, "", 0},
        {"127.0.0.1:96x", 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScanOptions options = {};
        char why[kSettingErrorSize] = "";
        ASSERT_EQ(c.good, ReadListenAddress(c.text, &options, why, sizeof why)) << why;
        if (!c.good) continue;
        EXPECT_EQ(1, options.listenGiven);
        EXPECT_EQ(NetParseAddress(c.address), options.listenAddress);
        EXPECT_EQ(c.port, options.listenPort);
    }
}

// Files in a folder of the test's own, removed at its end.
class WebConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/web-config-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        Write("cert.pem", "-----BEGIN CERTIFICATE-----\nnot checked here\n-----END CERTIFICATE-----\n");
        Write("key.pem", "a key\n");
        Write("ca.pem", "authorities\n");
    }
    void TearDown() override {
        for (const std::string& name : written) unlink((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = folder + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, file);
        if (file == nullptr) return path;
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        written.push_back(name);
        return path;
    }
    int Read(const std::string& text, WebConfig* config, std::string* why) {
        std::string path = Write("web.yml", text);
        char reason[kWebConfigErrorSize] = "";
        int read = ReadWebConfig(path.c_str(), config, reason, sizeof reason);
        *why = reason;
        return read;
    }

    std::string folder;
    std::vector<std::string> written;
};

const char kHash[] = "$2y$10$Dn0xj7DwOUQ1nXi4kV2HUe6p/0yVVv5LJL7q4c0tYxH2Ebd3aw5Ey";

TEST_F(WebConfigFiles, ReadsTlsAndUsersWithPathsFromTheFilesFolder) {
    static WebConfig config;
    std::string why;
    ASSERT_EQ(1, Read("# one file for every exporter\n"
                      "tls_server_config:\n"
                      "  cert_file: cert.pem\n"
                      "  key_file: " +
                          folder +
                          "/key.pem\n"
                          "  client_auth_type: RequireAndVerifyClientCert\n"
                          "  client_ca_file: ca.pem\n"
                          "  min_version: TLS13\n"
                          "basic_auth_users:\n"
                          "  alice: " +
                          std::string(kHash) +
                          "\n"
                          "  'bob smith': '" +
                          std::string(kHash) + "'\n",
                      &config, &why))
        << why;
    EXPECT_EQ(1, config.tls);
    EXPECT_EQ(0, strncmp(config.cert.text, "-----BEGIN CERTIFICATE-----\n", 28));
    EXPECT_STREQ("a key\n", config.key.text);
    EXPECT_STREQ("authorities\n", config.clientCa.text);
    EXPECT_EQ(kRequireAndVerifyClientCert, config.clientAuth);
    EXPECT_EQ(kTls13, config.minVersion);
    ASSERT_EQ(2, config.userCount);
    EXPECT_STREQ("bob smith", config.users[1].name);
    EXPECT_STREQ(kHash, config.users[1].hash);

    for (const char* nothing : {"", "# nothing but a comment\n", "---\n"}) {
        SCOPED_TRACE(nothing);
        ASSERT_EQ(1, Read(nothing, &config, &why)) << why;
        EXPECT_EQ(0, config.tls);
        EXPECT_EQ(0, config.userCount);
    }
    ASSERT_EQ(1, Read("tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n", &config, &why)) << why;
    EXPECT_EQ(kTls12, config.minVersion);  // the toolkit's default
    EXPECT_EQ(kNoClientCert, config.clientAuth);
}

TEST_F(WebConfigFiles, RefusesWithTheFileAndLine) {
    const std::string tls = "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n";
    const struct {
        std::string text;
        const char* where;  // after the path
        const char* reason;
    } cases[] = {
        {"http_server_config:\n  http2: false\n", ":1: ", "unknown key 'http_server_config'"},
        {tls + "  cipher_suites: [x]\n", ":4: ", "tls_server_config: unknown key 'cipher_suites'"},
        {tls + "  min_version: TLS14\n", ":4: ", "min_version: 'TLS14' is not one of TLS10 TLS11 TLS12 TLS13"},
        {tls + "  client_auth_type: Sometimes\n", ":4: ", "client_auth_type: 'Sometimes' is not one of"},
        {tls + "  client_auth_type: RequireAndVerifyClientCert\n",
         ":1: ", "tls_server_config: client_auth_type other than NoClientCert needs client_ca_file"},
        {tls + "  client_ca_file: ca.pem\n", ":1: ", "tls_server_config: client_ca_file is given but"},
        {"tls_server_config:\n  cert_file: cert.pem\n", ":1: ", "tls_server_config: cert_file and key_file"},
        {"tls_server_config:\n  cert_file: missing.pem\n", ":2: ", "cert_file: cannot read "},
        {"tls_server_config:\n  key_file: [a, b]\n", ":2: ", "key_file: a single value is needed"},
        {"tls_server_config: yes\n", ":1: ", "tls_server_config: keys and values are needed"},
        {"basic_auth_users:\n  alice: secret\n", ":2: ", "basic_auth_users: alice: not a bcrypt hash"},
        {"basic_auth_users:\n  alice: $2y$10$short\n", ":2: ", "basic_auth_users: alice: not a bcrypt hash"},
        {"basic_auth_users:\n  'a:b': " + std::string(kHash) + "\n", ":2: ", "basic_auth_users: 'a:b' cannot be"},
        {"basic_auth_users:\n  al: " + std::string(kHash) + "\n  al: " + std::string(kHash) + "\n",
         ":3: ", "'al' is given twice"},
        {"basic_auth_users:\n  a: &h " + std::string(kHash) + "\n  b: *h\n", ":3: ", "aliases are not read"},
        {"tls_server_config:\n  cert_file: 'open\n", ":3: ", ""},  // libyaml's own words
        {"- a list\n", ":1: ", "the file: keys and values are needed"},
        {"a: 1\n---\nb: 2\n", ":1: ", "unknown key 'a'"},
        {"{}\n---\n{}\n", ":2: ", "one document only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        static WebConfig config;
        std::string why;
        EXPECT_EQ(0, Read(c.text, &config, &why));
        std::string head = folder + "/web.yml" + c.where;
        EXPECT_EQ(0u, why.find(head)) << why;
        EXPECT_NE(std::string::npos, why.find(c.reason, head.size())) << why;
    }
    static WebConfig config;
    char why[kWebConfigErrorSize];
    EXPECT_EQ(0, ReadWebConfig((folder + "/none.yml").c_str(), &config, why, sizeof why));
    EXPECT_EQ(folder + "/none.yml: No such file or directory", std::string(why));
}

TEST(BasicAuth, TakesTheUsersPasswordAndNothingElse) {
    crypt_data work = {};
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    ASSERT_NE(nullptr, crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof salt));
    const char* made = crypt_r("right horse", salt, &work);
    ASSERT_NE(nullptr, made);
    static WebConfig config;
    config.userCount = 1;
    snprintf(config.users[0].name, sizeof config.users[0].name, "alice");
    snprintf(config.users[0].hash, sizeof config.users[0].hash, "%s", made);
    const struct {
        const char* user;
        const char* password;
        int good;
    } cases[] = {
        {"alice", "right horse", 1}, {"alice", "right hors", 0},  {"alice", "right horsee", 0}, {"alice", "", 0},
        {"alice", nullptr, 0},       {"Alice", "right horse", 0}, {"bob", "right horse", 0},    {nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user != nullptr ? c.user : "-") + "/" + (c.password != nullptr ? c.password : "-"));
        char hash[kBcryptHashSize];
        FindUserHash(config, c.user, hash, sizeof hash);
        EXPECT_EQ(c.good, CheckPassword(hash, c.password));
    }
}

}  // namespace
