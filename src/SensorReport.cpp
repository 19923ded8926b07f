// Report and assertion statements: coloured console lines gated by the debug level, and the error log.
#include "SensorReport.h"

#include "DevicePath.h"
#include "RegularFile.h"
#include "SensorKeyVal.h"

#include "QeLogger.h"

#include <algorithm>
#include <cstdio>
#include <string>

// The C library's assertion-failure routine; <assert.h> hides it in NDEBUG builds, and the
// abort must not depend on how the library was compiled.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept __attribute__((noreturn));

namespace report
{
namespace
{

constexpr char kErrorLog[] = "/mnt/mtd/log/SensorError.log";
constexpr long kLogMaxBytes = 10240;
constexpr int kLogBackups = 3;
constexpr size_t kLogEntryBytes = 500; // one formatted error-log entry; longer texts are cut

struct KindInfo {
    Kind kind;
    const char* tag;
    int minLevelExclusive; // prints when the level is above this
    bool headed;
    bool logged;
    int colour;
};

// One row per statement kind: tag, level test, header, error log, colour.
constexpr KindInfo kKinds[] = {
    {Kind::Assert, "[sensor assert]", -1, true, true, kColourRed},
    {Kind::Warn, "[sensor warn]", 3, true, true, kColourDefault},
    {Kind::Err, "[sensor err]", 5, true, false, kColourDefault},
    {Kind::Dbg, "[sensor dbg]", 5, true, false, kColourDefault},
    {Kind::Info, "[sensor info]", 6, true, false, kColourMagenta},
    {Kind::Trace, "", 5, false, false, kColourDefault},
};

const KindInfo& info(Kind kind)
{
    for (const KindInfo& row : kKinds) {
        if (row.kind == kind) {
            return row;
        }
    }
    return kKinds[0];
}

void writeLogEntries(const char* tag, const char* location, const char* message)
{
    // The host's logger opens the log by name and blocking: a FIFO or device put in its place would
    // stop every reporting thread, so the log is written only where it is a file or still absent.
    const std::string path = devpath::map(kErrorLog);
    if (!regularfile::isAbsentOrRegular(path)) {
        return;
    }
    QeLogger logger;
    logger.init(path, kLogMaxBytes, kLogBackups);
    if (location != nullptr) {
        logger.writeLog(tag, location);
    }
    if (message != nullptr) {
        logger.writeLog(tag, message);
    }
}

// Writes one statement whose level test has passed.
void emit(const KindInfo& kind, bool headed, int colour, const char* unit, const char* func, int line,
          const char* fmt, va_list args)
{
    char message[kLogEntryBytes];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(message, sizeof(message), fmt, copy);
    va_end(copy);

    std::printf("\033[%dm\033[%dm", 0, colour);
    if (headed) {
        std::printf("%s file:%s fun:%s line:%d\n", kind.tag, unit, func, line);
    }
    std::vprintf(fmt, args);
    std::printf("\033[0m");
    std::fflush(stdout);

    if (kind.logged) {
        char location[kLogEntryBytes];
        std::snprintf(location, sizeof(location), "file:%s fun:%s line:%d\n", unit, func, line);
        writeLogEntries(kind.tag, headed ? location : nullptr, message);
    }
}

void vstatement(Kind kind, bool headed, int colour, const char* unit, const char* func, int line,
                const char* fmt, va_list args)
{
    if (!enabled(kind)) {
        return;
    }
    emit(info(kind), headed, colour, unit, func, line, fmt, args);
}

void headless(Kind kind, int colour, const char* unit, const char* func, int line, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vstatement(kind, false, colour, unit, func, line, fmt, args);
    va_end(args);
}

void failed(const char* text, const char* unit, const char* func, const char* signature, int line,
            const char* detail, va_list args)
{
    statement(Kind::Assert, kColourRed, unit, func, line, "%s   ~~~Assertion failed.\n", text);
    if (detail != nullptr) {
        vstatement(Kind::Assert, false, kColourRed, unit, func, line, detail, args);
    } else {
        headless(Kind::Assert, kColourRed, unit, func, line, "%s", "");
    }
    if (g_bEnAssert.load(std::memory_order_relaxed)) {
        __assert_fail("bRet", unit, static_cast<unsigned>(line), signature);
    }
}

} // namespace

int defaultColour(Kind kind)
{
    return info(kind).colour;
}

void logEntry(const char* unit, const char* func, int line, const char* fmt, ...)
{
    char message[kLogEntryBytes];
    const int nPrefix = std::snprintf(message, sizeof(message), "file:%s fun:%s line:%d ", unit, func, line);
    const size_t nUsed = nPrefix > 0 ? std::min(static_cast<size_t>(nPrefix), sizeof(message) - 1) : 0;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message + nUsed, sizeof(message) - nUsed, fmt, args);
    va_end(args);
    writeLogEntries(info(Kind::Warn).tag, nullptr, message);
    // These entries are the only trail of values a start replaced: on storage before it goes on.
    regularfile::File log;
    if (log.openRead(devpath::map(kErrorLog))) {
        log.sync();
    }
}

bool enabled(Kind kind)
{
    updateDebugLevel();
    return g_nDebugLevel.load(std::memory_order_relaxed) > info(kind).minLevelExclusive;
}

void statement(Kind kind, int colour, const char* unit, const char* func, int line, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vstatement(kind, info(kind).headed, colour, unit, func, line, fmt, args);
    va_end(args);
}

bool check(bool ok, const char* text, const char* unit, const char* func, const char* signature, int line)
{
    if (!ok) {
        va_list none{};
        failed(text, unit, func, signature, line, nullptr, none);
    }
    return ok;
}

bool check(bool ok, const char* text, const char* unit, const char* func, const char* signature, int line,
           const char* detail, ...)
{
    if (!ok) {
        va_list args;
        va_start(args, detail);
        failed(text, unit, func, signature, line, detail, args);
        va_end(args);
    }
    return ok;
}

} // namespace report
