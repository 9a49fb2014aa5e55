// The web configuration's TLS files read as the TLS library will take them,
// so that a certificate and a key that do not go together are said when
// the file is read, not found when serving starts.
#ifndef SERVE_TLS_FILES_H
#define SERVE_TLS_FILES_H

#include <stddef.h>
#include <stdint.h>

enum TlsFilesFault {
    kTlsFilesGood,
    kCertNotPem,   // cert_file holds no PEM certificate
    kKeyNotPem,    // key_file holds no PEM private key (or one under a passphrase)
    kKeyMismatch,  // the key is not the certificate's
    kTrustNotPem,  // client_ca_file holds no PEM certificate
};

// Checks cert and key (PEM texts with their NULs) and, when trust is not
// nullptr, the authorities; the first fault, with the server
// certificate's end of validity (Unix seconds) in *notAfter when it reads.
TlsFilesFault CheckTlsFiles(const char* cert, size_t certLength, const char* key, size_t keyLength, const char* trust,
                            size_t trustLength, int64_t* notAfter);

#endif
