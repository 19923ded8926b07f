// The debug flag file: the debug level and the assertion switch that every report reads.
#include "SensorKeyVal.h"

#include "DevicePath.h"
#include "RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

std::atomic<int> g_nDebugLevel{1};
std::atomic<bool> g_bEnAssert{false};

namespace
{
constexpr char kDebugFlagFile[] = "/tmp/Debug.sign";
constexpr int kDefaultDebugLevel = 1;
// The flag file holds two short numbers; every report reads it, so a huge or endless file (it lies
// in a folder anyone may write) costs no more than this.
constexpr size_t kFlagFileLines = 2;
constexpr size_t kFlagFileBytes = 128;

// Every report reads the flag file, so its mapped path is made once (the root is read once too).
const std::string& debugFlagPath()
{
    static const std::string s_strPath = devpath::map(kDebugFlagFile);
    return s_strPath;
}

// The globals are written only when the file says something else: every report of every thread
// comes here, and an unchanged value need not make its cache line bounce between cores. The level
// and the switch are independent and each is re-read by the thread that just stored it, so no
// ordering with other memory is needed.
void storeFlags(int level, bool enable)
{
    if (g_nDebugLevel.load(std::memory_order_relaxed) != level) {
        g_nDebugLevel.store(level, std::memory_order_relaxed);
    }
    if (g_bEnAssert.load(std::memory_order_relaxed) != enable) {
        g_bEnAssert.store(enable, std::memory_order_relaxed);
    }
}
} // namespace

// Line 1 of the flag file is the debug level, line 2 the assertion switch; a missing file means
// level 1 without assertions, an unreadable one (or one that is not a regular file) keeps the
// previous values. Only the first bytes are read, so a line cut there counts as ended. Without the
// file (a camera in service) a report costs the one existence test.
void updateDebugLevel()
{
    const std::string& path = debugFlagPath();
    if (::access(path.c_str(), F_OK) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            storeFlags(kDefaultDebugLevel, false);
        }
        return;
    }
    std::vector<std::string> lines;
    if (!regularfile::readFirstLines(path, kFlagFileLines, kFlagFileBytes, lines)) {
        if (errno == ENOENT || errno == ENOTDIR) {
            storeFlags(kDefaultDebugLevel, false);
        }
        return;
    }
    const std::string level = lines.size() > 0 ? lines[0] : std::string();
    const std::string enable = lines.size() > 1 ? lines[1] : std::string();
    storeFlags(level.empty() ? kDefaultDebugLevel : std::atoi(level.c_str()),
               !enable.empty() && std::atoi(enable.c_str()) != 0);
}
