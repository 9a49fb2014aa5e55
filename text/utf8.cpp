#include "text/utf8.h"

namespace {

struct LeadRule {
    int length;
    unsigned char secondLow, secondHigh;  // ranges that rule out overlongs, surrogates and > U+10FFFF
    unsigned bits;
};

// The rule for a lead byte; length 0 for a byte that starts no character.
LeadRule RuleFor(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF, lead & 0x1Fu};
    if (lead == 0xE0) return {3, 0xA0, 0xBF, lead & 0x0Fu};
    if (lead == 0xED) return {3, 0x80, 0x9F, lead & 0x0Fu};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF, lead & 0x0Fu};
    if (lead == 0xF0) return {4, 0x90, 0xBF, lead & 0x07u};
    if (lead == 0xF4) return {4, 0x80, 0x8F, lead & 0x07u};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF, lead & 0x07u};
    return {0, 0, 0, 0};
}

}  // namespace

int ReadUtf8(const unsigned char* text, unsigned* codePoint) {
    if (text[0] < 0x80) {
        *codePoint = text[0];
        return 1;
    }
    LeadRule rule = RuleFor(text[0]);
    if (rule.length == 0) return -1;
    unsigned value = rule.bits;
    for (int i = 1; i < rule.length; ++i) {
        unsigned char low = i == 1 ? rule.secondLow : 0x80;
        unsigned char high = i == 1 ? rule.secondHigh : 0xBF;
        if (text[i] < low || text[i] > high) return -i;
        value = (value << 6) | (text[i] & 0x3Fu);
    }
    *codePoint = value;
    return rule.length;
}

int IsTerminalControl(unsigned codePoint) {
    if (IsControlCodePoint(codePoint)) return 1;
    if (codePoint >= 0x202A && codePoint <= 0x202E) return 1;  // embeddings and overrides
    return codePoint >= 0x2066 && codePoint <= 0x2069;         // isolates
}

size_t WholeCharactersLength(const char* text, size_t length) {
    // A lead byte within the last three, with fewer continuation bytes after it than it announces.
    for (size_t back = 1; back <= 3 && back <= length; ++back) {
        unsigned char byte = static_cast<unsigned char>(text[length - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        int needed = RuleFor(byte).length;
        return needed > static_cast<int>(back) ? length - back : length;
    }
    return length;
}
