// The web configuration file that exporters share (TLS and basic auth),
// the part of it that opscan serves with, read into plain data.
#ifndef SERVE_WEB_CONFIG_H
#define SERVE_WEB_CONFIG_H

#include <stddef.h>

enum {
    kWebPathSize = 1024,
    kPemSize = 64 * 1024,  // a certificate chain or a key, as PEM text
    kWebUsersMax = 64,
    kWebUserSize = 128,
    kBcryptHashSize = 64,                    // "$2b$10$" and 53 more
    kWebConfigErrorSize = kWebPathSize * 5,  // a path of the file, every byte escaped, and the reason
};

enum ClientAuth {
    kNoClientCert,
    kRequestClientCert,
    kRequireAnyClientCert,
    kVerifyClientCertIfGiven,
    kRequireAndVerifyClientCert,
};

enum TlsVersion { kTls10, kTls11, kTls12, kTls13 };

struct PemText {
    char text[kPemSize];  // with its NUL
    size_t length;
};

struct WebUser {
    char name[kWebUserSize];
    char hash[kBcryptHashSize];  // bcrypt
};

struct WebConfig {
    int tls;  // tls_server_config was given: serve HTTPS only
    PemText cert;
    PemText key;
    PemText clientCa;  // empty: none
    ClientAuth clientAuth;
    TlsVersion minVersion;
    WebUser users[kWebUsersMax];
    int userCount;                      // 0: no basic auth
    char standInHash[kBcryptHashSize];  // checked for an unknown user: of the dearest user's cost
    char notice[kWebConfigErrorSize];   // what to warn of though it serves ("FILE:LINE: ..."); "": nothing
};

// Reads the file at path into config: paths in it are taken from the
// file's folder, and the files they name are read too, as TLS will take
// them. 1, or 0 with "PATH:LINE: reason" (or "PATH: reason") in why; an
// unknown key, a value that is not one of the key's, a bcrypt hash that is
// not well formed or of a cost outside 04 to 17, and a file that does not
// read or go with the others are all refused. An expired certificate is
// taken, and said in config->notice.
int ReadWebConfig(const char* path, WebConfig* config, char* why, size_t whySize);

#endif
