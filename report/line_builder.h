// One output line composed in a fixed buffer, then written in one call.
#ifndef REPORT_LINE_BUILDER_H
#define REPORT_LINE_BUILDER_H

#include <stddef.h>
#include <stdint.h>

#include "text/output.h"
#include "text/printf_like.h"

class LineBuilder {
public:
    LineBuilder(char* storage, size_t size) : text(storage), capacity(size) { Clear(); }

    // Each piece goes in whole or not at all, so a line that is too long
    // loses pieces but never holds half an escape; Cut() then says so.
    void Append(const char* bytes, size_t length);
    void AppendText(const char* piece);
    void AppendFormat(const char* format, ...) PRINTF_LIKE(2, 3);
    // value / 10^places, with exactly `places` decimals: 1234, 3 -> "1.234".
    void AppendDecimal(uint64_t value, int places);

    void Clear();
    const char* Text() const { return text; }
    size_t Length() const { return used; }
    int Cut() const { return cut; }
    void WriteTo(Output* output) const { output->Write(text, used); }

private:
    char* text;
    size_t capacity;
    size_t used = 0;
    int cut = 0;
};

// Appends text between double quotes as valid UTF-8: each invalid part
// becomes U+FFFD, and each character goes through escape, which appends
// it as it is or its escape.
using CharacterEscape = void (*)(LineBuilder* line, unsigned codePoint, const char* bytes, size_t length);
void AppendQuotedUtf8(LineBuilder* line, const char* text, CharacterEscape escape);

// Appends text as the console shows it (bounded_text.h: EscapeControlBytes),
// with each byte of alsoEscaped written \xNN as well, in the same lower case.
void AppendShownText(LineBuilder* line, const char* text, const char* alsoEscaped);

#endif
