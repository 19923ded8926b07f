// Host machine information: reads deviceType, hardwareModel and hardwareCode from key=value lines.
#include "SystemInfoParser.h"

#include "QeFile.h"
#include "StringHandler.h"

#include <vector>

namespace
{

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

// Fills info from the file at path. Blank lines, lines starting with '#', lines without '=' and
// unknown keys are skipped; a deviceType that is not a decimal number is skipped too, and the
// last valid one counts. false, with info untouched, when the file cannot be read or holds no
// valid deviceType.
bool SystemInfoParser::parseMachineInfo(const std::string& path, MachineInfo& info)
{
    QeFile file;
    if (!file.open(path, QeFile::modeRead)) {
        return false;
    }
    std::vector<std::string> lines;
    if (!file.ReadLines(lines)) {
        return false;
    }

    MachineInfo parsed;
    bool haveType = false;
    for (const std::string& raw : lines) {
        std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = trimmed(line.substr(0, eq));
        std::string value = trimmed(line.substr(eq + 1));
        if (key == "deviceType") {
            int type = 0;
            if (StringHandler::str2type<int>(value, type)) {
                parsed.setDeviceType(type);
                haveType = true;
            }
        } else if (key == "hardwareModel") {
            parsed.setHardwareModel(value);
        } else if (key == "hardwareCode") {
            parsed.setHardwareCode(value);
        }
    }
    if (!haveType) {
        return false;
    }
    info = parsed;
    return true;
}
