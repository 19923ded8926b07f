// sensorctl's global options, read before the first command word.
#include "Options.h"

#include "Parse.h"
#include "Suggest.h"

#include <cstring>

namespace ctl
{

namespace
{

// Reads the words before the command into an Options, guided by kOptionSpecs, which ties each
// spelling to an Opt and says whether it takes a value. parseOptions splits a word at '=', looks
// up the name, fetches the value and passes both to applyOption, which checks and stores it. The
// first failure ends the parse with a reason, while settings from earlier words stay in place.
// Suggestions and isGlobalOption use the same table, so a new option needs a row there and a case
// in applyOption.
const char* const kDeviceKinds[] = {"ipc", "dome", "lpr", "thermal"};

// Longest time scale accepted: a thousand times slower than real time.
constexpr double kMaxSpeed = 1000.0;
// A limit for parsing only: how many channels the device has is not known until Host::load has
// read the module list.
constexpr int kMaxChannel = 8;

// A path option's value: any text but an empty one.
bool readPath(const std::string& value, std::string& path, const char* refusal, std::string& why)
{
    if (value.empty()) {
        why = refusal;
        return false;
    }
    path = value;
    return true;
}

// The readers of the options that take a value: false with the reason when the value does not fit.
bool readRoot(const std::string& value, Options& options, std::string& why)
{
    return readPath(value, options.root, "--root needs a folder", why);
}

bool readDevice(const std::string& value, Options& options, std::string& why)
{
    if (!isDeviceKind(value)) {
        why = "--device " + value + ": unknown device, use one of " + deviceKinds();
        return false;
    }
    options.device = value;
    return true;
}

bool readChannel(const std::string& value, Options& options, std::string& why)
{
    if (!parseInt(value, 1, kMaxChannel, options.channel)) {
        why = "--channel " + value + ": expected a channel number from 1 to " + std::to_string(kMaxChannel);
        return false;
    }
    return true;
}

bool readTime(const std::string& value, Options& options, std::string& why)
{
    if (!parseClock(value, options.hour, options.minute)) {
        why = "--time " + value + ": expected HH:MM from 00:00 to 23:59";
        return false;
    }
    return true;
}

bool readDebug(const std::string& value, Options& options, std::string& why)
{
    if (!parseInt(value, -1000, 1000, options.debugLevel)) {
        why = "--debug " + value + ": expected a debug level such as 7";
        return false;
    }
    return true;
}

bool readSpeed(const std::string& value, Options& options, std::string& why)
{
    if (!parseDouble(value, 0.0, kMaxSpeed, options.speed)) {
        why = "--speed " + value + ": expected a time scale from 0 to 1000, such as 0.01";
        return false;
    }
    return true;
}

bool readLog(const std::string& value, Options& options, std::string& why)
{
    return readPath(value, options.log, "--log needs a file", why);
}

// An option: the reader of its value (null for a flag, which takes none) and the switch it sets
// once read (for a value option, that it was given; null when nothing records that).
struct OptionRow {
    const char* name;
    bool (*readValue)(const std::string& value, Options& options, std::string& why);
    bool Options::*given;
};

const OptionRow kOptionSpecs[] = {
    {"--root", readRoot, nullptr},
    {"--device", readDevice, &Options::deviceGiven},
    {"--channel", readChannel, nullptr},
    {"--time", readTime, &Options::clockGiven},
    {"--debug", readDebug, &Options::debugGiven},
    {"--speed", readSpeed, &Options::speedGiven},
    {"--json", nullptr, &Options::json},
    {"--trace", nullptr, &Options::trace},
    {"--fresh", nullptr, &Options::fresh},
    {"--create", nullptr, &Options::create},
    {"--log", readLog, nullptr},
    {"--verbose", nullptr, &Options::verbose},
    {"--manual-page", nullptr, &Options::manual},
    {"--help", nullptr, &Options::help},
    {"-h", nullptr, &Options::help},
    {"--version", nullptr, &Options::version},
};

// The match is exact and case matters; an abbreviation such as "--chan" is not found.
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
    if (entry.readValue != nullptr && !entry.readValue(value, options, why)) {
        return false;
    }
    if (entry.given != nullptr) {
        options.*entry.given = true;
    }
    return true;
}

std::string suggestOption(const std::string& name)
{
    return didYouMean(closestWord(name, namesOf(kOptionSpecs), false));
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

// Repeats kDeviceKinds as one text for messages; a new kind has to be added in both places.
const char* deviceKinds()
{
    return "ipc, dome, lpr, thermal";
}

bool isGlobalOption(const std::string& word)
{
    // Without '=' find gives npos and substr keeps the whole word; "--speed=2" is looked up as
    // "--speed".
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
        if (entry->readValue != nullptr) {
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
