// sensorctl's global options, read before the first command word.
#include "Options.h"

#include "Parse.h"
#include "Suggest.h"

#include <cstring>
#include <vector>

namespace ctl
{

namespace
{

const char* const kDeviceKinds[] = {"ipc", "dome", "lpr", "thermal"};

// Options that take a value; the flags below take none.
enum class Opt {
    kRoot,
    kDevice,
    kChannel,
    kTime,
    kDebug,
    kSpeed,
    kJson,
    kTrace,
    kFresh,
    kCreate,
    kLog,
    kVerbose,
    kManual,
    kHelp,
    kVersion
};

struct OptionRow {
    const char* name;
    Opt id;
    bool takesValue;
};

// clang-format off
const OptionRow kOptionSpecs[] = {
    {"--root", Opt::kRoot, true},  {"--device", Opt::kDevice, true}, {"--channel", Opt::kChannel, true},
    {"--time", Opt::kTime, true},  {"--debug", Opt::kDebug, true},   {"--speed", Opt::kSpeed, true},
    {"--json", Opt::kJson, false}, {"--trace", Opt::kTrace, false},  {"--fresh", Opt::kFresh, false},
    {"--create", Opt::kCreate, false}, {"--log", Opt::kLog, true},   {"--verbose", Opt::kVerbose, false},
    {"--manual-page", Opt::kManual, false},
    {"--help", Opt::kHelp, false},
    {"-h", Opt::kHelp, false},       {"--version", Opt::kVersion, false},
};
// clang-format on

// Longest time scale accepted: a thousand times slower than real time.
constexpr double kMaxSpeed = 1000.0;
constexpr int kMaxChannel = 8;

const OptionRow* findOption(const std::string& name)
{
    for (const OptionRow& entry : kOptionSpecs) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

bool applyOption(const OptionRow& entry, const std::string& value, Options& options, std::string& why)
{
    switch (entry.id) {
    case Opt::kRoot:
        if (value.empty()) {
            why = "--root needs a folder";
            return false;
        }
        options.root = value;
        return true;
    case Opt::kDevice:
        if (!isDeviceKind(value)) {
            why = "--device " + value + ": unknown device, use one of " + deviceKinds();
            return false;
        }
        options.device = value;
        options.deviceGiven = true;
        return true;
    case Opt::kChannel:
        if (!parseInt(value, 1, kMaxChannel, options.channel)) {
            why =
                "--channel " + value + ": expected a channel number from 1 to " + std::to_string(kMaxChannel);
            return false;
        }
        return true;
    case Opt::kTime:
        if (!parseClock(value, options.hour, options.minute)) {
            why = "--time " + value + ": expected HH:MM from 00:00 to 23:59";
            return false;
        }
        options.clockGiven = true;
        return true;
    case Opt::kDebug:
        if (!parseInt(value, -1000, 1000, options.debugLevel)) {
            why = "--debug " + value + ": expected a debug level such as 7";
            return false;
        }
        options.debugGiven = true;
        return true;
    case Opt::kSpeed:
        if (!parseDouble(value, 0.0, kMaxSpeed, options.speed)) {
            why = "--speed " + value + ": expected a time scale from 0 to 1000, such as 0.01";
            return false;
        }
        options.speedGiven = true;
        return true;
    case Opt::kJson:
        options.json = true;
        return true;
    case Opt::kTrace:
        options.trace = true;
        return true;
    case Opt::kFresh:
        options.fresh = true;
        return true;
    case Opt::kCreate:
        options.create = true;
        return true;
    case Opt::kLog:
        if (value.empty()) {
            why = "--log needs a file";
            return false;
        }
        options.log = value;
        return true;
    case Opt::kVerbose:
        options.verbose = true;
        return true;
    case Opt::kManual:
        options.manual = true;
        return true;
    case Opt::kHelp:
        options.help = true;
        return true;
    case Opt::kVersion:
        options.version = true;
        return true;
    }
    return false;
}

std::string suggestOption(const std::string& name)
{
    std::vector<std::string> names;
    for (const OptionRow& entry : kOptionSpecs) {
        names.push_back(entry.name);
    }
    const std::string near = closestWord(name, names, false);
    return near.empty() ? std::string() : "; did you mean " + near + "?";
}

} // namespace

bool isDeviceKind(const std::string& kind)
{
    for (const char* known : kDeviceKinds) {
        if (kind == known) {
            return true;
        }
    }
    return false;
}

const char* deviceKinds()
{
    return "ipc, dome, lpr, thermal";
}

bool isGlobalOption(const std::string& word)
{
    return findOption(word.substr(0, word.find('='))) != nullptr;
}

bool parseOptions(int argc, char** argv, Options& options, int& next, std::string& why)
{
    int i = 1;
    while (i < argc) {
        const std::string word = argv[i];
        if (word != "-h" && (word.size() < 2 || word.compare(0, 2, "--") != 0)) {
            break;
        }
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const OptionRow* entry = findOption(name);
        if (entry == nullptr) {
            why = "unknown option " + name + suggestOption(name) + " (see sensorctl --help)";
            return false;
        }
        std::string value;
        if (entry->takesValue) {
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                why = name + " needs a value";
                return false;
            }
        } else if (equals != std::string::npos) {
            why = name + " takes no value";
            return false;
        }
        if (!applyOption(*entry, value, options, why)) {
            return false;
        }
        ++i;
    }
    next = i;
    return true;
}

} // namespace ctl
