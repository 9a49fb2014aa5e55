// ParseEventLine on any bytes, checked against the C library's sscanf for
// id, user name and flags, and against the quote rule for the text.
//
// sscanf is the oracle only where the line's rules and the C library agree:
// a number beyond 32 bits wraps here but is undefined (%d) or saturates (%x)
// there, so such a field is not compared; a token over 127 characters is cut
// here, so a long name is compared with the start of the whole token.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "chat/chat_protocol.h"

namespace {

enum { kHexDigitsIn32Bits = 8, kFieldChars = kTextFieldSize - 1, kTextChars = kEventTextSize - 1 };

void Expect(bool holds, const char* what, const char* line) {
    if (holds) return;
    fprintf(stderr, "ParseEventLine: %s\nline: \"%s\"\n", what, line);
    abort();
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Nonzero when the leading decimal number fits a signed 32-bit int, so %d is defined.
bool IdFits(const char* line) {
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(line, &end, 10);
    return end != line && errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

// Nonzero when a %x token's value needs at most 32 bits.
bool FlagsFit(const std::string& token) {
    size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    if (i + 2 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X') &&
        IsHexDigit(token[i + 2])) {
        i += 2;
    }
    while (i < token.size() && token[i] == '0') ++i;
    size_t digits = 0;
    while (i + digits < token.size() && IsHexDigit(token[i + digits])) ++digits;
    return digits <= kHexDigitsIn32Bits;
}

std::string TakeAllocated(char* text) {
    std::string taken = text == nullptr ? "" : text;
    free(text);
    return taken;
}

// The text after the first quote, at most 255 characters, up to the last quote among them.
std::string QuotedText(const char* line) {
    const char* quote = strchr(line, '"');
    if (quote == nullptr) return "";
    std::string text = std::string(quote + 1).substr(0, kTextChars);
    size_t closing = text.rfind('"');
    if (closing != std::string::npos) text.resize(closing);
    return text;
}

void CheckTokens(const char* line, const EventLine& event) {
    // The whole second, third and fourth tokens, whatever their length.
    char* second = nullptr;
    char* third = nullptr;
    char* fourth = nullptr;
    sscanf(line, "%*d %ms %ms %ms", &second, &third, &fourth);
    std::string secondToken = TakeAllocated(second);
    std::string name = TakeAllocated(third);
    std::string flagsToken = TakeAllocated(fourth);

    bool idFits = IdFits(line);
    if (idFits) {
        int id = 0;
        sscanf(line, "%d", &id);
        Expect(event.id == id, "id differs from sscanf %d", line);
    }
    if (IsTextOnlyEvent(event.id)) {
        Expect(event.userName[0] == '\0' && event.flags == 0, "a text-only id read tokens", line);
        return;
    }
    bool flagsFit = FlagsFit(flagsToken);
    if (idFits && flagsFit && secondToken.size() <= kFieldChars && name.size() <= kFieldChars) {
        // Short tokens and numbers that fit: the very conversions of the line rules.
        int id = 0;
        char scratch[kTextFieldSize] = "";
        char userName[kTextFieldSize] = "";
        unsigned flags = 0;
        sscanf(line, "%d %127s %127s %x", &id, scratch, userName, &flags);
        Expect(strcmp(event.userName, userName) == 0, "user name differs from sscanf %127s", line);
        Expect(event.flags == flags, "flags differ from sscanf %x", line);
        return;
    }
    Expect(name.substr(0, kFieldChars) == event.userName, "user name is not the token's first 127 characters", line);
    if (flagsFit) {
        unsigned flags = 0;
        sscanf(line, "%*d %*s %*s %x", &flags);
        Expect(event.flags == flags, "flags differ from sscanf %x", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    EventLine event;
    memset(&event, 0x5A, sizeof event);  // every field must be set, whatever was there
    ParseEventLine(line.c_str(), &event);

    Expect(memchr(event.userName, '\0', sizeof event.userName) != nullptr, "user name not terminated", line.c_str());
    Expect(memchr(event.text, '\0', sizeof event.text) != nullptr, "text not terminated", line.c_str());
    CheckTokens(line.c_str(), event);
    Expect(QuotedText(line.c_str()) == event.text, "text differs from the quote rule", line.c_str());
    return 0;
}
