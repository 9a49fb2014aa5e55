// The exporter's rules that need no HTTP: the probe's query, which targets
// it may visit, its time limit, answers written at once, --listen, the web
// configuration and basic auth.
#include <arpa/inet.h>
#include <crypt.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/exporter_options.h"
#include "cli/run_settings.h"
#include "platform/net.h"
#include "report/prometheus_metrics.h"
#include "serve/basic_auth.h"
#include "serve/check_gate.h"
#include "serve/probe_query.h"
#include "serve/web_config.h"
#include "tests/support/string_output.h"
#include "visit/server_entry.h"
#include "visit/server_list.h"

namespace {

using Query = std::vector<std::pair<const char*, const char*>>;

// Feeds the pairs to a ProbeQueryReader in the order given and returns what Finish returns, with
// the reason copied to `why` in either case. Order counts: a query with two faults is refused for
// the one that comes first. Lengths come from strlen, so a NUL inside a name or value cannot be
// tried through this helper.
int ReadQuery(const Query& query, const char* defaultChannel, ProbeQuery* read, std::string* why) {
    ProbeQueryReader reader(read);
    for (const auto& parameter : query) {
        // A null value stands for a parameter that came without one. It is passed on as null with
        // length 0, since strlen may not be called on null.
        const char* value = parameter.second;
        reader.Take(parameter.first, value, value != nullptr ? strlen(value) : 0);
    }
    // Empty from the start, so `why` gets a terminated string even when Finish has nothing to say.
    char reason[kProbeReasonSize] = "";
    int good = reader.Finish(defaultChannel, reason, sizeof reason);
    *why = reason;
    return good;
}

// The default channel counts only where the query names none: with "lobby" as the default, a query
// without a channel reads as "lobby", while channel=help reads as "help". A target without a port
// gets 6112, and the parameters may come in either order.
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
        // A refused query leaves nothing worth comparing in `read`, so this is an ASSERT: it ends
        // the test, with the reason printed, before the fields are looked at.
        ASSERT_EQ(1, ReadQuery(c.query, c.defaultChannel, &read, &why)) << why;
        EXPECT_STREQ(c.host, read.target.host);
        EXPECT_EQ(c.port, read.target.port);
        EXPECT_STREQ(c.channel, read.channel);
        EXPECT_EQ(c.wholeList, read.wholeList);
        EXPECT_EQ(c.debug, read.debug);
    }
}

// Each reason is the beginning of the expected message, not the whole of it. Where the rest of the
// wording belongs to another reader, as for a bad address, the row gives only "target: " and so
// pins which parameter is blamed.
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
        {{{"target", "[::1"}}, "lobby", "target: an IPv6 address in brackets needs its ']'"},
        {{{"target", "[fe80::1%eth0]:6112"}}, "lobby", "target: a zone index"},
        {{{"target", "127.0.0.1"}, {"channel", "lo\r\nbby"}}, nullptr, "channel: "},  // a second line on the wire
        {{{"target", "127.0.0.1"}, {"channel", "lo\xc2\x85y"}},
         nullptr,
         "channel: "},  // C1, as the label would not show
        {{{"target", "127.0.0.1"}, {"channel", "lo\xffy"}}, nullptr, "channel: not valid UTF-8"},
        {{{"target", "127.0.0.1"}, {"channel", "lo\xc3"}}, nullptr, "channel: not valid UTF-8"},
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
        // Position 0 means that the message starts with the reason. A reason found later in the
        // text, or not at all (npos), fails alike.
        EXPECT_EQ(0u, why.find(c.reason)) << why;
        // The reason has to stay on one line even when the value holds a line break, as the
        // channel "lo\r\nbby" does.
        EXPECT_EQ(std::string::npos, why.find('\n'));
    }
}

TEST(ProbeQuery, RefusesANulWhereverItStandsRatherThanCutThere) {
    const struct {
        std::string key, value;
        const char* reason;
    } cases[] = {
        {"target", std::string("127.0.0.1\0evil", 14), "target: holds a NUL byte"},
        {"channel", std::string("lob\0by", 6), "channel: holds a NUL byte"},
        {std::string("all\0x", 5), "1", "a parameter's name holds a NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ProbeQuery read;
        ProbeQueryReader reader(&read);
        if (c.key != "target") reader.Take("target", "127.0.0.1", 9);
        // The form of Take that is told the name's length too, which a name with a NUL in it
        // needs.
        reader.Take(c.key.data(), c.key.size(), c.value.data(), c.value.size());
        char why[kProbeReasonSize] = "";
        EXPECT_EQ(0, reader.Finish("lobby", why, sizeof why));
        EXPECT_STREQ(c.reason, why);
    }
}

TEST(ProbeTarget, IsOneOfTheListReadAsEntries) {
    RunSettings settings = {};
    char why[kSettingErrorSize];
    ASSERT_EQ(1, ReadServerList("127.0.0.1 Chat.Example:7000 10.0.0.9:6112", &settings.servers, why, sizeof why));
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
        // Has to succeed for the unlisted targets as well: they are well-formed entries that are
        // just not in the list, and a parse failure would say nothing about ListsServer.
        ASSERT_EQ(1, ReadServerEntry(c.target, strlen(c.target), &target, why, sizeof why)) << why;
        EXPECT_EQ(c.listed, ListsServer(settings.servers, target));
    }
}

// The limit is the header's time less the offset, but at least half of the header's time, then cut
// to 120000 ms and to the max time if one is set (0 means none). So "15" with offset 500 gives
// 14500, cut to 5000 by the max time, and "4" with offset 3000 would leave 1000 and gets 2000
// instead. Without a header, 10000 is taken with no offset subtracted, and the max time still cuts
// it to 3000.
TEST(ProbeLimit, IsTheScrapesLessTheOffsetCappedByTheMaxTime) {
    const struct {
        const char* header;
        unsigned offsetMs, maxTimeMs;
        unsigned limitMs;
    } cases[] = {
        {nullptr, 500, 0, 10000},  // no header: 10 s, whatever the offset
        {"10", 500, 0, 9500},       {"9.5", 500, 0, 9000},
        {"4.123456", 0, 0, 4123},                             // kept to the millisecond
        {"4", 3000, 0, 2000},                                 // an offset that would leave less than half leaves half
        {"2", 500, 0, 1500},        {"15", 500, 5000, 5000},  // -m caps it
        {nullptr, 500, 3000, 3000}, {"3", 500, 5000, 2500},
        {"86400", 500, 0, 120000},                                 // never a slot held for a day: two minutes at most
        {"600", 500, 60000, 60000}, {"600", 500, 300000, 120000},  // -m lowers the cap, never raises it
        {"3", 500, 1000, 1000},  // -m is the operator's own: below what a visit needs, as asked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header != nullptr ? c.header : "(none)");
        unsigned limit = 0;
        char why[kProbeReasonSize] = "";
        ASSERT_EQ(1, ProbeLimitMs(c.header, c.offsetMs, c.maxTimeMs, &limit, why, sizeof why)) << why;
        EXPECT_EQ(c.limitMs, limit);
    }
    // The number needs digits on both sides of a point, and no sign, exponent or trailing space.
    // Zero is refused, and so is more than one day: 86400 is read above, 86401 is not. The last
    // one does not fit in 64 bits, so it must be refused rather than wrap round to a small number.
    for (const char* bad : {"", "x", "-1", "0", "1.", ".5", "1e3", "10 ", "86401", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        // A value that no case yields, to show that a refusal leaves the caller's limit as it was.
        unsigned limit = 7;
        char why[kProbeReasonSize] = "";
        EXPECT_EQ(0, ProbeLimitMs(bad, 500, 0, &limit, why, sizeof why));
        EXPECT_STREQ("X-Prometheus-Scrape-Timeout-Seconds: not a number of seconds", why);
        EXPECT_EQ(7u, limit);
    }
    // A scrape that leaves less than a visit needs is the scrape's fault, not a slot's nor the server's.
    const struct {
        const char* header;
        unsigned offsetMs;
        const char* reason;
    } short_ones[] = {
        {"0.001", 500, "leaves 0.000 s for the probe, less than the 1.5 s a visit needs"},
        {"1", 500, "leaves 0.500 s for the probe, less than the 1.5 s a visit needs"},
        {"1.999", 500, "leaves 1.499 s for the probe, less than the 1.5 s a visit needs"},
    };
    // The boundary is 1500 ms: 1.999 s less 500 ms is 1499 and refused, while "2" with the same
    // offset leaves 1500 and passes above. For "1", 500 ms is what the offset leaves and also the
    // half; for "0.001", half of 1 ms shows as 0.000. The need is held against the scrape's time
    // before the max time cuts it, which is why "3" with a max time of 1000 is still good.
    for (const auto& c : short_ones) {
        SCOPED_TRACE(c.header);
        unsigned limit = 7;
        char why[kProbeReasonSize] = "";
        EXPECT_EQ(0, ProbeLimitMs(c.header, c.offsetMs, 0, &limit, why, sizeof why));
        EXPECT_EQ(std::string("X-Prometheus-Scrape-Timeout-Seconds: ") + c.reason, why);
    }
}

// Each connection's thread writes its answer with buffers of its own, so
// that answers written at once never take a line of one another.
TEST(ProbeAnswer, AnswersWrittenAtOnceAreEachWhole) {
    // Several writers at once, each with its own target, channel and users, so that text which
    // strayed from one answer into another changes it.
    const int kWriters = 4;
    ServerEntry targets[kWriters] = {};
    VisitRecord records[kWriters] = {};
    std::string channels[kWriters];
    std::string alone[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        snprintf(targets[w].text, sizeof targets[w].text, "10.0.0.%d", w + 1);
        // A long run of one letter per writer (a, b, c, d), which makes even a part of another
        // writer's channel stand out.
        channels[w] = "channel-" + std::string(40, static_cast<char>('a' + w));
        records[w].result = kResultOperator;
        records[w].operatorCount = 2;
        snprintf(records[w].operators[0].user, sizeof records[w].operators[0].user, "op%d", w);
        // The byte FF never occurs in valid UTF-8, so the handling of such names runs in the
        // threads too. The hex escape ends at the "s", which is no hex digit; a letter from a to f
        // there would be read as part of it.
        snprintf(records[w].operators[1].user, sizeof records[w].operators[1].user, "\xFFsecond%d", w);
        records[w].connectUs = kNoDuration;
        records[w].answerUs = int64_t{1000} * (w + 1);
        // The report only points at the channel, target and record, so these arrays have to stay
        // unchanged until the threads are joined.
        VisitsReport probe = {channels[w].c_str(), &targets[w], &records[w], 1, 1, 5, 1766390400123, 1000};
        StringOutput out;
        // Written here while no other thread runs; this is the text that the answers written side
        // by side must repeat byte for byte.
        WriteProbeMetrics(probe, 5000, &out);
        alone[w] = out.text;
    }
    // One counter per thread. No two threads touch the same element, and the main thread reads
    // them only after the joins, so no lock is needed.
    int differ[kWriters] = {};
    std::vector<std::thread> writers;
    writers.reserve(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        // `w` is captured by value because the loop moves on while the thread starts; by
        // reference, a thread could work on another's index or on one past the end. The rest is
        // captured by reference and outlives the threads through the joins below.
        writers.emplace_back([&, w] {
            VisitsReport probe = {channels[w].c_str(), &targets[w], &records[w], 1, 1, 5, 1766390400123, 1000};
            // One answer is soon written and might overlap with no other; many rounds make it
            // likely that the threads really write at the same time.
            for (int i = 0; i < 300; ++i) {
                StringOutput out;
                WriteProbeMetrics(probe, 5000, &out);
                // The comparison adds 0 or 1, so the counter ends as the number of spoilt answers
                // out of 300.
                differ[w] += out.text != alone[w];
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(0, differ[w]) << "writer " << w;
}

// The port must be there and lie from 1 to 65535, so ":0" and ":65536" are both refused. An IPv6
// address needs its brackets, since its own colons could not be told from the one before the port.
TEST(ListenAddress, IsAnAddressOfEitherFamilyAndAPortOrThePortAlone) {
    const struct {
        const char* text;
        int good;
        int family;
        const char* address;  // in the address's text form; inet_pton reads it
        unsigned port;
    } cases[] = {
        {"127.0.0.1:9612", 1, 4, "127.0.0.1", 9612},
        {":9612", 1, 6, "::", 9612},  // every interface and both families, as exporters write it
        {"[::]:9612", 1, 6, "::", 9612},
        {"[::1]:9612", 1, 6, "::1", 9612},
        {"[0:0::1]:1", 1, 6, "::1", 1},
        {"0.0.0.0:1", 1, 4, "0.0.0.0", 1},  // IPv4's interfaces alone
        {"127.0.0.1", 0, 0, "", 0},         // the port is needed
        {"[::1]", 0, 0, "", 0},
        {"::1", 0, 0, "", 0},  // bare: no port can follow
        {"127.0.0.1:", 0, 0, "", 0},
        {"[::1]:", 0, 0, "", 0},
        {":", 0, 0, "", 0},
        {":0", 0, 0, "", 0},
        {":65536", 0, 0, "", 0},
        {"localhost:9612", 0, 0, "", 0},  // a name is not an address to listen on
        {"[fe80::1%eth0]:9612", 0, 0, "", 0},
        {"127.0.0.1:96x", 0, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RunOptions options = {};
        char why[kSettingErrorSize] = "";
        ASSERT_EQ(c.good, ReadListenAddress(c.text, &options, why, sizeof why)) << why;
        // For a refused text the return value is the whole check, as its row has no address to
        // compare.
        if (!c.good) continue;
        EXPECT_EQ(1, options.listenGiven);
        // Comparing the binary form makes the spelling irrelevant: "[0:0::1]:1" has to give the
        // same 16 bytes as "::1". An IPv4 address fills only the first 4, so the comparison below
        // stops there.
        uint8_t expected[16] = {};
        ASSERT_EQ(1, inet_pton(c.family == 6 ? AF_INET6 : AF_INET, c.address, expected));
        EXPECT_EQ(c.family, options.listenAddress.family);
        EXPECT_EQ(0, memcmp(expected, options.listenAddress.bytes, c.family == 6 ? 16 : 4));
        EXPECT_EQ(c.port, options.listenPort);
    }
}

// Copies the PEM text, then frees the buffer that GnuTLS allocated for it, so the caller must not
// use `made` afterwards. Both export calls below hand over such a buffer, which belongs to the
// caller and is released with gnutls_free.
std::string TakePem(gnutls_datum_t* made) {
    std::string text(reinterpret_cast<const char*>(made->data), made->size);
    gnutls_free(made->data);
    return text;
}

// A P-256 key as PEM.
std::string MakeKey() {
    gnutls_x509_privkey_t key;
    gnutls_x509_privkey_init(&key);
    // For ECDSA the size argument can name a curve instead of a number of bits; the macro packs
    // the curve into it.
    gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
    gnutls_datum_t made = {};
    gnutls_x509_privkey_export2(key, GNUTLS_X509_FMT_PEM, &made);
    // The exported text is a buffer of its own, so the key can go before TakePem reads it.
    gnutls_x509_privkey_deinit(key);
    return TakePem(&made);
}

// A certificate of keyPem, signed by itself, good until notAfter, as PEM.
std::string MakeCertificate(const std::string& keyPem, time_t notAfter) {
    gnutls_x509_privkey_t key;
    gnutls_x509_privkey_init(&key);
    // The datum has no const form, hence the casts; the import only reads the bytes. The datum
    // points into keyPem and copies nothing.
    gnutls_datum_t keyText = {reinterpret_cast<unsigned char*>(const_cast<char*>(keyPem.data())),
                              static_cast<unsigned>(keyPem.size())};
    gnutls_x509_privkey_import(key, &keyText, GNUTLS_X509_FMT_PEM);
    gnutls_x509_crt_t crt;
    gnutls_x509_crt_init(&crt);
    gnutls_x509_crt_set_version(crt, 3);
    const unsigned char serial[] = {1};
    gnutls_x509_crt_set_serial(crt, serial, sizeof serial);
    gnutls_x509_crt_set_dn(crt, "CN=opscan test", nullptr);
    gnutls_x509_crt_set_key(crt, key);
    // The certificate is good for three days ending at notAfter. With an end one day from now it
    // began two days ago, so it is valid while the tests run; with an end in the past the whole
    // span is past.
    gnutls_x509_crt_set_activation_time(crt, notAfter - time_t{3} * 86400);
    gnutls_x509_crt_set_expiration_time(crt, notAfter);
    // The certificate is passed as its own issuer, which makes it self-signed. Signing comes after
    // the fields are set, because the signature covers them.
    gnutls_x509_crt_sign2(crt, crt, key, GNUTLS_DIG_SHA256, 0);
    gnutls_datum_t made = {};
    gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_PEM, &made);
    gnutls_x509_crt_deinit(crt);
    gnutls_x509_privkey_deinit(key);
    return TakePem(&made);
}

// Files in a folder of the test's own, removed at its end: a key and its
// certificate, another key, and a certificate long expired.
class WebConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array and not a pointer to a literal, because mkdtemp puts the name it chose
        // in place of the X's.
        char pattern[] = "/tmp/web-config-test-XXXXXX";
        // If this fails, SetUp returns at once and googletest skips the test's body but still runs
        // TearDown, which then finds no written files to remove.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        // One key serves cert.pem, ca.pem and expired.pem, so key.pem goes with each of them.
        // other.key is made separately and matches none, which the case of a pair that does not go
        // together relies on.
        std::string key = MakeKey();
        Write("key.pem", key);
        Write("cert.pem", MakeCertificate(key, time(nullptr) + 86400));
        Write("ca.pem", MakeCertificate(key, time(nullptr) + 86400));
        Write("other.key", MakeKey());
        Write("expired.pem", MakeCertificate(key, 1000000000));  // 2001-09-09
    }
    // rmdir removes only an empty folder, so a test has to create its files through Write. web.yml
    // is listed once for each Read; after the first unlink the further ones fail without harm.
    void TearDown() override {
        for (const std::string& name : written) unlink((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }
    // Returns the path even when the file could not be made; the failed EXPECT has marked the test
    // by then. An ASSERT would not compile here, as it returns without a value.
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
    // Puts the text in web.yml, replacing what the read before had there, and reads it back
    // through ReadWebConfig. The messages therefore begin with the path of web.yml, and `why` is
    // set whether or not the read succeeds.
    int Read(const std::string& text, WebConfig* config, std::string* why) {
        std::string path = Write("web.yml", text);
        char reason[kWebConfigErrorSize] = "";
        int read = ReadWebConfig(path.c_str(), config, reason, sizeof reason);
        *why = reason;
        return read;
    }

    // The full path without a slash at its end, as the tests expect it at the head of messages.
    std::string folder;
    // Names within the folder, in the order written and with repeats.
    std::vector<std::string> written;
};

const char kHash[] = "$2y$10$Dn0xj7DwOUQ1nXi4kV2HUe6p/0yVVv5LJL7q4c0tYxH2Ebd3aw5Ey";

TEST_F(WebConfigFiles, ReadsTlsAndUsersWithPathsFromTheFilesFolder) {
    // One object for the whole test, so each later read must also clear what the one before left:
    // the two users and TLS have to be gone after an empty file, and the minimum version back from
    // TLS13 to TLS12.
    static WebConfig config;
    std::string why;
    // cert_file is given relative to the file's folder and key_file as a full path, so both ways
    // of naming a file are read. The users likewise come once plain and once in quotes.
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
    // 28 is the length of the PEM header line with its line break. The config holds the files'
    // contents here, not their paths.
    EXPECT_EQ(0, strncmp(config.cert.text, "-----BEGIN CERTIFICATE-----\n", 28));
    // Searched for rather than compared at the start, because the label may have a word such as EC
    // before PRIVATE KEY.
    EXPECT_NE(nullptr, strstr(config.key.text, "PRIVATE KEY-----\n"));
    EXPECT_EQ(0, strncmp(config.clientCa.text, "-----BEGIN CERTIFICATE-----\n", 28));
    EXPECT_STREQ("", config.notice);
    EXPECT_EQ(kRequireAndVerifyClientCert, config.clientAuth);
    EXPECT_EQ(kTls13, config.minVersion);
    ASSERT_EQ(2, config.userCount);
    // Users keep the order of the file, and the quotes are not part of the name.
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
    // Served, but said once each time it is read.
    ASSERT_EQ(1, Read("tls_server_config:\n  cert_file: expired.pem\n  key_file: key.pem\n", &config, &why)) << why;
    // An expired certificate does not fail the read: the result is still 1, and the notice names
    // the line of cert_file, the file and the end of its validity in UTC.
    EXPECT_EQ(folder + "/web.yml:2: cert_file: " + folder + "/expired.pem expired on 2001-09-09T01:46:40Z",
              config.notice);
}

TEST_F(WebConfigFiles, TakesBcryptOfCost4To17AndMakesTheStandInOfTheUsersCost) {
    static WebConfig config;
    std::string why;
    // The 22 characters of salt and 31 of hash that follow the cost, behind the "$" that parts
    // them from it. The same tail serves three versions and costs.
    const char salted[] = "$abcdefghijklmnopqrstuu4T826PRnz0Hu6YlprUuxkZxOOj5Fw5S";  // after "$2b$NN"
    ASSERT_EQ(1, Read("basic_auth_users:\n  a: $2b$04" + std::string(salted) + "\n  b: $2a$17" + salted +
                          "\n  c: $2y$11" + salted + "\n",
                      &config, &why))
        << why;
    EXPECT_EQ(3, config.userCount);
    EXPECT_EQ(0, strncmp(config.standInHash, "$2b$17$", 7)) << config.standInHash;  // the dearest user's
    EXPECT_EQ(60u, strlen(config.standInHash));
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
        // Hashes that would pin a core for minutes, or never match.
        {"basic_auth_users:\n  a: $2b$31$abcdefghijklmnopqrstuu4T826PRnz0Hu6YlprUuxkZxOOj5Fw5S\n",
         ":2: ", "basic_auth_users: a: not a bcrypt hash ($2a$, $2b$ or $2y$ of cost 04 to 17)"},
        {"basic_auth_users:\n  a: $2b$18$abcdefghijklmnopqrstuu4T826PRnz0Hu6YlprUuxkZxOOj5Fw5S\n",
         ":2: ", "of cost 04"},
        {"basic_auth_users:\n  a: $2b$39$abcdefghijklmnopqrstuu4T826PRnz0Hu6YlprUuxkZxOOj5Fw5S\n",
         ":2: ", "of cost 04"},
        {"basic_auth_users:\n  a: $2b$03$abcdefghijklmnopqrstuu4T826PRnz0Hu6YlprUuxkZxOOj5Fw5S\n",
         ":2: ", "of cost 04"},
        {"basic_auth_users:\n  a: $2b$10$abcdefghijklmnopqrst!u4T826PRnz0Hu6YlprUuxkZxOOj5Fw5S\n",
         ":2: ", "of cost 04"},
        {"basic_auth_users:\n  a: '$2b$10$abcdefghijklmnopqrstuu4T826PRnz0Hu6YlprUuxkZxOOj5Fw$S'\n",
         ":2: ", "of cost 04"},
        // The TLS files are read as TLS will take them, and a pair that does not go together said at once.
        {"tls_server_config:\n  cert_file: cert.pem\n  key_file: other.key\n",
         ":3: ", "does not match the certificate of cert_file"},
        {"tls_server_config:\n  cert_file: key.pem\n  key_file: key.pem\n", ":2: ", "holds no PEM certificate"},
        {"tls_server_config:\n  cert_file: cert.pem\n  key_file: cert.pem\n", ":3: ", "holds no PEM key"},
        {tls + "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: key.pem\n",
         ":5: ", "client_ca_file: "},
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
        // The path and line must stand at the very start of the message, for instance
        // "<folder>/web.yml:4: ".
        std::string head = folder + "/web.yml" + c.where;
        EXPECT_EQ(0u, why.find(head)) << why;
        // The search starts behind the path and line, so they cannot supply the match. An empty
        // reason is found there as long as the message is no shorter than the head, which leaves
        // libyaml's wording open.
        EXPECT_NE(std::string::npos, why.find(c.reason, head.size())) << why;
    }
    static WebConfig config;
    char why[kWebConfigErrorSize];
    // Faults of the file itself come without a line number, as there is no line to point at.
    EXPECT_EQ(0, ReadWebConfig((folder + "/none.yml").c_str(), &config, why, sizeof why));
    EXPECT_EQ(folder + "/none.yml: No such file or directory", std::string(why));
    // On Linux a folder can be opened for reading and fails only when it is read, so it gets a
    // message of its own.
    EXPECT_EQ(0, ReadWebConfig(folder.c_str(), &config, why, sizeof why));
    EXPECT_EQ(folder + ": a folder, not a file", std::string(why));
}

// The password may be empty and may hold colons, but a NUL in either part refuses the whole
// header: cut there, "pw\0x" would pass for "pw".
TEST(BasicAuth, ReadsTheCredentialsWholeOrNotAtAll) {
    const struct {
        std::string header;
        const char *user, *password;  // nullptr: refused
    } cases[] = {
        {"Basic YWxpY2U6cGFzcyB3b3Jk", "alice", "pass word"},   // alice:pass word
        {"basic YWxpY2U6YTpi", "alice", "a:b"},                 // the first colon parts them
        {"Basic Ym9iOg==", "bob", ""},                          // bob:
        {"Basic YWxpY2U6cHcAeA==", nullptr, nullptr},           // alice:pw\0x: never taken as pw
        {"Basic YWwAaWNlOnB3", nullptr, nullptr},               // al\0ice:pw
        {"Basic YWxpY2U=", nullptr, nullptr},                   // no colon
        {"Basic YWxpY2U6cGFzcyB3b3Jk!", nullptr, nullptr},      // not base64
        {"Bearer YWxpY2U6cGFzcyB3b3Jk", nullptr, nullptr},      // another scheme
        {"Basic " + std::string(2000, 'Q'), nullptr, nullptr},  // longer than any user and password
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // Both buffers start with an "x", so the empty password of "bob:" has to be written by the
        // call and cannot be a leftover.
        char user[kWebUserSize] = "x";
        char password[kPasswordGivenSize] = "x";
        int read = ReadBasicCredentials(c.header.data(), c.header.size(), user, sizeof user, password, sizeof password);
        // Compares a bool with the returned int, so the call has to give exactly 1 or 0.
        ASSERT_EQ(c.user != nullptr, read);
        if (!read) continue;
        EXPECT_STREQ(c.user, user);
        EXPECT_STREQ(c.password, password);
    }
}

// The gate has two places, and Enter's argument is how long to wait for one, with 0 for not at
// all. The order of the steps is the test: both places are taken, a third entry fails, and one
// Leave makes room for one more. Had the failed entry kept a place, the last Enter would fail.
TEST(BasicAuth, ChecksRunAFewAtATime) {
    CheckGate gate(2);
    EXPECT_EQ(1, gate.Enter(0));
    EXPECT_EQ(1, gate.Enter(0));
    EXPECT_EQ(0, gate.Enter(50));  // a flood of wrong passwords waits, and gives up
    gate.Leave();
    EXPECT_EQ(1, gate.Enter(0));
}

TEST(BasicAuth, TakesTheUsersPasswordAndNothingElse) {
    // crypt_r needs its work area zeroed before the first use.
    crypt_data work = {};
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // Cost 4 is the lowest bcrypt allows, which keeps the many checks below quick. With no random
    // bytes given, the library draws the salt from the system.
    ASSERT_NE(nullptr, crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof salt));
    // The result points into `work`, so `work` must live, and not be used for another hash, as
    // long as `made` is compared below.
    const char* made = crypt_r("right horse", salt, &work);
    ASSERT_NE(nullptr, made);
    static WebConfig config;
    config.userCount = 1;
    snprintf(config.users[0].name, sizeof config.users[0].name, "alice");
    snprintf(config.users[0].hash, sizeof config.users[0].hash, "%s", made);
    snprintf(config.standInHash, sizeof config.standInHash, "%s", made);  // the stand-in never lets in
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
        int known = FindUserHash(config, c.user, hash, sizeof hash);
        EXPECT_STREQ(made, hash);  // an unknown user costs what a known one does
        // A right password one letter short or long is refused, and so is a null one, even for a
        // known user.
        EXPECT_EQ(c.good, CheckPassword(hash, known, c.password));
    }
}

}  // namespace
