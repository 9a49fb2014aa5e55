/*
 * Builds a line piece by piece in a buffer of fixed size. Every append ends in Append, which takes
 * a piece whole or refuses it and sets cut, so the text stays terminated and no number or escape
 * is split. A refusal does not stop a later, shorter piece from going in.
 */
#include "report/line_builder.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "chat/chat_protocol.h"
#include "text/bounded_text.h"
#include "text/utf8.h"

namespace {
enum { kPieceSize = 64, kShownTextSize = kTextFieldSize * 4 };  // a number or a fixed word with its punctuation
}  // namespace

void LineBuilder::Clear() {
    used = 0;
    cut = 0;
    if (capacity > 0) text[0] = '\0';
}

void LineBuilder::Append(const char* bytes, size_t length) {
    // The terminator needs a byte too: with a capacity of 8, seven characters fit and an eighth is
    // refused.
    if (used + length >= capacity) {
        cut = 1;
        return;
    }
    memcpy(text + used, bytes, length);
    used += length;
    text[used] = '\0';
}

void LineBuilder::AppendText(const char* piece) { Append(piece, strlen(piece)); }

void LineBuilder::AppendFormat(const char* format, ...) {
    char piece[kPieceSize];
    va_list values;
    va_start(values, format);
    int length = vsnprintf(piece, sizeof piece, format, values);
    va_end(values);
    // vsnprintf returns the length the full piece would have, so 64 or more means it was
    // shortened; it is then left out.
    if (length < 0 || static_cast<size_t>(length) >= sizeof piece) {
        cut = 1;
        return;
    }
    Append(piece, static_cast<size_t>(length));
}

void LineBuilder::AppendDecimal(uint64_t value, int places) {
    uint64_t scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    if (places == 0) {
        AppendFormat("%llu", static_cast<unsigned long long>(value));
    } else {
        // The remainder is padded to places digits: 1205 with 2 places gives 12.05.
        AppendFormat("%llu.%0*llu", static_cast<unsigned long long>(value / scale), places,
                     static_cast<unsigned long long>(value % scale));
    }
}

void AppendQuotedUtf8(LineBuilder* line, const char* text, CharacterEscape escape) {
    line->Append("\"", 1);
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    while (*at != '\0') {
        unsigned codePoint = 0;
        int length = ReadUtf8(at, &codePoint);
        if (length < 0) {
            line->Append(kUtf8Replacement, sizeof kUtf8Replacement - 1);
            // A negative length counts the invalid bytes: -2 gives one replacement character and
            // moves on two bytes.
            at += -length;
            continue;
        }
        escape(line, codePoint, reinterpret_cast<const char*>(at), static_cast<size_t>(length));
        at += length;
    }
    line->Append("\"", 1);
}

void AppendShownText(LineBuilder* line, const char* text, const char* alsoEscaped) {
    char shown[kShownTextSize];
    EscapeControlBytes(shown, sizeof shown, text);
    for (const char* at = shown; *at != '\0'; ++at) {
        // Looked up after control bytes are escaped; a quote listed in alsoEscaped becomes \x22.
        if (strchr(alsoEscaped, *at) != nullptr) {
            line->AppendFormat("\\x%02x", static_cast<unsigned char>(*at));  // the case of every other escape
        } else {
            line->Append(at, 1);
        }
    }
}
