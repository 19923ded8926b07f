// Field-of-view sync: moves the visible channel's zoom to the position the device's table gives.
#include "ISensorController.h"

#include "DevicePath.h"
#include "FovRequest.h"
#include "RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace
{

constexpr char kFovTable[] = "/mnt/mtd/hd1/program/config/sync_fov.ini";
// The table holds a few lines; what lies beyond this is not read.
constexpr size_t kFovTableMaxBytes = 1 << 20;
constexpr int kNoRequest = -1;

// Shared by every controller of the process, as the request itself is.
std::mutex& requestLock()
{
    static std::mutex lock;
    return lock;
}

// Leading decimal number as atoi reads it (blanks, a sign, 0 without digits), held to the int range
// so that an overlong number in the table cannot overflow.
int leadingInt(const char* text)
{
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return (int)value;
}

// Value of the entry "<name>=<number>," on a line. The name is found as a substring and the first
// "=" after it is used; an entry without that "=" or without a "," somewhere after it is no entry.
bool entryValue(const std::string& line, const std::string& name, int& value)
{
    const size_t at = line.find(name);
    if (at == std::string::npos) {
        return false;
    }
    const size_t equals = line.find('=', at + name.size());
    if (equals == std::string::npos || line.find(',', equals + 1) == std::string::npos) {
        return false;
    }
    value = leadingInt(line.c_str() + equals + 1);
    return true;
}

} // namespace

void fovrequest::post(int p_nChannel, int p_nKey)
{
    std::lock_guard<std::mutex> guard(requestLock());
    ISensorController::m_nChanneldDosomething = p_nChannel;
    ISensorController::m_nPassKeycmd = p_nKey;
}

int fovrequest::take(int p_nChannel)
{
    std::lock_guard<std::mutex> guard(requestLock());
    if (ISensorController::m_nChanneldDosomething.load() != p_nChannel) {
        return kNoRequest;
    }
    const int nKey = ISensorController::m_nPassKeycmd.exchange(kNoRequest);
    ISensorController::m_nChanneldDosomething = kNoRequest;
    return nKey;
}

int ISensorController::sync_fov()
{
    std::vector<std::string> lines;
    regularfile::readFirstLines(devpath::map(kFovTable), SIZE_MAX, kFovTableMaxBytes, lines);

    const std::string strZoom = "zoom" + std::to_string(m_nCameraID);
    const std::string strFocus = "focus" + std::to_string(m_nCameraID);
    int zoom = -1;
    int focus = -1;
    for (const std::string& line : lines) {
        entryValue(line, strZoom, zoom);
        entryValue(line, strFocus, focus);
        std::printf("zoom= %d,focus= %d \n", zoom, focus);
        if (zoom > 0 && focus > 0) {
            setZoomValue(zoom);
            return 1;
        }
    }
    if (zoom > 0) {
        setZoomValue(zoom);
    }
    return 1;
}
