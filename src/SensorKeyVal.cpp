// Debug-level flag file reader and the pair-text converters.
#include "SensorKeyVal.h"

#include "DevicePath.h"

#include "QeFile.h"

#include <cstdio>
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

// Pair text: "(key,value)" groups; characters between groups are ignored. The ")" is searched from
// the current position, not from the "(", so a stray ")" ahead of a group makes that group be read
// from its "(" onwards (sscanf stops at the group's own ")") and then read again. Numbers that do
// not parse keep the previous group's values (0 and 0 before the first group). At most capacity
// pairs are stored; the groups after them are ignored.
void keyval_str2st(const std::string& text, KeyVal* out, u32* count, u32 capacity)
{
    if (count == nullptr) {
        return;
    }
    *count = 0;
    if (out == nullptr) {
        return;
    }
    int nKey = 0;
    int nValue = 0;
    size_t nPos = 0;
    while (nPos < text.size() && *count < capacity) {
        const size_t nOpen = text.find('(', nPos);
        if (nOpen == std::string::npos || nOpen == text.size() - 1) {
            break;
        }
        const size_t nClose = text.find(')', nPos);
        if (nClose == std::string::npos) {
            break;
        }
        // A ")" before the "(" leaves no span between them: read from the "(" to the text's end.
        const std::string strGroup =
            nClose > nOpen ? text.substr(nOpen, nClose - nOpen + 1) : text.substr(nOpen);
        std::sscanf(strGroup.c_str(), "(%d,%d)", &nKey, &nValue);
        out[*count].key = static_cast<u32>(nKey);
        out[*count].value = static_cast<u32>(nValue);
        ++*count;
        nPos = nClose + 1;
    }
}

// Appends each pair as "(key,value)", both as signed decimals; out is not cleared first.
void keyval_st2str(std::string& out, const KeyVal* kv, u32 count)
{
    if (kv == nullptr) {
        return;
    }
    char szGroup[32];
    for (u32 i = 0; i < count; ++i) {
        std::snprintf(szGroup, sizeof(szGroup), "(%d,%d)", static_cast<int>(kv[i].key),
                      static_cast<int>(kv[i].value));
        out += szGroup;
    }
}
