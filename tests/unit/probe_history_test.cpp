// The exporter's recent probes: two rings merged newest first, a failure
// outliving the good probes after it, an id looked up in either ring, and
// a ring that wraps many times over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/probe_history.h"
#include "text/bounded_text.h"
#include "text/fixed_text.h"

namespace {

enum { kPageSize = 64 * 1024 };

// The ids of the page's rows, in order.
std::vector<int> RowIds(ProbeHistory* history) {
    FixedText<kPageSize> page;
    history->WriteRows(&page);
    std::string text(page.Text(), page.Length());
    std::vector<int> ids;
    for (size_t at = 0; (at = text.find("/logs?id=", at)) != std::string::npos; at += 9) {
        ids.push_back(std::stoi(text.substr(at + 9)));
    }
    return ids;
}

// Keeps one probe of `target`, an operator or not.
void Keep(ProbeHistory* history, const char* target, int good) {
    static ProbeQuery query;
    static VisitRecord record;
    static Transcript transcript;
    CopyText(query.target.text, sizeof query.target.text, target);
    query.channel = "lobby";
    record.result = good ? kResultOperator : kResultUnreachable;
    transcript.Begin("");
    transcript.Step(target);
    transcript.Settle(record.result, "why");
    history->Keep(query, record, transcript, 1000);
}

std::string Log(ProbeHistory* history, int id) {
    FixedText<kPageSize> text;
    if (!history->WriteTranscript(static_cast<uint64_t>(id), &text)) return "gone";
    return std::string(text.Text(), text.Length());
}

TEST(ProbeHistory, FailuresOutliveTheGoodProbesAfterThemAndShowOnce) {
    static ProbeHistory history;
    ASSERT_EQ(history.Start(3), 1);
    Keep(&history, "a", 0);  // 1: failed
    Keep(&history, "b", 1);
    Keep(&history, "c", 0);  // 3: failed, in both rings while the first ring keeps it
    EXPECT_EQ(RowIds(&history), (std::vector<int>{3, 2, 1}));
    for (int n = 0; n < 3; ++n) Keep(&history, "good", 1);  // 4 to 6 push 1 to 3 out of the first ring
    EXPECT_EQ(RowIds(&history), (std::vector<int>{6, 5, 4, 3, 1}));
    EXPECT_NE(Log(&history, 1).find("trace of a, channel lobby\n"), std::string::npos);
    EXPECT_EQ(Log(&history, 2), "gone");  // a good probe the first ring no longer keeps
    EXPECT_EQ(Log(&history, 7), "gone");
    EXPECT_EQ(Log(&history, 0), "gone");
}

TEST(ProbeHistory, ARingThatWrapsKeepsTheLatestOnly) {
    static ProbeHistory history;
    ASSERT_EQ(history.Start(4), 1);
    for (int n = 1; n <= 1000; ++n) Keep(&history, n % 10 == 0 ? "bad" : "good", n % 10 != 0);
    EXPECT_EQ(RowIds(&history), (std::vector<int>{1000, 999, 998, 997, 990, 980, 970}));
    EXPECT_NE(Log(&history, 970).find("trace of bad"), std::string::npos);
    EXPECT_EQ(Log(&history, 960), "gone");
}

TEST(ProbeHistory, NamesAreHtmlText) {
    static ProbeHistory history;
    ASSERT_EQ(history.Start(1), 1);
    Keep(&history, "<b>&\"'", 1);
    FixedText<kPageSize> page;
    history.WriteRows(&page);
    std::string text(page.Text(), page.Length());
    EXPECT_NE(text.find("<td>&lt;b&gt;&amp;&quot;&#39;</td>"), std::string::npos) << text;
    EXPECT_NE(Log(&history, 1).find("trace of &lt;b&gt;&amp;&quot;&#39;, channel lobby"), std::string::npos);
}

}  // namespace
