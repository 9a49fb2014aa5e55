// Lines per second: ParseEventLine beside the sscanf baseline on one corpus.
// Both readers must give identical records before either is timed.
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/event_line_corpus.h"
#include "bench/sscanf_event_reader.h"
#include "chat/chat_protocol.h"

namespace {

const int kCorpusLines = 4096;

// The two text fields are compared as C strings, so bytes left behind a terminator do not count as
// a difference.
int SameRecord(const EventLine& a, const EventLine& b) {
    return a.id == b.id && a.flags == b.flags && strcmp(a.userName, b.userName) == 0 && strcmp(a.text, b.text) == 0;
}

struct Corpus {
    std::vector<std::string> lines;
    std::string firstMismatch;  // empty when every record is identical
};

// The corpus is built and checked inside a function-local static, so this happens once, on the
// first call, and both benchmarks share the result. The check stops at the first differing line,
// which leaves later lines unchecked but names one to look at.
const Corpus& CheckedCorpus() {
    static const Corpus corpus = [] {
        Corpus made;
        made.lines = MakeEventLineCorpus(kCorpusLines);
        for (const std::string& line : made.lines) {
            EventLine ours;
            EventLine baseline;
            ParseEventLine(line.c_str(), &ours);
            SscanfReadEventLine(line.c_str(), &baseline);
            if (!SameRecord(ours, baseline)) {
                made.firstMismatch = "records differ for line: " + line;
                break;
            }
        }
        return made;
    }();
    return corpus;
}

// The reader is a template argument, so each benchmark gets its own loop instead of a call through
// a run-time pointer. The corpus is fetched before the timed loop, which keeps building and
// checking it out of the measurement.
template <void (*Read)(const char*, EventLine*)>
void ReadCorpus(benchmark::State& state) {
    const Corpus& corpus = CheckedCorpus();
    if (!corpus.firstMismatch.empty()) {
        state.SkipWithError(corpus.firstMismatch.c_str());
        return;
    }
    EventLine event;
    for (auto _ : state) {
        for (const std::string& line : corpus.lines) {
            Read(line.c_str(), &event);
            // Without this the compiler could drop reads whose record is never used.
            benchmark::DoNotOptimize(event);
        }
        benchmark::ClobberMemory();
    }
    // One iteration reads the whole corpus, so 10 iterations count as 40960 lines.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.lines.size()));
}

void BM_ParseEventLine(benchmark::State& state) { ReadCorpus<ParseEventLine>(state); }
void BM_SscanfBaseline(benchmark::State& state) { ReadCorpus<SscanfReadEventLine>(state); }

BENCHMARK(BM_ParseEventLine);
BENCHMARK(BM_SscanfBaseline);

}  // namespace

BENCHMARK_MAIN();
