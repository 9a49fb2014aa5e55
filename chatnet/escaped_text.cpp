/*
 * Converts between raw bytes and the two written forms: DecodeEscapes reads text with backslash
 * escapes in one pass, and ToHex writes bytes as hex digits. Neither keeps any state, and zero
 * bytes pass through both, since std::string carries its own length.
 */
#include "chatnet/escaped_text.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool DecodeEscapes(const std::string& text, std::string* bytes, std::string* error) {
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            bytes->push_back(c);
            continue;
        }
        if (++i == text.size()) {
            *error = "a backslash ends the text";
            return false;
        }
        switch (text[i]) {
            case 'r': bytes->push_back('\r'); break;
            case 'n': bytes->push_back('\n'); break;
            case 't': bytes->push_back('\t'); break;
            // Takes just the one digit: \012 gives a zero byte and then the characters 1 and 2.
            case '0': bytes->push_back('\0'); break;
            case '\\': bytes->push_back('\\'); break;
            case '"': bytes->push_back('"'); break;
            case 'x': {
                // A digit beyond the end of the text counts as a bad one. \x41 gives 4 * 16 + 1 =
                // 65, the letter A.
                int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    *error = "\\x needs two hex digits";
                    return false;
                }
                bytes->push_back(static_cast<char>(high * 16 + low));
                i += 2;
                break;
            }
            default: *error = std::string("unknown escape \\") + text[i]; return false;
        }
    }
    return true;
}

std::string ToHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The byte must be unsigned: a negative char would make the shift index outside kDigits. 0x1F
    // gives "1f".
    for (unsigned char byte : bytes) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}
