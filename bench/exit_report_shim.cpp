// Preloaded into a process (LD_PRELOAD) to count its heap allocations. At
// exit, and on SIGUSR2 for a process that runs for long or leaves by _Exit,
// it writes "allocations N" and "peak_rss_kib N" lines to the file named by
// BENCH_REPORT_FILE. Every allocation call is passed on to the C library's own.
//
// The peak is the kernel's high-water mark of this program's own memory: the
// resident size a parent's rusage gives includes the parent's copy made by fork.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

// The C library's own allocator entry points: reserved names, and the only way
// to pass a call on without looking it up at run time.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

std::atomic<unsigned long> allocations(0);

void Count() { allocations.fetch_add(1, std::memory_order_relaxed); }

const char kPeakField[] = "VmHWM:";
enum { kStatusSize = 4096, kReportSize = 96 };

// The peak resident size in KiB from /proc/self/status, or -1.
long PeakResidentKib() {
    char status[kStatusSize];
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t got = read(fd, status, sizeof status - 1);
    close(fd);
    if (got <= 0) return -1;
    status[got] = '\0';
    const char* field = strstr(status, kPeakField);
    return field == nullptr ? -1 : strtol(field + sizeof kPeakField - 1, nullptr, 10);
}

// Appends value in decimal at text + *used: snprintf is not safe in a handler.
void AppendNumber(char* text, size_t* used, long value) {
    if (value < 0) {
        text[(*used)++] = '-';
        value = -value;
    }
    char digits[24];
    int count = 0;
    unsigned long left = static_cast<unsigned long>(value);
    do {
        digits[count++] = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left != 0);
    while (count > 0) text[(*used)++] = digits[--count];
}

void AppendText(char* text, size_t* used, const char* part) {
    while (*part != '\0') text[(*used)++] = *part++;
}

// Written with plain system calls: stdio could allocate while we report.
void WriteReport() {
    const char* path = getenv("BENCH_REPORT_FILE");
    if (path == nullptr) return;
    char report[kReportSize];
    size_t length = 0;
    AppendText(report, &length, "allocations ");
    AppendNumber(report, &length, static_cast<long>(allocations.load()));
    AppendText(report, &length, "\npeak_rss_kib ");
    AppendNumber(report, &length, PeakResidentKib());
    AppendText(report, &length, "\n");
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = write(fd, report, length);
    (void)ignored;
    close(fd);
}

void ReportOnSignal(int) {
    int saved = errno;
    WriteReport();
    errno = saved;
}

__attribute__((constructor)) void CatchReportSignal() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = ReportOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &action, nullptr);
}

__attribute__((destructor)) void ReportAtExit() { WriteReport(); }

}  // namespace

// Parameters are named as in the C library's own declarations.
extern "C" {

void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t nmemb, size_t size) {
    Count();
    return __libc_calloc(nmemb, size);
}

// A realloc of a null block is a fresh allocation; any other one moves or grows a block.
void* realloc(void* ptr, size_t size) {
    Count();
    return __libc_realloc(ptr, size);
}

void* memalign(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** memptr, size_t alignment, size_t size) {
    Count();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* made = __libc_memalign(alignment, size);
    if (made == nullptr) return ENOMEM;
    *memptr = made;
    return 0;
}

}  // extern "C"
