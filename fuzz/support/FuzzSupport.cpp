// Set-up of the fuzz targets on the shared test support: a private device root, the flag file,
// the process's controller, input splitting.
#include "FuzzSupport.h"

#include "ISensorController.h"
#include "VelmarTime.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport
{
// A fuzz run on a broken set-up would only report that set-up: stop at once.
void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz set-up: %s\n", what.c_str());
    std::exit(1);
}
} // namespace testsupport

namespace fuzzsupport
{

const char kPartSeparator[] = "\n----\n";

void initialise()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    const char* root = std::getenv("SENSOR_ROOT");
    // Never let a fuzz run write to the real device folders.
    if ((root == nullptr || *root == '\0') && !testsupport::makeTemporaryRoot("sensorfuzz")) {
        std::abort();
    }
    testsupport::createDeviceFolders();
    // Level 7 formats every report (their buffers are part of what is fuzzed); 0: never abort.
    const char* level = std::getenv("FUZZ_DEBUG_LEVEL");
    writeFile("/tmp/Debug.sign", std::string(level != nullptr ? level : "7") + "\n0\n");
    VelmarTime::setTimeScale(0);
}

ISensorController& controller()
{
    // Never destroyed: libFuzzer may end the process from any thread at any time.
    static ISensorController* const instance = new ISensorController();
    return *instance;
}

std::vector<std::string> split(const uint8_t* data, size_t size, size_t parts)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    const std::string separator(kPartSeparator);
    size_t pos = 0;
    while (out.size() + 1 < parts) {
        size_t next = text.find(separator, pos);
        if (next == std::string::npos) {
            break;
        }
        out.push_back(text.substr(pos, next - pos));
        pos = next + separator.size();
    }
    out.push_back(pos <= text.size() ? text.substr(pos) : std::string());
    out.resize(parts);
    return out;
}

} // namespace fuzzsupport
