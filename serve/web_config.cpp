#include "serve/web_config.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <yaml.h>

#include "serve/tls_files.h"
#include "text/bounded_text.h"

namespace {

enum {
    kValueSize = kWebPathSize,
    kBcryptLength = 60,
    kBcryptCostMin = 4,   // what the C library takes
    kBcryptCostMax = 17,  // about ten seconds of a core a check: more would hold a request for minutes
};

// Salt and hash of the stand-in; only its cost matters, as it never lets anyone in.
const char kStandInTail[] = "abcdefghijklmnopqrstuu4T826PRnz0Hu6YlprUuxkZxOOj5Fw5S";

// Where each TLS file was named, and the path it was read from.
struct NamedFile {
    size_t line;
    char path[kWebPathSize * 2];
};

// A value a key may take, as the file writes it.
struct Choice {
    const char* name;
    int value;
};

const Choice kClientAuths[] = {
    {"NoClientCert", kNoClientCert},
    {"RequestClientCert", kRequestClientCert},
    {"RequireAnyClientCert", kRequireAnyClientCert},
    {"VerifyClientCertIfGiven", kVerifyClientCertIfGiven},
    {"RequireAndVerifyClientCert", kRequireAndVerifyClientCert},
};

const Choice kTlsVersions[] = {{"TLS10", kTls10}, {"TLS11", kTls11}, {"TLS12", kTls12}, {"TLS13", kTls13}};

// One pass over the file's events, the current one in `event`.
struct Reader {
    yaml_parser_t parser;
    yaml_event_t event;
    int hasEvent;
    const char* path;
    WebConfig* config;
    char* why;
    size_t whySize;
    NamedFile cert, key, clientCa;
};

// libyaml counts lines from 0.
size_t Line(const Reader& r) { return r.event.start_mark.line + 1; }

// "PATH:LINE: " then the reason: before, what (as the file wrote it, escaped), after. Returns 0.
int Fail(Reader* r, size_t line, const char* before, const char* what = "", const char* after = "") {
    char shown[kValueSize * 4];
    EscapeControlBytes(shown, sizeof shown, what);
    snprintf(r->why, r->whySize, "%s:%zu: %s%s%s", r->path, line, before, shown, after);
    return 0;
}

// The next event; 0 with why when the file is not YAML there.
int Next(Reader* r) {
    if (r->hasEvent) yaml_event_delete(&r->event);
    // A failed parse leaves no event to free; a refused alias leaves hasEvent set, and
    // ReadWebConfig frees it.
    r->hasEvent = yaml_parser_parse(&r->parser, &r->event);
    if (r->hasEvent && r->event.type == YAML_ALIAS_EVENT) return Fail(r, Line(*r), "aliases are not read");
    if (r->hasEvent) return 1;
    snprintf(r->why, r->whySize, "%s:%zu: %s", r->path, r->parser.problem_mark.line + 1,
             r->parser.problem != nullptr ? r->parser.problem : "not YAML");
    return 0;
}

const char* ScalarText(const Reader& r) { return reinterpret_cast<const char*>(r.event.data.scalar.value); }

// The key's value, a single one, into `into`; "" when left empty.
int ReadScalar(Reader* r, const char* key, char* into, size_t size) {
    if (!Next(r)) return 0;
    if (r->event.type != YAML_SCALAR_EVENT) return Fail(r, Line(*r), "", key, ": a single value is needed");
    // An equal length is refused as well, since the copy needs a byte for its NUL: a buffer of 64
    // takes 63 characters.
    if (r->event.data.scalar.length >= size) return Fail(r, Line(*r), "", key, ": the value is too long");
    CopyText(into, size, ScalarText(*r));
    return 1;
}

// Must read exactly the key's value and leave its last event current (the scalar, or the inner
// mapping's end), because ReadPairs takes the event after that as the next key. line is the key's
// own, for messages.
typedef int (*PairReader)(Reader* r, const char* key, size_t line);

// A mapping (its start is the current event): each key once, its value read by take.
int ReadPairs(Reader* r, const char* what, PairReader take) {
    if (r->event.type != YAML_MAPPING_START_EVENT) return Fail(r, Line(*r), "", what, ": keys and values are needed");
    char keys[kWebUsersMax][kWebUserSize];
    int count = 0;
    for (;;) {
        if (!Next(r)) return 0;
        if (r->event.type == YAML_MAPPING_END_EVENT) return 1;
        if (r->event.type != YAML_SCALAR_EVENT) return Fail(r, Line(*r), "", what, ": a key must be a plain name");
        char key[kWebUserSize];
        if (r->event.data.scalar.length >= sizeof key) return Fail(r, Line(*r), "", what, ": a key is too long");
        // Copied because take's first Next frees the event that the text lives in.
        CopyText(key, sizeof key, ScalarText(*r));
        for (int i = 0; i < count; ++i) {
            if (strcmp(keys[i], key) == 0) return Fail(r, Line(*r), "'", key, "' is given twice");
        }
        // TakeUser relies on this limit: a section has at most 64 keys and is given once, so
        // users[userCount] stays inside its array.
        if (count == kWebUsersMax) return Fail(r, Line(*r), "", what, ": too many keys");
        CopyText(keys[count++], sizeof keys[0], key);
        if (!take(r, key, Line(*r))) return 0;
    }
}

// The whole file at path into pem; 0 with errno set.
int ReadPem(const char* path, PemText* pem) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t length = 0;
    ssize_t got;
    while ((got = read(fd, pem->text + length, sizeof pem->text - 1 - length)) > 0) length += static_cast<size_t>(got);
    // A full buffer counts as too large even when the file ends right there, so the longest file
    // taken is 65534 bytes. The error is kept aside because close may change errno.
    int error = got < 0 ? errno : length == sizeof pem->text - 1 ? EFBIG : 0;
    close(fd);
    pem->text[length] = '\0';
    pem->length = length;
    errno = error;
    return error == 0;
}

// A path of the file, taken from the configuration file's folder when relative, then read.
int ReadNamedFile(Reader* r, const char* key, size_t line, PemText* pem, NamedFile* named_) {
    char named[kValueSize];
    if (!ReadScalar(r, key, named, sizeof named)) return 0;
    if (named[0] == '\0') return 1;
    named_->line = line;
    char* full = named_->path;
    const size_t kFullSize = sizeof named_->path;
    const char* slash = strrchr(r->path, '/');
    if (named[0] == '/' || slash == nullptr) {
        snprintf(full, kFullSize, "%s", named);
    } else {
        snprintf(full, kFullSize, "%.*s/%s", static_cast<int>(slash - r->path), r->path, named);
    }
    if (ReadPem(full, pem)) return 1;
    char before[kValueSize];
    char after[kValueSize];
    snprintf(before, sizeof before, "%s: cannot read ", key);
    snprintf(after, sizeof after, ": %s", strerror(errno));
    return Fail(r, line, before, full, after);
}

// The key's value as one of table's names; *value is kept when the value is left empty.
template <size_t Count>
int ReadChoice(Reader* r, const char* key, size_t line, const Choice (&table)[Count], int* value) {
    char text[kValueSize];
    if (!ReadScalar(r, key, text, sizeof text)) return 0;
    if (text[0] == '\0') return 1;
    for (const Choice& row : table) {
        if (strcmp(row.name, text) != 0) continue;
        *value = row.value;
        return 1;
    }
    char before[kValueSize];
    char after[kValueSize] = "' is not one of";
    snprintf(before, sizeof before, "%s: '", key);
    for (const Choice& row : table) snprintf(after + strlen(after), sizeof after - strlen(after), " %s", row.name);
    return Fail(r, line, before, text, after);
}

int TakeTlsKey(Reader* r, const char* key, size_t line) {
    WebConfig* c = r->config;
    if (strcmp(key, "cert_file") == 0) return ReadNamedFile(r, key, line, &c->cert, &r->cert);
    if (strcmp(key, "key_file") == 0) return ReadNamedFile(r, key, line, &c->key, &r->key);
    if (strcmp(key, "client_ca_file") == 0) return ReadNamedFile(r, key, line, &c->clientCa, &r->clientCa);
    int choice = -1;
    if (strcmp(key, "client_auth_type") == 0) {
        if (!ReadChoice(r, key, line, kClientAuths, &choice)) return 0;
        if (choice >= 0) c->clientAuth = static_cast<ClientAuth>(choice);
        return 1;
    }
    if (strcmp(key, "min_version") == 0) {
        if (!ReadChoice(r, key, line, kTlsVersions, &choice)) return 0;
        if (choice >= 0) c->minVersion = static_cast<TlsVersion>(choice);
        return 1;
    }
    return Fail(r, line, "tls_server_config: unknown key '", key,
                "' (opscan reads cert_file, key_file, client_auth_type, client_ca_file, min_version)");
}

void FormatUtc(int64_t unixSeconds, char* text, size_t size);

// The files as TLS will take them; an expired certificate is served, and said.
int CheckTlsFilesTogether(Reader* r) {
    WebConfig* c = r->config;
    int64_t notAfter = 0;
    const char* trust = c->clientCa.length != 0 ? c->clientCa.text : nullptr;
    switch (
        CheckTlsFiles(c->cert.text, c->cert.length, c->key.text, c->key.length, trust, c->clientCa.length, &notAfter)) {
        case kCertNotPem: return Fail(r, r->cert.line, "cert_file: ", r->cert.path, " holds no PEM certificate");
        case kKeyNotPem: return Fail(r, r->key.line, "key_file: ", r->key.path, " holds no PEM key");
        case kKeyMismatch:
            return Fail(r, r->key.line, "key_file: ", r->key.path, " does not match the certificate of cert_file");
        case kTrustNotPem:
            return Fail(r, r->clientCa.line, "client_ca_file: ", r->clientCa.path, " holds no PEM certificate");
        case kTlsFilesGood: break;
    }
    if (notAfter < time(nullptr)) {
        char shown[kValueSize * 4];
        EscapeControlBytes(shown, sizeof shown, r->cert.path);
        char date[32];
        FormatUtc(notAfter, date, sizeof date);
        snprintf(c->notice, sizeof c->notice, "%s:%zu: cert_file: %s expired on %s", r->path, r->cert.line, shown,
                 date);
    }
    return 1;
}

// What the TLS keys must say together; line: tls_server_config's.
int CheckTls(Reader* r, size_t line) {
    const WebConfig& c = *r->config;
    if (c.cert.length == 0 || c.key.length == 0) {
        return Fail(r, line, "tls_server_config: cert_file and key_file are both needed");
    }
    // The TLS library is asked for a client certificate only when it has authorities to check it against.
    if (c.clientAuth != kNoClientCert && c.clientCa.length == 0) {
        return Fail(r, line, "tls_server_config: client_auth_type other than NoClientCert needs client_ca_file");
    }
    if (c.clientAuth == kNoClientCert && c.clientCa.length != 0) {
        return Fail(r, line, "tls_server_config: client_ca_file is given but client_auth_type is NoClientCert");
    }
    return CheckTlsFilesTogether(r);
}

// "2001-09-09T01:46:40Z"
void FormatUtc(int64_t unixSeconds, char* text, size_t size) {
    time_t when = static_cast<time_t>(unixSeconds);
    tm parts;
    gmtime_r(&when, &parts);
    strftime(text, size, "%Y-%m-%dT%H:%M:%SZ", &parts);
}

// bcrypt's own alphabet, in which its salt and hash are written.
int IsBcryptCharacter(char c) {
    return c == '.' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The cost of a well-formed "$2a$", "$2b$" or "$2y$" hash within the bounds; 0 for anything else.
int BcryptCost(const char* hash) {
    if (strlen(hash) != kBcryptLength || hash[0] != '$' || hash[1] != '2' || hash[3] != '$' || hash[6] != '$') {
        return 0;
    }
    if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') return 0;
    if (hash[4] < '0' || hash[4] > '9' || hash[5] < '0' || hash[5] > '9') return 0;
    for (const char* p = hash + 7; *p != '\0'; ++p) {
        if (!IsBcryptCharacter(*p)) return 0;
    }
    int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
    return cost >= kBcryptCostMin && cost <= kBcryptCostMax ? cost : 0;
}

// The stand-in for an unknown user, as dear as the dearest known one.
void MakeStandIn(WebConfig* c) {
    c->standInHash[0] = '\0';
    int cost = 0;
    for (int i = 0; i < c->userCount; ++i) {
        int each = BcryptCost(c->users[i].hash);
        if (each > cost) cost = each;
    }
    if (cost == 0) return;
    const char costText[] = {static_cast<char>('0' + cost / 10), static_cast<char>('0' + cost % 10), '\0'};
    snprintf(c->standInHash, sizeof c->standInHash, "$2b$%s$%s", costText, kStandInTail);
}

int TakeUser(Reader* r, const char* key, size_t line) {
    WebConfig* c = r->config;
    if (key[0] == '\0' || strchr(key, ':') != nullptr) {
        return Fail(r, line, "basic_auth_users: '", key, "' cannot be a user name (empty, or with a colon)");
    }
    WebUser& user = c->users[c->userCount];
    if (!ReadScalar(r, key, user.hash, sizeof user.hash)) return 0;
    if (BcryptCost(user.hash) == 0)
        return Fail(r, line, "basic_auth_users: ", key, ": not a bcrypt hash ($2a$, $2b$ or $2y$ of cost 04 to 17)");
    CopyText(user.name, sizeof user.name, key);
    ++c->userCount;
    return 1;
}

int TakeTopKey(Reader* r, const char* key, size_t line) {
    // Next steps onto the value, as ReadPairs expects the mapping's start to be current. A section
    // left empty is a scalar, and is refused.
    if (strcmp(key, "basic_auth_users") == 0) return Next(r) && ReadPairs(r, key, TakeUser);
    if (strcmp(key, "tls_server_config") == 0) {
        r->config->tls = 1;
        // The keys can come in any order, so what they need of each other is checked after the
        // mapping's end.
        return Next(r) && ReadPairs(r, key, TakeTlsKey) && CheckTls(r, line);
    }
    return Fail(r, line, "unknown key '", key, "' (opscan reads tls_server_config and basic_auth_users)");
}

// The stream's one document: a mapping, or nothing at all.
int ReadDocument(Reader* r) {
    if (!Next(r) || !Next(r)) return 0;  // the stream's start, then the document's
    // An empty file, or one of comments alone, has no document and leaves the defaults: no TLS, no
    // users.
    if (r->event.type == YAML_STREAM_END_EVENT) return 1;
    if (!Next(r)) return 0;
    // A document with nothing in it, such as a lone ---, arrives as an empty scalar.
    int empty = r->event.type == YAML_SCALAR_EVENT && r->event.data.scalar.length == 0;
    if (!empty && !ReadPairs(r, "the file", TakeTopKey)) return 0;
    if (!Next(r) || !Next(r)) return 0;  // the document's end, then the next one's start or the stream's end
    if (r->event.type != YAML_STREAM_END_EVENT) return Fail(r, Line(*r), "one document only");
    return 1;
}

}  // namespace

int ReadWebConfig(const char* path, WebConfig* config, char* why, size_t whySize) {
    FILE* file = fopen(path, "rbe");
    if (file == nullptr) {
        snprintf(why, whySize, "%s: %s", path, strerror(errno));
        return 0;
    }
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        fclose(file);
        snprintf(why, whySize, "%s: a folder, not a file", path);
        return 0;
    }
    config->notice[0] = '\0';
    config->tls = 0;
    config->cert.length = config->key.length = config->clientCa.length = 0;
    config->clientAuth = kNoClientCert;
    config->minVersion = kTls12;
    config->userCount = 0;
    Reader r;
    r.hasEvent = 0;
    r.cert.line = r.key.line = r.clientCa.line = 0;
    r.path = path;
    r.config = config;
    r.why = why;
    r.whySize = whySize;
    yaml_parser_initialize(&r.parser);
    yaml_parser_set_input_file(&r.parser, file);
    int read = ReadDocument(&r);
    MakeStandIn(config);
    if (r.hasEvent) yaml_event_delete(&r.event);
    yaml_parser_delete(&r.parser);
    fclose(file);
    return read;
}
