// A mixed corpus of event lines as a server sends them (CR kept, LF removed):
// user lines with flags, joins and leaves, talk with quoted text, text-only
// ids and over-long names, in a fixed pseudo-random order.
#ifndef BENCH_EVENT_LINE_CORPUS_H
#define BENCH_EVENT_LINE_CORPUS_H

#include <string>
#include <vector>

std::vector<std::string> MakeEventLineCorpus(int lineCount);

#endif
