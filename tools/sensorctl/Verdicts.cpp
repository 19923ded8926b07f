// Verdicts on the stored files, decided by the library's own rule.
#include "Verdicts.h"

#include "DeviceRoot.h"
#include "Records.h"
#include "Validate.h"

#include "ToolInternals.h"

#include <fstream>

namespace ctl
{

namespace
{

// Compares the files on the device with what the library expects and says what happens to each at
// the next start. storedFileVerdicts judges the version file first, because any fate but kTaken
// there overrides the verdicts of the scheme files that exist. Each scheme file is then read into
// records, fitted to the style's layout with fitSchemeRecords and checked against the live ranges
// of its channel. verdictJson and verdictText only present the finished verdicts.
FileVerdict versionVerdict(Host& host)
{
    FileVerdict verdict;
    verdict.file = schemefiles::kVersionFile;
    verdict.what = "parameter-file layout version";
    const std::string path = hostPath(host.root(), schemefiles::kVersionFile);
    verdict.bytes = regularFileSize(path);
    uint32_t stored = 0;
    std::ifstream in(path, std::ios::binary);
    // The size is tested first, so nothing is read from a path that gave no regular file. A file
    // of 3 bytes opens, but the read comes up short and leaves this false.
    const bool read = verdict.bytes >= 0 && in.read(reinterpret_cast<char*>(&stored), sizeof stored);
    const std::string library = std::to_string(host.libraryVersion());
    if (verdict.bytes < 0) {
        verdict.fate = fileExists(path) ? FileVerdict::kUnreadable : FileVerdict::kMissing;
        verdict.detail = "no version file: every scheme file is made again from the factory set";
    } else if (!read) {
        verdict.fate = FileVerdict::kRebuilt;
        verdict.detail = "too short to hold a version: every scheme file is made again from the factory set";
    } else if (static_cast<long long>(stored) != host.libraryVersion()) {
        verdict.fate = FileVerdict::kRebuilt;
        verdict.detail = "version " + std::to_string(stored) + ", the library's is " + library +
                         ": every scheme file is made again from the factory set";
    } else {
        // The fate is left at its default, kTaken. Extra bytes change only the detail: a file of
        // 10 bytes is still taken, with 6 reported as ignored.
        verdict.detail = "version " + library + ", the library's";
        if (verdict.bytes != static_cast<long long>(sizeof stored)) {
            verdict.detail += "; " + std::to_string(verdict.bytes - 4) + " bytes after it are ignored";
        }
    }
    // The start may already have replaced the version file, so the file alone can look up to date.
    // The version seen before the start tells that the scheme files were made again; a negative
    // one means there is nothing to tell.
    if (host.versionBeforeStart() >= 0 && host.versionBeforeStart() != host.libraryVersion()) {
        verdict.detail += " (at this start it held " + std::to_string(host.versionBeforeStart()) +
                          ", so the scheme files were made again)";
    }
    return verdict;
}

void judgeSchemeFile(Host& host, int channel, const controls::Description& style, FileVerdict& verdict)
{
    const std::string path = hostPath(host.root(), verdict.file);
    std::vector<Pair> pairs;
    verdict.bytes = regularFileSize(path);
    if (verdict.bytes < 0 || !readSchemeFile(path, pairs, verdict.bytes)) {
        verdict.fate = fileExists(path) ? FileVerdict::kUnreadable : FileVerdict::kMissing;
        verdict.detail = verdict.fate == FileVerdict::kMissing ? "no file: made from the factory set"
                                                               : "not a readable file";
        return;
    }
    const std::vector<KeyVal>& layout = style.layout();
    std::vector<KeyVal> records;
    for (const Pair& pair : pairs) {
        // The cast keeps the bits of a negative value: -1 is stored as 4294967295 and becomes -1
        // again when it is cast back to s32 for the range check.
        records.push_back({pair.key, static_cast<u32>(pair.value)});
    }
    // Sized before the call because fitSchemeRecords gets only a bare pointer to write to: it
    // needs one slot for each key of the layout.
    std::vector<KeyVal> fitted(layout.size());
    const SchemeFitResult fit =
        fitSchemeRecords(records, layout.data(), static_cast<u32>(layout.size()), fitted.data());
    const std::string sum = std::to_string(layout.size());
    switch (fit.fit) {
    case SchemeFit::kAsStored:
        verdict.fate = FileVerdict::kTaken;
        verdict.detail = sum + " pairs in the layout's order";
        // A pair takes 8 bytes, so a layout of 41 keys needs 328. A file of 332 bytes has no extra
        // pair, but 332 % 8 is 4, and the detail reports 4 bytes as ignored.
        if (records.size() > layout.size() || verdict.bytes % 8 != 0) {
            verdict.detail += "; " +
                              std::to_string(verdict.bytes - 8LL * static_cast<long long>(layout.size())) +
                              " bytes after them are ignored";
        }
        break;
    case SchemeFit::kCompleted:
        verdict.fate = FileVerdict::kCompleted;
        verdict.detail = "gives " + std::to_string(fit.nRead) + " of " + sum + " pairs" +
                         (verdict.bytes % 8 != 0 ? " and half of one" : "") + "; the other " +
                         std::to_string(fit.nFromFactory) + " come from the factory set";
        break;
    case SchemeFit::kByKey:
        // nFirstOther indexes both the records and the layout, so it has to be a position that
        // exists in both, the first one where their keys differ.
        verdict.fate = FileVerdict::kTakenByKey;
        verdict.detail = "another layout (record " + std::to_string(fit.nFirstOther) + " holds key " +
                         std::to_string(records[fit.nFirstOther].key) + ", expected " +
                         std::to_string(layout[fit.nFirstOther].key) + "): values taken by key, " +
                         std::to_string(fit.nFromFactory) + " of " + sum + " keys from the factory set";
        break;
    }
    // Walks the fitted pairs, not the raw records, so keys that the layout lacks are not judged. A
    // key without a known range is passed over.
    for (const KeyVal& kv : fitted) {
        controls::Range range;
        if (style.rangeOf(host.controller(channel), kv.key, range) &&
            !controls::allows(range, static_cast<s32>(kv.value))) {
            verdict.outside.push_back({kv.key, static_cast<s32>(kv.value), controls::rangeText(range)});
        }
    }
}

} // namespace

// These words go into both the JSON and the text output, so changing one changes what scripts
// read. The switch has no default, which lets the compiler warn when a new fate has no name here.
const char* fateName(FileVerdict::Fate fate)
{
    switch (fate) {
    case FileVerdict::kTaken:
        return "taken";
    case FileVerdict::kCompleted:
        return "completed from the factory set";
    case FileVerdict::kTakenByKey:
        return "taken by key";
    case FileVerdict::kRebuilt:
        return "rebuilt";
    case FileVerdict::kMissing:
        return "missing";
    case FileVerdict::kUnreadable:
        return "unreadable";
    }
    return "?";
}

// On failure the list is not emptied: it keeps the version verdict and those of the channels
// before the one whose style could not be read.
bool storedFileVerdicts(Host& host, std::vector<FileVerdict>& out, std::string& why)
{
    out.clear();
    const FileVerdict version = versionVerdict(host);
    out.push_back(version);
    // A missing, unreadable or short version file counts as well as one with another number, since
    // each leads to a rebuild of the scheme files.
    const bool rebuilt = version.fate != FileVerdict::kTaken;
    for (int channel = 1; channel <= host.channelSum(); ++channel) {
        const controls::Description* style = host.style(channel, why);
        if (style == nullptr) {
            return false;
        }
        ISensorController& controller = host.controller(channel);
        for (u32 scheme = 0; scheme < controller.schemeSum(); ++scheme) {
            FileVerdict verdict;
            verdict.channel = channel;
            verdict.scheme = static_cast<int>(scheme);
            verdict.file = controller.schemeFileName(static_cast<int>(scheme));
            verdict.what = "channel " + std::to_string(channel) + " scheme " + std::to_string(scheme);
            judgeSchemeFile(host, channel, *style, verdict);
            // A missing file keeps its own verdict, as it is made from the factory set either way.
            // For the others the stored values will be replaced, so the list of values out of
            // range no longer applies and is cleared.
            if (rebuilt && verdict.fate != FileVerdict::kMissing) {
                verdict.fate = FileVerdict::kRebuilt;
                verdict.detail = "made again from the factory set, as the version file asks";
                verdict.outside.clear();
            }
            out.push_back(verdict);
        }
    }
    return true;
}

nlohmann::ordered_json verdictJson(const FileVerdict& verdict)
{
    // Made an array explicitly, because a default JSON value would print as null instead of []
    // when no value is out of range.
    nlohmann::ordered_json outside = nlohmann::ordered_json::array();
    for (const OutOfRange& item : verdict.outside) {
        outside.push_back({{"key", item.key}, {"value", item.value}, {"allowed", item.allowed}});
    }
    return {{"file", verdict.file},
            {"what", verdict.what},
            {"channel", jsonOrNull(verdict.channel > 0, verdict.channel)},
            {"scheme", jsonOrNull(verdict.scheme >= 0, verdict.scheme)},
            {"bytes", jsonOrNull(verdict.bytes >= 0, verdict.bytes)},
            {"verdict", fateName(verdict.fate)},
            {"detail", verdict.detail},
            {"outOfRange", outside},
            {"clean", verdict.clean()}};
}

std::string verdictText(const FileVerdict& verdict)
{
    std::string text = std::string(fateName(verdict.fate)) + ": " + verdict.detail;
    if (!verdict.outside.empty()) {
        text += "; " + std::to_string(verdict.outside.size()) + " value" +
                (verdict.outside.size() == 1 ? "" : "s") + " outside the allowed range, sent as stored:";
        for (const OutOfRange& item : verdict.outside) {
            text +=
                " " + std::to_string(item.key) + "=" + std::to_string(item.value) + " (" + item.allowed + ")";
        }
    }
    return text;
}

} // namespace ctl
