// Debug-level flag file reader and the pair-text converters.
#include "SensorKeyVal.h"

#include "DevicePath.h"

#include "QeFile.h"

#include <cstdlib>
#include <unistd.h>

std::atomic<int> g_nDebugLevel{1};
std::atomic<bool> g_bEnAssert{false};

namespace {
constexpr char kDebugFlagFile[] = "/tmp/Debug.sign";
constexpr int kDefaultDebugLevel = 1;
} // namespace

// Line 1 of the flag file is the debug level, line 2 the assertion switch; a missing file means
// level 1 without assertions, an unreadable one keeps the previous values.
void updateDebugLevel()
{
    const std::string path = devpath::map(kDebugFlagFile);
    if (access(path.c_str(), F_OK) != 0) {
        g_nDebugLevel = kDefaultDebugLevel;
        g_bEnAssert = false;
        return;
    }
    QeFile file;
    if (!file.open(path, QeFile::modeRead)) {
        return;
    }
    const std::string level = QeFile::ReadOneLine(file.getFileHandle());
    g_nDebugLevel = level.empty() ? kDefaultDebugLevel : std::atoi(level.c_str());
    const std::string enable = QeFile::ReadOneLine(file.getFileHandle());
    g_bEnAssert = !enable.empty() && std::atoi(enable.c_str()) != 0;
    file.close();
}
