// Preloaded into a process (LD_PRELOAD) to count its heap allocations. At
// exit the count is written, as a decimal line, to the file named by
// BENCH_ALLOC_COUNT_FILE. Every call is passed on to the C library's own.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<unsigned long> allocations(0);

void Count() { allocations.fetch_add(1, std::memory_order_relaxed); }

// Written with plain system calls: stdio could allocate while we report.
__attribute__((destructor)) void ReportCount() {
    const char* path = getenv("BENCH_ALLOC_COUNT_FILE");
    if (path == nullptr) return;
    char line[32];
    int length = snprintf(line, sizeof line, "%lu\n", allocations.load());
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line, static_cast<size_t>(length));
    (void)ignored;
    close(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}

// A realloc of a null block is a fresh allocation; any other one moves or grows a block.
void* realloc(void* block, size_t size) {
    Count();
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
    Count();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* made = __libc_memalign(alignment, size);
    if (made == nullptr) return ENOMEM;
    *block = made;
    return 0;
}

}  // extern "C"
