// The debug flag file: the debug level and the assertion switch that every report reads.
#include "SensorKeyVal.h"

#include "DevicePath.h"
#include "RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <string>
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
} // namespace

// Line 1 of the flag file is the debug level, line 2 the assertion switch; a missing file means
// level 1 without assertions, an unreadable one (or one that is not a regular file) keeps the
// previous values. Only the first bytes are read, so a line cut there counts as ended.
void updateDebugLevel()
{
    std::vector<std::string> lines;
    if (!regularfile::readFirstLines(devpath::map(kDebugFlagFile), kFlagFileLines, kFlagFileBytes, lines)) {
        if (errno == ENOENT || errno == ENOTDIR) {
            g_nDebugLevel = kDefaultDebugLevel;
            g_bEnAssert = false;
        }
        return;
    }
    const std::string level = lines.size() > 0 ? lines[0] : std::string();
    g_nDebugLevel = level.empty() ? kDefaultDebugLevel : std::atoi(level.c_str());
    const std::string enable = lines.size() > 1 ? lines[1] : std::string();
    g_bEnAssert = !enable.empty() && std::atoi(enable.c_str()) != 0;
}
