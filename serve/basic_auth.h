// Basic auth against the web configuration's users: bcrypt through the C
// library's crypt_r, the result compared in constant time.
#ifndef SERVE_BASIC_AUTH_H
#define SERVE_BASIC_AUTH_H

#include <stddef.h>

#include "serve/web_config.h"

// Copies the bcrypt hash of user (nullptr: none given) into hash, or ""
// when config has no such user. Quick: for under the configuration's lock.
void FindUserHash(const WebConfig& config, const char* user, char* hash, size_t size);

// Nonzero when password (nullptr: none given) matches hash ("": an unknown
// user, which never matches). An unknown user costs what a known one does,
// so that the time taken does not tell which names exist.
int CheckPassword(const char* hash, const char* password);

#endif
