// sensorctl's global options, read before the first command word.
#pragma once

#include <string>

namespace ctl
{

struct Options {
    std::string root;           // --root; empty: the default root of the checkout
    std::string device = "ipc"; // --device: sample machine of a new root
    bool deviceGiven = false;
    bool fresh = false;  // --fresh: rebuild the root from the sample device
    bool create = false; // --create: a root that does not exist may be made
    int channel = 1;     // --channel
    bool clockGiven = false;
    int hour = 0; // --time
    int minute = 0;
    bool debugGiven = false;
    int debugLevel = 1; // --debug
    bool speedGiven = false;
    double speed = 1.0;   // --speed; without it see defaultSpeed
    bool json = false;    // --json
    bool trace = false;   // --trace
    std::string log;      // --log: the library's own lines are kept in this file
    bool verbose = false; // --verbose: the library's own lines are shown on standard error
    bool help = false;    // --help, -h
    bool version = false; // --version
    bool manual = false;  // --manual-page: the manual page on standard output (the build makes it)
};

// Time scale when --speed is not given: one-shot command lists run every library wait a hundred
// times faster, so that the start's pauses do not dominate; the shell keeps real time.
constexpr double kOneShotSpeed = 0.01;

// The sample machines a new root can be made from.
bool isDeviceKind(const std::string& kind);
const char* deviceKinds();

// Reads the options in argv[1..] up to the first word that is not an option; next is its index.
// False with a reason for an unknown option, a missing or malformed value.
bool parseOptions(int argc, char** argv, Options& options, int& next, std::string& why);
// True when word names a global option (so that one placed after the command can be refused
// clearly).
bool isGlobalOption(const std::string& word);

} // namespace ctl
