// Basic auth against the web configuration's users: the credentials read
// whole from the request's header, bcrypt through the C library's crypt_r,
// the result compared in constant time.
#ifndef SERVE_BASIC_AUTH_H
#define SERVE_BASIC_AUTH_H

#include <stddef.h>

#include "serve/web_config.h"

enum { kPasswordGivenSize = 256 };  // bcrypt reads 72 bytes; a longer one is refused, never cut

// Reads "Basic BASE64" (the scheme in any case) into user and password:
// 1, or 0 when the header is of another scheme, not base64, has no colon,
// or holds a NUL or more than fits in either, so that nothing is ever taken cut.
int ReadBasicCredentials(const char* header, size_t length, char* user, size_t userSize, char* password,
                         size_t passwordSize);

// Copies the bcrypt hash of user (nullptr: none given) into hash, or the
// configuration's stand-in when it has no such user; 1 for a known user.
// Quick: for under the configuration's lock.
int FindUserHash(const WebConfig& config, const char* user, char* hash, size_t size);

// Nonzero when the user is known and password (nullptr: none given)
// matches hash. An unknown user's stand-in costs what a known one does, so
// that the time taken does not tell which names exist.
int CheckPassword(const char* hash, int known, const char* password);

#endif
