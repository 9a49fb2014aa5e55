// The rows every derivation trusts: getopt's tables, --help and the
// environment would each go wrong on a row that breaks these.
#include <gtest/gtest.h>
#include <string.h>

#include "cli/option_table.h"

// The inner loop compares a row only with the rows before it, which is enough to meet each pair
// once.
TEST(OptionTable, EachRowIsNamedOnceAndCanBeRead) {
    for (int i = 0; i < kOptionRowCount; ++i) {
        const OptionRow& row = kOptionRows[i];
        SCOPED_TRACE(row.longName != nullptr ? row.longName : row.variable);
        EXPECT_NE(row.read, nullptr);
        EXPECT_TRUE(row.longName != nullptr || row.variable != nullptr) << "an option or a setting";
        // A row without a long name is a setting alone, so the option checks below would read a
        // null name.
        if (row.longName == nullptr) {
            EXPECT_EQ(row.shortName, 0) << "a short name needs a long one";
            continue;
        }
        EXPECT_EQ(strncmp(row.longName, "--", 2), 0);
        EXPECT_NE(row.help, nullptr);
        // getopt returns these two characters to report a bad option or a missing argument, so a
        // row using one could not be told from an error.
        EXPECT_TRUE(row.shortName != ':' && row.shortName != '?') << "getopt's own answers";
        for (int j = 0; j < i; ++j) {
            const OptionRow& earlier = kOptionRows[j];
            if (earlier.longName != nullptr) EXPECT_STRNE(earlier.longName, row.longName);
            // Zero stands for no short name, so rows may share it.
            if (row.shortName != 0) EXPECT_NE(earlier.shortName, row.shortName);
            if (row.variable != nullptr && earlier.variable != nullptr) EXPECT_STRNE(earlier.variable, row.variable);
        }
    }
}
