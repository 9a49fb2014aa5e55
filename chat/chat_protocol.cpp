#include "chat/chat_protocol.h"

#include <string.h>

namespace {

// One table lookup per byte, and each byte of a line looked at once: lines
// must be read at the rate the socket delivers them.
enum { kBlankBit = 1, kNulBit = 2, kQuoteBit = 4, kNotHex = 0xFF };

struct ByteTables {
    unsigned char kind[256];      // kBlankBit, kNulBit, kQuoteBit or 0
    unsigned char hexValue[256];  // the digit's value, or kNotHex
};

// The C library's white space, without its locale: bytes from 0x80 up never count.
constexpr ByteTables MakeByteTables() {
    ByteTables tables{};
    for (int c = 0; c < 256; ++c) tables.hexValue[c] = kNotHex;
    for (int c = 0; c < 256; ++c) {
        if (IsBlankByte(c)) tables.kind[c] = kBlankBit;
    }
    tables.kind[0] = kNulBit;
    tables.kind[static_cast<unsigned char>('"')] = kQuoteBit;
    for (int c = '0'; c <= '9'; ++c) tables.hexValue[c] = static_cast<unsigned char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) tables.hexValue[c] = static_cast<unsigned char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) tables.hexValue[c] = static_cast<unsigned char>(c - 'A' + 10);
    return tables;
}
constexpr ByteTables kTables = MakeByteTables();

// Past this many bytes the C library's search, which reads in blocks, is faster.
const int kShortScanBytes = 16;

unsigned char Kind(char c) { return kTables.kind[static_cast<unsigned char>(c)]; }

const char* SkipBlanks(const char* p) {
    while (Kind(*p) == kBlankBit) ++p;
    return p;
}

int HexValue(char c) {
    unsigned char value = kTables.hexValue[static_cast<unsigned char>(c)];
    return value == kNotHex ? -1 : value;
}

// Optional sign, then digits; arithmetic is unsigned so large values wrap.
// Returns where the number ends, or nullptr when there is no digit.
const char* ReadDecimal(const char* p, uint32_t* value) {
    int negative = 0;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!IsAsciiDigit(*p)) return nullptr;
    uint32_t result = 0;
    while (IsAsciiDigit(*p)) result = result * 10u + static_cast<uint32_t>(*p++ - '0');
    *value = negative ? 0u - result : result;
    return p;
}

const char* ReadHex(const char* p, uint32_t* value) {
    int negative = 0;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexValue(p[2]) >= 0) p += 2;
    if (HexValue(*p) < 0) return nullptr;
    uint32_t result = 0;
    for (int digit; (digit = HexValue(*p)) >= 0; ++p) result = (result << 4) | static_cast<uint32_t>(digit);
    *value = negative ? 0u - result : result;
    return p;
}

// The end of the %s token at p (a blank or the NUL). The first double-quote
// passed on the way is kept in *firstQuote, so the line need not be searched again.
const char* TokenEnd(const char* p, const char** firstQuote) {
    for (;; ++p) {
        unsigned char kind = Kind(*p);
        if (kind == 0) continue;
        if (kind != kQuoteBit) return p;
        if (*firstQuote == nullptr) *firstQuote = p;
    }
}

// Copies the token at p into field, cut to the field; returns the token's end.
// The token is scanned before the copy: stores between its loads slow both.
const char* CopyToken(const char* p, char* field, const char** firstQuote) {
    const char* end = TokenEnd(p, firstQuote);
    size_t length = static_cast<size_t>(end - p);
    if (length > kTextFieldSize - 1) length = kTextFieldSize - 1;
    memcpy(field, p, length);
    field[length] = '\0';
    return end;
}

// The first double-quote from p on. What follows the last token is mostly a
// CR or a quoted text at once, so a few bytes are looked at before the C
// library's search takes over.
const char* FindQuote(const char* p) {
    for (int i = 0; i < kShortScanBytes; ++i, ++p) {
        unsigned char kind = Kind(*p);
        if (kind == kQuoteBit) return p;
        if (kind == kNulBit) return nullptr;
    }
    return strchr(p, '"');
}

// "%d %s %s %x" after the id: the second token is skipped, the third cut to
// userName with the rest of it skipped (it can never pass for the next one),
// the fourth read as hex. Returns where reading stopped: every byte before it
// has been looked at for a double-quote.
const char* ReadTokens(const char* p, EventLine* event, const char** firstQuote) {
    p = SkipBlanks(p);
    if (*p == '\0') return p;
    p = SkipBlanks(TokenEnd(p, firstQuote));
    if (*p == '\0') return p;
    p = SkipBlanks(CopyToken(p, event->userName, firstQuote));
    const char* afterFlags = ReadHex(p, &event->flags);
    return afterFlags != nullptr ? afterFlags : p;
}

int32_t ToSigned(uint32_t value) {
    int32_t result;
    memcpy(&result, &value, sizeof result);
    return result;
}

// The text after the line's first double-quote, up to the last one within
// the 255 bytes copied. The closing quote is found first, so only text is copied.
void ReadQuotedText(const char* quote, char* text) {
    if (quote == nullptr) return;
    const char* from = quote + 1;
    size_t length = strnlen(from, kEventTextSize - 1);
    for (size_t i = length; i > 0; --i) {
        if (from[i - 1] == '"') {
            length = i - 1;
            break;
        }
    }
    memcpy(text, from, length);
    text[length] = '\0';
}

}  // namespace

int IsTextOnlyEvent(int32_t id) {
    switch (id) {
        case kEventChannelEntered:
        case kEventChannelFull:
        case kEventNoSuchChannel:
        case kEventChannelRestricted:
        case kEvent1018:
        case kEventError: return 1;
        default: return 0;
    }
}

void ParseEventLine(const char* line, EventLine* event) {
    event->id = 0;
    event->userName[0] = '\0';
    event->flags = 0;
    event->text[0] = '\0';

    uint32_t number = 0;
    const char* p = ReadDecimal(SkipBlanks(line), &number);
    event->id = ToSigned(number);
    const char* firstQuote = nullptr;
    const char* searchFrom = line;
    if (p != nullptr && !IsTextOnlyEvent(event->id)) searchFrom = ReadTokens(p, event, &firstQuote);
    ReadQuotedText(firstQuote != nullptr ? firstQuote : FindQuote(searchFrom), event->text);
}
