// Verdicts on the stored files: what the library does with each scheme file and the version file
// at its next start, decided by the library's own rule, and the values outside the live ranges.
#pragma once

#include "Host.h"
#include "Output.h"

#include <string>
#include <vector>

namespace ctl
{

struct OutOfRange {
    u32 key;
    s32 value;
    std::string allowed; // rangeText of the key's range
};

struct FileVerdict {
    enum Fate {
        kTaken,      // taken as it is
        kCompleted,  // the layout's keys in order but short: the rest from the factory set
        kTakenByKey, // another layout: values taken by key, missing keys from the factory set
        kRebuilt,    // the version file names another layout: every scheme file is made again
        kMissing,    // no file: made from the factory set
        kUnreadable, // not a regular file or not readable
    };
    std::string file; // device path
    std::string what; // "channel 1 scheme 0", "parameter-file layout version"
    int channel = 0;  // 0 for the version file
    int scheme = -1;
    Fate fate = kTaken;
    long long bytes = -1;
    std::string detail;              // what decided the fate, for people
    std::vector<OutOfRange> outside; // stored values the live ranges do not allow

    // Taken as it is, with every value allowed.
    bool clean() const { return fate == kTaken && outside.empty(); }
};

const char* fateName(FileVerdict::Fate fate);

// The version file and every scheme file of every channel, as they are now. Needs the controllers
// started (the layout and the ranges are the library's). False with a reason when a channel's
// style cannot be read.
bool storedFileVerdicts(Host& host, std::vector<FileVerdict>& out, std::string& why);

nlohmann::ordered_json verdictJson(const FileVerdict& verdict);
// "taken by key: record 0 holds key 12345, expected 8000; 3 of 41 keys from the factory set"
std::string verdictText(const FileVerdict& verdict);

} // namespace ctl
