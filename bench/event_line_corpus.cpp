/*
 * Builds repeatable test lines by drawing a name, flags, a talk text and a line shape from one
 * pseudo-random state. MakeEventLineCorpus owns that state and passes it through MakeLine, so each
 * line depends on the draws made before it. Adding, removing or reordering a draw therefore
 * changes the lines that follow.
 */
#include "bench/event_line_corpus.h"

#include <stdint.h>
#include <stdio.h>

namespace {

const char* const kNames[] = {
    "amber", "Birch_Tree", "cobalt42",  "[dune]", "ember.glow", "Fjord",    "granite-7", "harbor",
    "Iris",  "juniper_",   "kestrel99", "Lumen",  "moss",       "nightjar", "Oak.Leaf",  "pebble",
};
const int kNameCount = sizeof kNames / sizeof kNames[0];

// The spellings vary on purpose for a hexadecimal reader: %x takes 0x10 as 16, and +12 as 18, the
// same value as 0012.
const char* const kFlags[] = {"0000", "0010", "0002", "0012", "0006", "0x10", "+12", "0001"};
const int kFlagCount = sizeof kFlags / sizeof kFlags[0];

const char* const kTalk[] = {
    "hello there",
    "anyone up for a match later tonight? bring \"the usual\" crew",
    "brb",
    "the map rotation changed again, check the notice board before you queue",
};
const int kTalkCount = sizeof kTalk / sizeof kTalk[0];

// Deterministic, so every run reads the same lines.
uint32_t NextRandom(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    // Both constants are odd, so the lowest state bit merely alternates. Dropping the low 8 bits
    // keeps that short pattern out of the small remainders taken by the callers.
    return *state >> 8;
}

// The prefix has 10 characters and 190 letters follow, running on from the seed and wrapping after
// z. The seed is a copy, so counting it up leaves the generator's state alone.
std::string LongName(uint32_t seed) {
    std::string name = "long_name_";
    while (name.size() < 200) name += static_cast<char>('a' + seed++ % 26);
    return name;
}

// Name, flags, talk and shape are drawn for each line even when the shape leaves some unused. The
// shape is one of 12 values: three give a plain user line, for example, and 11 falls to the
// default, which makes one further draw for the long name.
std::string MakeLine(uint32_t* state) {
    char line[1024];
    const char* name = kNames[NextRandom(state) % kNameCount];
    const char* flags = kFlags[NextRandom(state) % kFlagCount];
    const char* talk = kTalk[NextRandom(state) % kTalkCount];
    switch (NextRandom(state) % 12) {
        case 0:
        case 1:
        case 2: snprintf(line, sizeof line, "1001 USER %s %s\r", name, flags); break;
        case 3: snprintf(line, sizeof line, "1001 USER %s %s \"client 1.2\"\r", name, flags); break;
        case 4:
        case 5: snprintf(line, sizeof line, "1002 JOIN %s %s\r", name, flags); break;
        case 6: snprintf(line, sizeof line, "1003 LEAVE %s %s\r", name, flags); break;
        case 7:
        case 8: snprintf(line, sizeof line, "1005 TALK %s %s \"%s\"\r", name, flags, talk); break;
        case 9: snprintf(line, sizeof line, "1007 CHANNEL \"%s\"\r", name); break;
        case 10: snprintf(line, sizeof line, "1018 INFO \"%s\"\r", talk); break;
        default: snprintf(line, sizeof line, "1001 USER %s %s\r", LongName(NextRandom(state)).c_str(), flags); break;
    }
    return line;
}

}  // namespace

// The start value is fixed, so a shorter corpus is the beginning of a longer one. lineCount must
// not be negative: the cast would turn it into a size that reserve rejects.
std::vector<std::string> MakeEventLineCorpus(int lineCount) {
    std::vector<std::string> corpus;
    corpus.reserve(static_cast<size_t>(lineCount));
    uint32_t state = 12345u;
    for (int i = 0; i < lineCount; ++i) corpus.push_back(MakeLine(&state));
    return corpus;
}
