#include "chat/chat_protocol.h"

#include <string.h>

namespace {

// The C library's white space, without its locale: bytes from 0x80 up never count.
int IsBlank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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

// One %s: the run up to the next blank, cut to the field; the rest of the
// token is skipped so it can never pass for the next one.
const char* ReadToken(const char* p, char* field) {
    p = SkipBlanks(p);
    if (*p == '\0') return nullptr;
    int length = 0;
    for (; *p != '\0' && !IsBlank(*p); ++p) {
        if (length < kTextFieldSize - 1) field[length++] = *p;
    }
    field[length] = '\0';
    return p;
}

int32_t ToSigned(uint32_t value) {
    int32_t result;
    memcpy(&result, &value, sizeof result);
    return result;
}

void ReadQuotedText(const char* line, char* text) {
    const char* quote = strchr(line, '"');
    if (quote == nullptr) return;
    const char* from = quote + 1;
    size_t length = strnlen(from, kEventTextSize - 1);
    memcpy(text, from, length);
    text[length] = '\0';
    char* closing = strrchr(text, '"');
    if (closing != nullptr) *closing = '\0';
}

}  // namespace

int IsTextOnlyEvent(int32_t id) {
    switch (id) {
        case 1007: case 1013: case 1014: case 1015: case 1018: case 1019:
            return 1;
        default:
            return 0;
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
    if (p != nullptr && !IsTextOnlyEvent(event->id)) {
        char ignored[kTextFieldSize];
        p = ReadToken(p, ignored);
        if (p != nullptr) p = ReadToken(p, event->userName);
        if (p != nullptr) ReadHex(SkipBlanks(p), &event->flags);
    }
    ReadQuotedText(line, event->text);
}
