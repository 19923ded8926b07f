// Interposed malloc family, operator new, access(), fsync, fdatasync, rename and ia_ioctrl_v2 that
// count per thread.
//
// The executable exports these symbols, so the shared libraries (the controller, TinyXML, the C++
// runtime) resolve to them first. Each forwards to the real implementation: glibc's __libc_*
// allocator entries, faccessat, renameat, and the C library's syncs and the simulated ISP's entry
// found with dlsym(RTLD_NEXT).
#include "BenchHooks.h"

#include "isp.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* ptr);
}

namespace benchhooks
{
namespace
{

void writeStderr(const char* text, size_t len)
{
    while (len > 0) {
        const ssize_t n = write(STDERR_FILENO, text, len);
        if (n <= 0) {
            return;
        }
        text += n;
        len -= static_cast<size_t>(n);
    }
}

struct ThreadState {
    bool counting;
    bool tracing; // SENSORBENCH_ALLOC_TRACE set: print where each counted allocation comes from
    Counts counts;
};

// Zero-initialised POD, so touching it never allocates (this runs inside malloc).
thread_local ThreadState t_state;

char g_szFlagPath[4096];
char g_szStoragePath[4096];

void traceAllocation(size_t size)
{
    t_state.counting = false; // backtrace may allocate on its first use
    void* frames[12];
    const int n = backtrace(frames, 12);
    char line[64];
    const int len = std::snprintf(line, sizeof(line), "-- allocation of %zu bytes\n", size);
    if (len > 0) {
        writeStderr(line, static_cast<size_t>(len));
    }
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    t_state.counting = true;
}

inline void noteAllocation(size_t size)
{
    if (t_state.counting) {
        ++t_state.counts.allocations;
        t_state.counts.allocatedBytes += size;
        if (t_state.tracing) {
            traceAllocation(size);
        }
    }
}

// Sentinel: no path was set yet.
const char* flagPathOrNull()
{
    return g_szFlagPath[0] != '\0' ? g_szFlagPath : nullptr;
}

} // namespace

void start()
{
    static const bool s_bTrace = std::getenv("SENSORBENCH_ALLOC_TRACE") != nullptr;
    t_state.counts = Counts{};
    t_state.tracing = s_bTrace;
    t_state.counting = true;
}

Counts stop()
{
    t_state.counting = false;
    return t_state.counts;
}

void setFlagPath(const char* path)
{
    std::strncpy(g_szFlagPath, path, sizeof(g_szFlagPath) - 1);
}

const char* flagPath()
{
    return g_szFlagPath;
}

void setStoragePath(const char* path)
{
    std::strncpy(g_szStoragePath, path, sizeof(g_szStoragePath) - 1);
}

namespace
{
using SyncEntry = int (*)(int);

SyncEntry nextSync(const char* name)
{
    return reinterpret_cast<SyncEntry>(dlsym(RTLD_NEXT, name));
}

// A sync through the C library's entry, counted on the calling thread while counting is on.
int countedSync(SyncEntry entry, int fd)
{
    if (t_state.counting) {
        ++t_state.counts.syncs;
    }
    return entry != nullptr ? entry(fd) : -1;
}
} // namespace

// The ISP entry the controller calls; the simulator's allocations stay out of the figures.
namespace
{
using IspEntry = int (*)(int, ia_cmd_e, int, void*);

IspEntry realIsp()
{
    static IspEntry s_fnEntry = reinterpret_cast<IspEntry>(dlsym(RTLD_NEXT, "ia_ioctrl_v2"));
    return s_fnEntry;
}
} // namespace

} // namespace benchhooks

using benchhooks::t_state;

extern "C" int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* data)
{
    const bool counting = t_state.counting;
    if (counting) {
        ++t_state.counts.ispCalls;
    }
    t_state.counting = false;
    benchhooks::IspEntry entry = benchhooks::realIsp();
    const int result = entry != nullptr ? entry(channel, cmd, option, data) : -1;
    t_state.counting = counting;
    return result;
}

extern "C" int access(const char* path, int mode)
{
    if (t_state.counting) {
        ++t_state.counts.accessCalls;
        const char* flag = benchhooks::flagPathOrNull();
        if (flag != nullptr && std::strcmp(path, flag) == 0) {
            ++t_state.counts.flagTests;
        }
    }
    return faccessat(AT_FDCWD, path, mode, 0);
}

extern "C" int fsync(int fd)
{
    static const benchhooks::SyncEntry s_fnReal = benchhooks::nextSync("fsync");
    return benchhooks::countedSync(s_fnReal, fd);
}

extern "C" int fdatasync(int fd)
{
    static const benchhooks::SyncEntry s_fnReal = benchhooks::nextSync("fdatasync");
    return benchhooks::countedSync(s_fnReal, fd);
}

extern "C" int rename(const char* from, const char* to)
{
    if (t_state.counting) {
        const size_t n = std::strlen(benchhooks::g_szStoragePath);
        const bool storage = n > 0 && to != nullptr && std::strncmp(to, benchhooks::g_szStoragePath, n) == 0;
        ++(storage ? t_state.counts.storageRenames : t_state.counts.otherRenames);
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" void* malloc(size_t size)
{
    benchhooks::noteAllocation(size);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    benchhooks::noteAllocation(count * size);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* ptr, size_t size)
{
    benchhooks::noteAllocation(size);
    return __libc_realloc(ptr, size);
}

extern "C" void free(void* ptr)
{
    __libc_free(ptr);
}

extern "C" void* memalign(size_t alignment, size_t size)
{
    benchhooks::noteAllocation(size);
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    benchhooks::noteAllocation(size);
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    benchhooks::noteAllocation(size);
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

// operator new goes through the counting malloc, so each allocation is counted once.
void* operator new(size_t size)
{
    void* block = malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size == 0 ? 1 : size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size == 0 ? 1 : size);
}

void operator delete(void* ptr) noexcept
{
    free(ptr);
}

void operator delete[](void* ptr) noexcept
{
    free(ptr);
}

void operator delete(void* ptr, size_t) noexcept
{
    free(ptr);
}

void operator delete[](void* ptr, size_t) noexcept
{
    free(ptr);
}
