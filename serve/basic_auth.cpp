#include "serve/basic_auth.h"

#include <crypt.h>
#include <string.h>

#include "text/bounded_text.h"

namespace {

// Hashed in place of an unknown user's, so that both take as long (cost 10, as users' hashes usually are).
const char kStandInHash[] = "$2b$10$abcdefghijklmnopqrstuu4T826PRnz0Hu6YlprUuxkZxOOj5Fw5S";

// Nonzero when both hold the same bytes; the time depends only on the length.
int SameInConstantTime(const char* a, const char* b, size_t length) {
    unsigned char differ = 0;
    for (size_t i = 0; i < length; ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

}  // namespace

void FindUserHash(const WebConfig& config, const char* user, char* hash, size_t size) {
    hash[0] = '\0';
    for (int i = 0; user != nullptr && i < config.userCount; ++i) {
        if (strcmp(config.users[i].name, user) == 0) CopyText(hash, size, config.users[i].hash);
    }
}

int CheckPassword(const char* hash, const char* password) {
    int known = hash[0] != '\0';
    const char* against = known ? hash : kStandInHash;
    crypt_data work;  // 32 KiB, on the connection thread's stack
    memset(&work, 0, sizeof work);
    const char* made = crypt_r(password != nullptr ? password : "", against, &work);
    size_t length = strlen(against);
    int same = made != nullptr && made[0] != '*' && strlen(made) == length && SameInConstantTime(made, against, length);
    return known && password != nullptr && same;
}
