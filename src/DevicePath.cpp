// Maps the library's absolute device paths under the folder named by SENSOR_ROOT.
#include "DevicePath.h"

#include <cstdlib>

namespace devpath
{

const std::string& root()
{
    static const std::string s_strRoot = [] {
        const char* value = std::getenv("SENSOR_ROOT");
        std::string text = value != nullptr ? value : "";
        // Mapped paths bring their own leading slash, so "/data//" is cut to "/data" and "/tmp/x"
        // becomes "/data/tmp/x"; a lone "/" stays.
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        return text;
    }();
    return s_strRoot;
}

std::string map(const std::string& path)
{
    return root().empty() ? path : root() + path;
}

bool mapForShell(const std::string& path, std::string& out)
{
    const std::string& base = root();
    if (base.find('\'') != std::string::npos) {
        return false;
    }
    out = base.empty() ? path : "'" + base + "'" + path;
    return true;
}

} // namespace devpath
