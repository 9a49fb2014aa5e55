/*
 * Splits a Basic authorization header into user and password, finds the user's hash and checks the
 * password against it with crypt_r. FindUserHash copies the hash out, so the slow CheckPassword
 * needs nothing from the configuration. The known flag goes from the one to the other, and an
 * unknown name fails only after crypt_r has run.
 */
#include "serve/basic_auth.h"

#include <crypt.h>
#include <string.h>

#include "text/bounded_text.h"

namespace {

enum { kDecodedMax = kWebUserSize + kPasswordGivenSize };

// Nonzero when both hold the same bytes; the time depends only on the length.
int SameInConstantTime(const char* a, const char* b, size_t length) {
    unsigned char differ = 0;
    for (size_t i = 0; i < length; ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// A base64 digit's value, or -1.
int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes padded base64 into `into`; its length, or -1 when it is not base64 or does not fit.
int DecodeBase64(const char* text, size_t length, char* into, size_t size) {
    if (length % 4 != 0) return -1;
    size_t made = 0;
    for (size_t at = 0; at < length; at += 4) {
        int last = at + 4 == length;
        // Padding counts only in the last group; an '=' elsewhere, as in "ab=c", reaches
        // Base64Digit and fails the decoding. "TQ==" has two pads: T is 19, Q is 16, and the one
        // byte kept is 19 << 2 | 16 >> 4 = 77, 'M'.
        int pads = last ? (text[at + 3] == '=') + (text[at + 2] == '=') : 0;
        unsigned group = 0;
        for (int k = 0; k < 4; ++k) {
            int digit = k >= 4 - pads ? 0 : Base64Digit(text[at + k]);
            if (digit < 0) return -1;
            group = group << 6 | static_cast<unsigned>(digit);
        }
        if (made + 3 - pads > size) return -1;
        for (int k = 0; k < 3 - pads; ++k) into[made++] = static_cast<char>(group >> (16 - 8 * k) & 0xff);
    }
    return static_cast<int>(made);
}

int IsBasicScheme(const char* header, size_t length) {
    static const char kScheme[] = "basic ";
    if (length < sizeof kScheme - 1) return 0;
    for (size_t i = 0; i < sizeof kScheme - 1; ++i) {
        char c = header[i] >= 'A' && header[i] <= 'Z' ? static_cast<char>(header[i] - 'A' + 'a') : header[i];
        if (c != kScheme[i]) return 0;
    }
    return 1;
}

}  // namespace

int ReadBasicCredentials(const char* header, size_t length, char* user, size_t userSize, char* password,
                         size_t passwordSize) {
    if (!IsBasicScheme(header, length)) return 0;
    char decoded[kDecodedMax];
    int made = DecodeBase64(header + 6, length - 6, decoded, sizeof decoded);
    // The results are used as C strings, where a NUL would hide the bytes after it.
    if (made < 0 || memchr(decoded, '\0', static_cast<size_t>(made)) != nullptr) return 0;
    // The first colon splits: "a:b:c" is user "a" with password "b:c".
    const char* colon = static_cast<const char*>(memchr(decoded, ':', static_cast<size_t>(made)));
    if (colon == nullptr) return 0;
    size_t userLength = static_cast<size_t>(colon - decoded);
    size_t passwordLength = static_cast<size_t>(made) - userLength - 1;
    // Equality is refused too, as the NUL needs a byte; checked before either copy, so a refusal
    // leaves both outputs untouched.
    if (userLength >= userSize || passwordLength >= passwordSize) return 0;
    memcpy(user, decoded, userLength);
    user[userLength] = '\0';
    memcpy(password, colon + 1, passwordLength);
    password[passwordLength] = '\0';
    memset(decoded, 0, sizeof decoded);
    return 1;
}

int FindUserHash(const WebConfig& config, const char* user, char* hash, size_t size) {
    CopyText(hash, size, config.standInHash);
    int known = 0;
    for (int i = 0; user != nullptr && i < config.userCount; ++i) {
        // The loop does not stop at a match, so of two entries with one name the last wins.
        if (strcmp(config.users[i].name, user) != 0) continue;
        CopyText(hash, size, config.users[i].hash);
        known = 1;
    }
    return known;
}

int CheckPassword(const char* hash, int known, const char* password) {
    crypt_data work;  // 32 KiB, on the connection thread's stack
    memset(&work, 0, sizeof work);
    // A missing password is hashed as an empty one, then refused below whatever the result.
    const char* made = crypt_r(password != nullptr ? password : "", hash, &work);
    size_t length = strlen(hash);
    // crypt_r reports failure as null or a string starting with '*'. Equal lengths are needed
    // before comparing, which reads length bytes of both.
    int same = made != nullptr && made[0] != '*' && strlen(made) == length && SameInConstantTime(made, hash, length);
    return known && password != nullptr && same;
}
