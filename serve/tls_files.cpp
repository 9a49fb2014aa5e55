#include "serve/tls_files.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

namespace {

gnutls_datum_t Datum(const char* text, size_t length) {
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(text)), static_cast<unsigned>(length)};
}

// The first certificate of the chain's end of validity; 0 when none reads.
int ReadCertificate(const gnutls_datum_t& pem, int64_t* notAfter) {
    gnutls_x509_crt_t first;
    if (gnutls_x509_crt_init(&first) < 0) return 0;
    int read = gnutls_x509_crt_import(first, &pem, GNUTLS_X509_FMT_PEM) >= 0;
    if (read) *notAfter = gnutls_x509_crt_get_expiration_time(first);
    gnutls_x509_crt_deinit(first);
    return read;
}

int ReadKey(const gnutls_datum_t& pem) {
    gnutls_x509_privkey_t key;
    if (gnutls_x509_privkey_init(&key) < 0) return 0;
    int read = gnutls_x509_privkey_import2(key, &pem, GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN) >= 0;
    gnutls_x509_privkey_deinit(key);
    return read;
}

}  // namespace

TlsFilesFault CheckTlsFiles(const char* cert, size_t certLength, const char* key, size_t keyLength, const char* trust,
                            size_t trustLength, int64_t* notAfter) {
    gnutls_datum_t certPem = Datum(cert, certLength);
    gnutls_datum_t keyPem = Datum(key, keyLength);
    if (!ReadCertificate(certPem, notAfter)) return kCertNotPem;
    if (!ReadKey(keyPem)) return kKeyNotPem;
    gnutls_certificate_credentials_t credentials;
    if (gnutls_certificate_allocate_credentials(&credentials) < 0) return kKeyMismatch;
    TlsFilesFault fault = kTlsFilesGood;
    // As the daemon will load them: the whole chain beside its key.
    if (gnutls_certificate_set_x509_key_mem2(credentials, &certPem, &keyPem, GNUTLS_X509_FMT_PEM, nullptr, 0) < 0) {
        fault = kKeyMismatch;
    } else if (trust != nullptr) {
        gnutls_datum_t trustPem = Datum(trust, trustLength);
        if (gnutls_certificate_set_x509_trust_mem(credentials, &trustPem, GNUTLS_X509_FMT_PEM) <= 0)
            fault = kTrustNotPem;
    }
    gnutls_certificate_free_credentials(credentials);
    return fault;
}
