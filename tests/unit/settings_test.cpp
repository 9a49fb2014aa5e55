// The settings from the environment, and the channel word.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "cli/read_word.h"
#include "cli/run_settings.h"

namespace {

TEST(ReadServerList, AcceptsOneToSixtyFourAddressesAndNames) {
    std::string sixtyFour;
    for (int i = 0; i < 64; ++i) sixtyFour += "10.0.0." + std::to_string(i) + (i % 2 ? "," : "\n");
    const std::string longestName = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') +
                                    "." + std::string(61, 'd');  // 253 bytes
    const struct {
        std::string text;
        int count;
        const char* lastHost;
        uint16_t lastPort;
    } cases[] = {
        {"127.0.0.1", 1, "127.0.0.1", 6112},
        {"127.0.0.1,127.0.0.2", 2, "127.0.0.2", 6112},
        {" 10.0.0.1 ,\t255.255.255.255 , ", 2, "255.255.255.255", 6112},
        {"1.1.1.1\n2.2.2.2\r\n3.3.3.3", 3, "3.3.3.3", 6112},  // a file's lines, as they are
        {"localhost", 1, "localhost", 6112},
        {"chat-1.example.net:7000 10.0.0.5:1", 2, "10.0.0.5", 1},
        {"x:65535", 1, "x", 65535},
        {"0x1.example", 1, "0x1.example", 6112},
        {"0xg", 1, "0xg", 6112},  // no number the address converter reads
        {"0x", 1, "0x", 6112},
        {"1e5.net", 1, "1e5.net", 6112},
        {longestName + ":6113", 1, longestName.c_str(), 6113},
        {sixtyFour, 64, "10.0.0.63", 6112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RunSettings settings = {};
        char why[kSettingErrorSize] = "";
        ASSERT_EQ(1, ReadServerList(c.text.c_str(), &settings.servers, why, sizeof why)) << why;
        EXPECT_EQ(c.count, settings.servers.count);
        EXPECT_STREQ(c.lastHost, settings.servers.entries[c.count - 1].host);
        EXPECT_EQ(c.lastPort, settings.servers.entries[c.count - 1].port);
    }
    // Messages name an entry as it was written, port and all.
    RunSettings settings = {};
    char why[kSettingErrorSize] = "";
    ASSERT_EQ(1, ReadServerList("localhost:7001", &settings.servers, why, sizeof why));
    EXPECT_STREQ("localhost:7001", settings.servers.entries[0].text);
}

TEST(ReadServerList, RefusesWhatIsNotAServerListAndSaysWhich) {
    std::string oneTooMany;
    for (int i = 0; i <= kServerCountMax; ++i) oneTooMany += "h" + std::to_string(i) + " ";
    const std::string refused[] = {
        "127.0.0",             // digits and dots are an address, never a name: three parts
        "127.0.0.1.5",         // five parts
        "127.0.0.256",         // out of range
        "127.0.0.010",         // leading zero would be read as octal
        "127.0.0.1;rm",        // unknown separator
        "127..0.1",            // empty part
        "a_b",                 // a byte outside letters, digits, hyphens and dots
        "host-",               // a label ending in a hyphen
        "-host",               // a label beginning with one
        "a..b",                // an empty label
        "host.",               // a trailing dot
        "x:0",                 // port out of range
        "x:65536",             // port out of range
        "x:07",                // a leading zero in the port
        "x:",                  // no port after the colon
        ":6112",               // no host
        "a:1:2",               // two colons
        std::string(64, 'l'),  // a label of 64 bytes
        std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(62, 'd'),
        oneTooMany,
        " , ",  // separators only
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        RunSettings settings = {};
        settings.servers.count = 3;
        char why[kSettingErrorSize] = "";
        EXPECT_EQ(0, ReadServerList(text.c_str(), &settings.servers, why, sizeof why));
        EXPECT_NE('\0', why[0]);
        EXPECT_EQ(3, settings.servers.count);  // the list is left as it was
    }
    // What is wrong, said as such: the host, and names the resolver reads as numbers.
    const struct {
        const char* text;
        const char* why;
    } said[] = {
        {":6112", "no host before the port"},
    };
    for (const auto& c : said) {
        RunSettings settings = {};
        char why[kSettingErrorSize] = "";
        EXPECT_EQ(0, ReadServerList(c.text, &settings.servers, why, sizeof why)) << c.text;
        EXPECT_NE(nullptr, strstr(why, c.why)) << c.text << ": " << why;
    }
    for (const char* number : {"0x7f.1", "0x7f000001", "0X7F.0.0.1", "1.0x1", "0x7f.0.1", "127.1.0x0001", "0x7f.1:6112",
                               "0xffffffff", "0x1.0x2.0x3.0x4"}) {
        RunSettings settings = {};
        char why[kSettingErrorSize] = "";
        EXPECT_EQ(0, ReadServerList(number, &settings.servers, why, sizeof why)) << number;
        EXPECT_NE(nullptr, strstr(why, "four decimal numbers")) << number << ": " << why;
    }
    // Out of the converter's range: then it is a name like any other.
    for (const char* name : {"0x100000000", "0x100.1", "1.2.3.0x100", "0x1.2.3.4.5"}) {
        RunSettings settings = {};
        char why[kSettingErrorSize] = "";
        EXPECT_EQ(1, ReadServerList(name, &settings.servers, why, sizeof why)) << name << ": " << why;
    }
    RunSettings settings = {};
    char why[kSettingErrorSize] = "";
    ASSERT_EQ(0, ReadServerList("ok.example, bad\x1b[2J_name", &settings.servers, why, sizeof why));
    EXPECT_STREQ("entry 2, \"bad\\x1b[2J_name\": a host name holds only letters, digits, hyphens and dots", why);
}

TEST(ReadServerEntry, RefusesEachMalformedIpv6FormAndSaysWhy) {
    const struct {
        const char* text;
        const char* why;
    } said[] = {
        {"x:1:2", "not an IPv6 address"},  // two colons: never HOST:PORT
        {"1:2:3:4", "not an IPv6 address"},
        {"::g", "not an IPv6 address"},
        {"1::2::3", "not an IPv6 address"},
        {"[::1", "needs its ']'"},
        {"[]:6112", "no address between the brackets"},
        {"[::1]6112", "after ']'"},
        {"[::1]:", "after ']'"},
        {"[::1]:0", "after ']'"},
        {"[::1]:65536", "after ']'"},
        {"[::1]:06112", "after ']'"},
        {"[127.0.0.1]", "not an IPv6 address"},
        {"fe80::1%eth0", "zone index"},
        {"[fe80::1%25eth0]:6112", "zone index"},
    };
    for (const auto& c : said) {
        SCOPED_TRACE(c.text);
        ServerEntry entry = {};
        char why[kSettingErrorSize] = "";
        EXPECT_EQ(0, ReadServerEntry(c.text, strlen(c.text), &entry, why, sizeof why));
        // A build without IPv6 says so, whatever else is wrong.
        EXPECT_NE(nullptr, strstr(why, NetHasIpv6() ? c.why : "this build supports IPv4 only")) << why;
    }
}

TEST(ReadServerEntry, TakesEveryIpv6FormAsAnAddressAndKeepsTheTextAsWritten) {
    if (!NetHasIpv6()) GTEST_SKIP() << "this build supports IPv4 only";
    const struct {
        const char* text;
        const char* host;
        uint16_t port;
        uint8_t last;  // the address's last byte, enough to tell the rows apart
    } forms[] = {
        {"[::1]:7000", "::1", 7000, 1},
        {"[::1]", "::1", kDefaultPort, 1},
        {"::1", "::1", kDefaultPort, 1},  // bare: the last group is no port
        {"2001:DB8::1:2", "2001:DB8::1:2", kDefaultPort, 2},
        {"[2001:db8:0:0:0:0:0:3]:1", "2001:db8:0:0:0:0:0:3", 1, 3},
        {"[::ffff:192.0.2.4]:65535", "::ffff:192.0.2.4", 65535, 4},
        {"::", "::", kDefaultPort, 0},
    };
    for (const auto& c : forms) {
        SCOPED_TRACE(c.text);
        ServerEntry entry = {};
        char why[kSettingErrorSize] = "";
        ASSERT_EQ(1, ReadServerEntry(c.text, strlen(c.text), &entry, why, sizeof why)) << why;
        EXPECT_STREQ(c.text, entry.text);
        EXPECT_STREQ(c.host, entry.host);
        EXPECT_EQ(c.port, entry.port);
        EXPECT_EQ(6, entry.address.family);
        EXPECT_EQ(c.last, entry.address.bytes[15]);
    }
    ServerEntry name = {};
    ServerEntry dotted = {};
    char why[kSettingErrorSize] = "";
    ASSERT_EQ(1, ReadServerEntry("chat.example:7", 14, &name, why, sizeof why));
    ASSERT_EQ(1, ReadServerEntry("192.0.2.4:7", 11, &dotted, why, sizeof why));
    EXPECT_EQ(0, name.address.family);
    EXPECT_EQ(4, dotted.address.family);
    EXPECT_EQ(4, dotted.address.bytes[3]);
}

TEST(SameServer, ComparesAddressesAsAddressesAndMappedOnesAsTheirIpv4) {
    if (!NetHasIpv6()) GTEST_SKIP() << "this build supports IPv4 only";
    const struct {
        const char* a;
        const char* b;
        int same;
    } pairs[] = {
        {"[::1]", "[0:0::1]", 1},
        {"[::1]:6112", "::1", 1},  // the default port written out
        {"[::1]:6112", "[::1]:6113", 0},
        {"2001:db8::a", "2001:DB8:0::A", 1},
        {"[::ffff:127.0.0.1]", "127.0.0.1", 1},
        {"[::ffff:127.0.0.2]", "127.0.0.1", 0},
        {"[::127.0.0.1]", "127.0.0.1", 0},  // compatible, not mapped: another address
        {"localhost", "LOCALHOST:6112", 1},
        {"localhost", "[::1]", 0},
    };
    for (const auto& c : pairs) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        ServerEntry a = {};
        ServerEntry b = {};
        char why[kSettingErrorSize] = "";
        ASSERT_EQ(1, ReadServerEntry(c.a, strlen(c.a), &a, why, sizeof why)) << why;
        ASSERT_EQ(1, ReadServerEntry(c.b, strlen(c.b), &b, why, sizeof why)) << why;
        EXPECT_EQ(c.same, SameServer(a, b));
        EXPECT_EQ(c.same, SameServer(b, a));
    }
}

TEST(CheckServersFamily, RefusesAnAddressOfTheOtherFamilyAndNamesIt) {
    if (!NetHasIpv6()) GTEST_SKIP() << "this build supports IPv4 only";
    const struct {
        const char* list;
        int family;
        const char* refused;  // nullptr: taken
    } cases[] = {
        {"127.0.0.1,[::1],localhost", 0, nullptr},
        {"127.0.0.1,localhost", 4, nullptr},
        {"localhost,[::1]:7", 6, nullptr},
        {"localhost,[::1]:7", 4, "\"[::1]:7\": an IPv6 address"},
        {"[::1],127.0.0.2", 6, "\"127.0.0.2\": an IPv4 address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        RunSettings settings = {};
        char why[kSettingErrorSize] = "";
        ASSERT_EQ(1, ReadServerList(c.list, &settings.servers, why, sizeof why)) << why;
        settings.family = c.family;
        EXPECT_EQ(c.refused == nullptr, CheckServersFamily(settings, why, sizeof why));
        if (c.refused != nullptr) EXPECT_NE(nullptr, strstr(why, c.refused)) << why;
    }
}

TEST(ReadTimeout, TakesSecondsFromOneTenthToADay) {
    const struct {
        const char* text;
        unsigned ms;  // 0: refused
    } cases[] = {
        {"0.1", 100},
        {"2.5", 2500},
        {"1", 1000},
        {"86400", 86400000},
        {"86400.0", 86400000},
        {"0.05", 0},
        {"0.09", 0},
        {"86400.5", 0},
        {"86400.0001", 0},  // finer than a millisecond: not cut to fit
        {"0.1234", 0},
        {"1.000", 1000},
        {"2.125", 2125},
        {"86401", 0},
        {"abc", 0},
        {"1e3", 0},
        {".5", 0},
        {"5.", 0},
        {"-1", 0},
        {"+1", 0},
        {"1.2.3", 0},
        {"1 ", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RunSettings settings = {};
        char why[kSettingErrorSize] = "";
        EXPECT_EQ(c.ms != 0, ReadTimeout(c.text, &settings, why, sizeof why));
        EXPECT_EQ(c.ms, settings.timeoutMs);
    }
}

TEST(ReadAccountParallelAndChannel, RefuseWhatCouldNotBeSentAsIs) {
    char why[kSettingErrorSize] = "";
    RunSettings settings = {};
    EXPECT_EQ(1, ReadAccount(std::string(127, 'a').c_str(), &settings, why, sizeof why));
    EXPECT_EQ(0, ReadAccount(std::string(128, 'a').c_str(), &settings, why, sizeof why));
    EXPECT_EQ(0, ReadAccount("two words", &settings, why, sizeof why));
    EXPECT_EQ(0, ReadAccount("tab\tname", &settings, why, sizeof why));
    EXPECT_EQ(0, ReadAccount("del\x7f", &settings, why, sizeof why));
    const std::string most = std::to_string(kServerCountMax);
    const std::string oneMore = std::to_string(kServerCountMax + 1);
    for (const char* count : {"0", oneMore.c_str(), "x", "3x", "-1"}) {
        EXPECT_EQ(0, ReadParallel(count, &settings, why, sizeof why)) << count;
    }
    EXPECT_EQ(1, ReadParallel(most.c_str(), &settings, why, sizeof why));
    EXPECT_EQ(kServerCountMax, settings.parallel);
    EXPECT_EQ(1, CheckChannel("my channel", why, sizeof why));
    EXPECT_EQ(1, CheckChannel(std::string(99, 'c').c_str(), why, sizeof why));
    for (const std::string& bad : {std::string(), std::string(100, 'c'), std::string("a\rb"), std::string("a\nb"),
                                   std::string("\x01"), std::string("\x7f")}) {
        EXPECT_EQ(0, CheckChannel(bad.c_str(), why, sizeof why)) << bad;
    }
}

TEST(ReadPassword, RefusesLineBreaksAndOverLongTextWithoutShowingIt) {
    RunSettings settings = {};
    char why[kSettingErrorSize] = "";
    EXPECT_EQ(1, ReadPassword("s3cret", &settings, why, sizeof why));
    EXPECT_STREQ("s3cret", settings.logon.password);
    EXPECT_EQ(1, ReadPassword(std::string(127, 'p').c_str(), &settings, why, sizeof why));
    EXPECT_EQ(0, ReadPassword(std::string(128, 'q').c_str(), &settings, why, sizeof why));
    EXPECT_EQ(0, ReadPassword("pass\r\nword", &settings, why, sizeof why));
    EXPECT_EQ(std::string::npos, std::string(why).find("pass"));
    EXPECT_EQ(std::string(127, 'p'), settings.logon.password);
}

// Account and password go out in one logon line: each may pass on its own
// and the two still not fit. The message names both and never the password.
TEST(CheckLogonFits, RefusesAnAccountAndPasswordThatDoNotFitOneLogon) {
    RunSettings settings = {};
    char why[kSettingErrorSize] = "";
    ASSERT_EQ(1, ReadAccount(std::string(127, 'a').c_str(), &settings, why, sizeof why));
    for (size_t length : {122u, 123u, 127u}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(1, ReadPassword(std::string(length, 'p').c_str(), &settings, why, sizeof why));
        for (const char* origin : {"--account", "OPSCAN_ACCOUNT"}) {
            int fits = CheckLogonFits(settings, origin, why, sizeof why);
            EXPECT_EQ(length <= 122 ? 1 : 0, fits) << why;
            if (fits) continue;
            EXPECT_EQ(std::string(origin) +
                          " and OPSCAN_PASSWORD together do not fit the logon line: with this account, the password "
                          "may hold at most 122 bytes",
                      why);
            EXPECT_EQ(nullptr, strstr(why, "ppp"));
        }
    }
}

// The word read from `input`, and what input is left after it.
std::pair<std::string, std::string> ReadWordFrom(const std::string& input, size_t size = 100) {
    FILE* file = tmpfile();
    fwrite(input.data(), 1, input.size(), file);
    rewind(file);
    char word[100];
    ReadWord(file, word, size);
    std::string rest;
    for (int c; (c = getc(file)) != EOF;) rest += static_cast<char>(c);
    fclose(file);
    return {word, rest};
}

TEST(ReadWord, TakesTheFirstWordAfterAnyBlanks) {
    EXPECT_EQ(std::make_pair(std::string("lobby"), std::string("\n")), ReadWordFrom("lobby\n"));
    EXPECT_EQ(std::make_pair(std::string("lobby"), std::string(" other\n")), ReadWordFrom("  \t lobby other\n"));
    EXPECT_EQ(std::make_pair(std::string("late"), std::string("\n")), ReadWordFrom("\n\r\n  \nlate\n"));
    EXPECT_EQ(std::make_pair(std::string(""), std::string("")), ReadWordFrom(" \n "));
    EXPECT_EQ(std::make_pair(std::string("last"), std::string("")), ReadWordFrom("last"));
    // Cut to the buffer; the rest of the word is consumed, not left as a word.
    EXPECT_EQ(std::make_pair(std::string(99, 'w'), std::string(" next")),
              ReadWordFrom(std::string(150, 'w') + " next"));
}

TEST(ReadWord, SaysWhenItCutTheWord) {
    for (size_t length : {98u, 99u, 100u}) {
        FILE* file = tmpfile();
        std::string input(length, 'w');
        fwrite(input.data(), 1, input.size(), file);
        rewind(file);
        char word[100];
        int cut = -1;
        ReadWord(file, word, sizeof word, &cut);
        fclose(file);
        EXPECT_EQ(length > 99 ? 1 : 0, cut) << length;
    }
}

}  // namespace
