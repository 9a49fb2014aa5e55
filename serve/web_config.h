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
    int userCount;  // 0: no basic auth
};

// Reads the file at path into config: paths in it are taken from the
// file's folder, and the files they name are read too. 1, or 0 with
// "PATH:LINE: reason" (or "PATH: reason") in why; an unknown key, a value
// that is not one of the key's and a file that does not read are all refused.
int ReadWebConfig(const char* path, WebConfig* config, char* why, size_t whySize);

#endif
