// The settings from the environment, and the channel word.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "scan/read_word.h"
#include "scan/scan_settings.h"

namespace {

TEST(ReadServerList, AcceptsOneToNineDottedAddresses) {
    const struct {
        const char* text;
        int count;
        const char* last;
    } cases[] = {
        {"127.0.0.1", 1, "127.0.0.1"},
        {"127.0.0.1,127.0.0.2", 2, "127.0.0.2"},
        {" 10.0.0.1 ,\t255.255.255.255 , ", 2, "255.255.255.255"},
        {"1.1.1.1 2.2.2.2 3.3.3.3 4.4.4.4 5.5.5.5 6.6.6.6 7.7.7.7 8.8.8.8 0.0.0.0", 9, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScanSettings settings = {};
        char why[kSettingErrorSize] = "";
        ASSERT_EQ(1, ReadServerList(c.text, &settings, why, sizeof why)) << why;
        EXPECT_EQ(c.count, settings.serverCount);
        EXPECT_STREQ(c.last, settings.servers[c.count - 1]);
    }
}

TEST(ReadServerList, RefusesWhatIsNotAnAddressList) {
    const char* const refused[] = {
        "localhost",     // names are not looked up from settings
        "127.0.0",       // three parts
        "127.0.0.1.5",   // five parts
        "127.0.0.256",   // out of range
        "127.0.0.010",   // leading zero would be read as octal
        "127.0.0.1;rm",  // unknown separator
        "127..0.1",      // empty part
        "1.1.1.1 2.2.2.2 3.3.3.3 4.4.4.4 5.5.5.5 6.6.6.6 7.7.7.7 8.8.8.8 9.9.9.9 10.10.10.10",
        " , ",  // separators only
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        ScanSettings settings = {};
        settings.serverCount = 3;
        char why[kSettingErrorSize] = "";
        EXPECT_EQ(0, ReadServerList(text, &settings, why, sizeof why));
        EXPECT_NE('\0', why[0]);
        EXPECT_EQ(3, settings.serverCount);  // the list is left as it was
    }
}

TEST(ReadPassword, RefusesLineBreaksAndOverLongTextWithoutShowingIt) {
    ScanSettings settings = {};
    char why[kSettingErrorSize] = "";
    EXPECT_EQ(1, ReadPassword("s3cret", &settings, why, sizeof why));
    EXPECT_STREQ("s3cret", settings.password);
    EXPECT_EQ(1, ReadPassword(std::string(127, 'p').c_str(), &settings, why, sizeof why));
    EXPECT_EQ(0, ReadPassword(std::string(128, 'q').c_str(), &settings, why, sizeof why));
    EXPECT_EQ(0, ReadPassword("pass\r\nword", &settings, why, sizeof why));
    EXPECT_EQ(std::string::npos, std::string(why).find("pass"));
    EXPECT_EQ(std::string(127, 'p'), settings.password);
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

}  // namespace
