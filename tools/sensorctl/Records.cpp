// Results of the parameter commands as records built from what was observed.
#include "Records.h"

#include "DeviceRoot.h"
#include "Trace.h"
#include "Validate.h"

#include "ispsim.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace ctl
{

namespace
{

// A whole scheme file is read at most this big: far more pairs than a scheme holds.
constexpr long long kMaxSchemeFileBytes = 8LL * 4096;

// The scheme starts at -1, so if getParamScheme leaves it alone, recordOf and activeFile see a
// negative number and refuse it.
int activeSchemeOf(ISensorController& controller)
{
    int scheme = -1;
    controller.getParamScheme(scheme);
    return scheme;
}

// Reads one key of a scheme from the controller's cache. On false, value is left as it was, so a
// caller that ignores the result keeps its own default, as applyPairs and readControls do with 0.
bool recordOf(ISensorController& controller, int scheme, u32 key, s32& value)
{
    u32 stored = 0;
    // The sign is tested before the cast: -1 turned into a u32 would ask the cache for scheme
    // 4294967295.
    if (scheme < 0 || controller.getKeyValFromCache(static_cast<u32>(scheme), key, stored) < 0) {
        return false;
    }
    // The cache holds unsigned words and the record is signed: 0xFFFFFFFF comes back as -1.
    value = static_cast<s32>(stored);
    return true;
}

// The first record of key in a scheme file's pairs, as the library's record readers take it.
bool fileValueOf(const std::vector<Pair>& pairs, u32 key, s32& value)
{
    // The order of the pairs decides between duplicates: with (34,50)(34,60) in the file, key 34
    // reads as 50.
    for (const Pair& pair : pairs) {
        if (pair.key == key) {
            value = pair.value;
            return true;
        }
    }
    return false;
}

// The active scheme's file on this machine and its pairs; false for the factory set or a file
// that cannot be read.
bool activeFile(Host& host, ISensorController& controller, int scheme, std::string& file,
                std::vector<Pair>& pairs)
{
    // Numbered schemes run from 0 to schemeSum() - 1. The index schemeSum() itself stands for the
    // factory set, which has no file; file then stays empty, and setRecordText goes by that.
    if (scheme < 0 || static_cast<u32>(scheme) >= controller.schemeSum()) {
        return false;
    }
    file = controller.schemeFileName(scheme);
    long long bytes = 0;
    return readSchemeFile(hostPath(host.root(), file), pairs, bytes);
}

// Every SET on the ISP channel since mark, and for each pair whether its command was among them.
void noteSets(const Host& host, int ispChannel, const TrafficMark& mark, SetRecord& out)
{
    // The trace may hold calls of other channels and other options, so both are filtered out
    // first. A refused SET still goes into out.sent, but only one with result 0 marks a pair as
    // reached.
    for (const ispsim::Call& call : callsSince(mark)) {
        if (call.channel != ispChannel || call.option != IA_CMD_OPT_SET) {
            continue;
        }
        out.sent.push_back(
            {static_cast<u32>(call.cmd), ispCommandName(host, call.cmd), call.sentValue, call.result});
        // There is no break: two pairs that share a command are both marked, and a later SET of
        // the same command overwrites sent, which leaves the last accepted value.
        for (PairOutcome& item : out.pairs) {
            if (static_cast<u32>(call.cmd) == item.ispCmd && call.result == 0) {
                item.reached = true;
                item.sent = call.sentValue;
            }
        }
    }
}

// Writes either a list of items or min, max and step, never both, so a reader of the JSON can tell
// the kind by which fields are there. An item without a name gets null.
nlohmann::ordered_json rangeJson(const controls::Range& range)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["source"] = range.source;
    if (range.kind == controls::Range::kItems) {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (const controls::Item& item : range.items) {
            items.push_back({{"value", item.value}, {"name", jsonOrNull(!item.name.empty(), item.name)}});
        }
        json["items"] = items;
    } else {
        json["min"] = range.min;
        json["max"] = range.max;
        json["step"] = range.step;
    }
    return json;
}

} // namespace

// Puts the observations of applyPairs into words. The cases are tried in order and the first that
// fits wins, so moving one changes the text of the pairs that fit several.
std::string PairOutcome::outcome() const
{
    if (reached) {
        std::string text = "sent";
        // A differing ISP value is told before a changed sent value. Asked 60, sent 55 and held 55
        // gives "sent as 55"; sent 55 but held 50 gives "sent (the ISP holds 50)".
        if (ispKnown && ispValue != sent) {
            text += " (the ISP holds " + std::to_string(ispValue) + ")";
        } else if (sent != asked) {
            text += " as " + std::to_string(sent);
        }
        if (!inScheme) {
            return text + ", not a scheme key";
        }
        // ", recorded" appears only when the set changed the record: 50 to 60 with 60 asked. When
        // the record held 60 already, the text is just "sent".
        return text + (after == asked && before != asked ? ", recorded"
                       : after == asked                  ? ""
                                                         : ", not recorded");
    }
    // Must come before the next test: a key that never goes to the ISP and already held the value
    // would otherwise be reported as newly recorded.
    if (inScheme && before == asked && after == asked) {
        return "unchanged, not sent";
    }
    if (!ispKey && inScheme && after == asked) {
        return "recorded (a key the ISP never gets)";
    }
    // Left here are records that moved although no SET was accepted, such as 50 before, 300 asked
    // and 255 after: "recorded as 255, nothing reached the ISP".
    if (inScheme && after != before) {
        return "recorded as " + std::to_string(after) + ", nothing reached the ISP";
    }
    return "nothing reached the ISP, not recorded";
}

// Key 34 with 60 and key 35 with -5 give "(34,60)(35,-5)". No pairs give an empty text.
std::string pairText(const std::vector<Pair>& pairs)
{
    std::string text;
    for (const Pair& pair : pairs) {
        text += "(" + std::to_string(pair.key) + "," + std::to_string(pair.value) + ")";
    }
    return text;
}

bool ispValueOf(Host& host, int channel, u32 ispCmd, s32& value)
{

    // Camera IDs count from 1 and ISP channels from 0, so camera 1 is ISP channel 0. The range is
    // tested before the simulator is asked, and on false value is left untouched.
    const int ispChannel = host.controller(channel).cameraID() - 1;
    if (ispChannel < 0 || ispChannel >= ispsim::kChannelSum) {
        return false;
    }
    value = ispsim::value(ispChannel, static_cast<int>(ispCmd));
    return true;
}

// Takes the file as KeyVal structures laid end to end in this machine's byte order, with no
// header. An empty file is a success with no pairs; only a file that cannot be opened gives false.
bool readSchemeFile(const std::string& hostFile, std::vector<Pair>& pairs, long long& bytes)
{
    std::ifstream in(hostFile, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string data;
    char chunk[4096];
    // The last, short chunk makes read fail but still sets gcount, so both are tested. A file of
    // 5000 bytes comes in as 4096 and then 904; the next read gets 0 and ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        data.append(chunk, static_cast<std::size_t>(in.gcount()));
        // The size is tested after the append, so a larger file stops at 36864 bytes, one chunk
        // past the limit of 32768. Then bytes tells how much was read, not how long the file is.
        if (static_cast<long long>(data.size()) > kMaxSchemeFileBytes) {
            break;
        }
    }
    bytes = static_cast<long long>(data.size());
    pairs.clear();
    // Only whole records count: the condition drops a torn record at the end instead of reading
    // past the data.
    for (std::size_t at = 0; at + sizeof(KeyVal) <= data.size(); at += sizeof(KeyVal)) {
        KeyVal kv;
        // Copied out because the bytes in the string need not be aligned for a KeyVal.
        std::memcpy(&kv, data.data() + at, sizeof kv);
        pairs.push_back({kv.key, static_cast<s32>(kv.value)});
    }
    return true;
}

// Works in a fixed order: the record before, the traffic mark, the set, the optional flush, and
// only then the trace, the file and the record after. The outcomes are differences between these
// readings, so none can move across the set.
SetRecord applyPairs(Host& host, int channel, const std::vector<Pair>& pairs, bool record, bool save)
{
    ISensorController& controller = host.controller(channel);
    SetRecord out;
    out.channel = channel;
    out.record = record;
    out.save = save;
    out.scheme = activeSchemeOf(controller);
    for (const Pair& pair : pairs) {
        PairOutcome item;
        item.key = pair.key;
        item.name = host.keyName(pair.key);
        item.asked = pair.value;
        item.item = keyItemName(host, channel, pair.key, pair.value);
        item.ispCmd = ispCommandOf(host, pair.key);
        // Has to be read before setParameters, which may change the record; outcome() compares it
        // with the value read afterwards.
        item.inScheme = recordOf(controller, out.scheme, pair.key, item.before);
        out.pairs.push_back(item);
    }
    // The mark limits noteSets to the calls made from here on, which are those of the set and of
    // the flush.
    const TrafficMark mark = markTraffic(host);
    out.result = controller.setParameters(pairText(pairs), record);
    // The flush does not depend on out.result: when setParameters stops at a key, what it recorded
    // up to there is still flushed.
    if (save) {
        out.flushResult = controller.flush();
        out.flushed = out.flushResult == 0;
    }
    noteSets(host, controller.cameraID() - 1, mark, out);
    std::vector<Pair> filePairs;
    const bool haveFile = activeFile(host, controller, out.scheme, out.file, filePairs);
    for (PairOutcome& item : out.pairs) {
        // Read after the flush. The result can be ignored because inScheme was settled before the
        // set; without a place in the scheme, after stays 0.
        recordOf(controller, out.scheme, item.key, item.after);
        item.ispKey = keyReachesIsp(host, item.key);
        item.ispKnown = item.ispKey && ispValueOf(host, channel, item.ispCmd, item.ispValue);
        s32 stored = 0;
        // The file is compared with what the record holds now, not with what was asked: 300 asked,
        // 255 recorded and 255 in the file counts as saved.
        item.saved = haveFile && fileValueOf(filePairs, item.key, stored) && stored == item.after;
        // One differing pair is enough and later pairs cannot clear it. A key missing from a
        // readable file counts too, while a key outside the scheme has nothing to save.
        out.unsaved = out.unsaved || (item.inScheme && haveFile && !item.saved);
    }
    return out;
}

nlohmann::ordered_json setRecordJson(const SetRecord& record)
{
    // A number that was not observed is written as null instead of its default 0, so a script can
    // tell a value of 0 from no value at all.
    nlohmann::ordered_json pairs = nlohmann::ordered_json::array();
    for (const PairOutcome& item : record.pairs) {
        pairs.push_back({{"key", item.key},
                         {"name", item.name},
                         {"value", item.asked},
                         {"item", jsonOrNull(!item.item.empty(), item.item)},
                         {"reachedIsp", item.reached},
                         {"sent", jsonOrNull(item.reached, item.sent)},
                         {"isp", jsonOrNull(item.ispKnown, item.ispValue)},
                         {"recorded", jsonOrNull(item.inScheme, item.after)},
                         {"saved", item.saved},
                         {"outcome", item.outcome()}});
    }
    nlohmann::ordered_json sent = nlohmann::ordered_json::array();
    for (const SentCall& call : record.sent) {
        sent.push_back(
            {{"cmd", call.cmd}, {"name", call.name}, {"value", call.value}, {"result", call.result}});
    }
    return {{"channel", record.channel},
            {"scheme", record.scheme},
            {"record", record.record},
            {"result", record.result},
            {"pairs", pairs},
            {"sent", sent},
            {"file", jsonOrNull(!record.file.empty(), record.file)},
            {"saved", record.save && record.flushed && !record.unsaved},
            {"unsaved", record.unsaved}};
}

std::vector<std::string> setRecordText(const SetRecord& record)
{
    std::vector<std::string> lines;
    for (const PairOutcome& item : record.pairs) {
        const std::string label = item.name.empty() ? "key " + std::to_string(item.key)
                                                    : item.name + " (" + std::to_string(item.key) + ")";
        char line[256];
        const std::string value =
            std::to_string(item.asked) + (item.item.empty() ? std::string() : " (" + item.item + ")");
        // The label and value columns are minimum widths, so longer ones push the rest to the
        // right. snprintf cuts the line at 255 characters, and the final zero still fits.
        std::snprintf(line, sizeof line, "  %-36s = %-8s %s", label.c_str(), value.c_str(),
                      item.outcome().c_str());
        lines.push_back(line);
    }
    std::string sent;
    for (const SentCall& call : record.sent) {
        sent += " " + (call.name.empty() ? std::to_string(call.cmd) : call.name) + "=" +
                std::to_string(call.value);
        // Refused calls are listed with their result, since noteSets keeps them although they mark
        // no pair as reached.
        if (call.result != 0) {
            sent += "(refused " + std::to_string(call.result) + ")";
        }
    }
    lines.push_back(record.sent.empty()
                        ? "  sent to the ISP: nothing"
                        : "  sent to the ISP (" + std::to_string(record.sent.size()) + "):" + sent);
    if (record.file.empty()) {
        lines.push_back("  scheme " + std::to_string(record.scheme) +
                        " is the factory set: it has no file to save to");
    } else if (!record.unsaved) {
        lines.push_back("  saved: " + record.file + " holds the record's values");
    } else if (record.save) {
        lines.push_back("  not saved: flush returned " + std::to_string(record.flushResult));
    } else {
        lines.push_back(notSavedLine(record.file));
    }
    return lines;
}

std::string notSavedLine(const std::string& file)
{
    return "  not saved: " + file +
           " keeps the old values and the next run starts from it; add --save, or run flush";
}

bool readControls(Host& host, int channel, ControlsRecord& out, std::string& why)
{
    // When there is no style, why comes from host.style and out has not been touched yet.
    const controls::Description* style = host.style(channel, why);
    if (style == nullptr) {
        return false;
    }
    ISensorController& controller = host.controller(channel);
    out.channel = channel;
    out.scheme = activeSchemeOf(controller);
    std::vector<Pair> filePairs;
    const bool haveFile = activeFile(host, controller, out.scheme, out.file, filePairs);
    // activeFile sets the name before it reads, so an unreadable file would leave its name behind.
    // Cleared, an empty name means there are no file values to compare with.
    if (!haveFile) {
        out.file.clear();
    }
    out.rows.clear();
    for (const KeyVal& factory : style->layout()) {
        ControlRow row;
        row.key = factory.key;
        row.name = host.keyName(factory.key);
        row.ispCmd = ispCommandOf(host, factory.key);
        // The ISP is asked only for keys that are sent to it; for the others the command number is
        // no ground for showing a live value.
        row.ispKnown = keyReachesIsp(host, row.key) && ispValueOf(host, channel, row.ispCmd, row.isp);
        recordOf(controller, out.scheme, row.key, row.record);
        row.fileKnown = haveFile && fileValueOf(filePairs, row.key, row.file);
        // The index after the last numbered scheme addresses the factory set in the cache. When
        // the key is not found there, the value from the style's layout stands in.
        if (!recordOf(controller, static_cast<int>(controller.schemeSum()), row.key, row.factory)) {
            row.factory = static_cast<s32>(factory.value);
        }
        row.rangeKnown = style->rangeOf(controller, row.key, row.range);
        // A key the style has no control for keeps an empty label, but its row is still listed.
        if (const controls::Control* control = style->find(row.key)) {
            row.label = control->label;
        }
        out.rows.push_back(row);
    }
    return true;
}

nlohmann::ordered_json controlRowJson(const ControlRow& row)
{
    // Without a file value, file is null and unsaved is false, because there is nothing to compare
    // the record with.
    return {{"key", row.key},
            {"name", row.name},
            {"label", row.label},
            {"ispCmd", row.ispCmd},
            {"isp", jsonOrNull(row.ispKnown, row.isp)},
            {"record", row.record},
            {"file", jsonOrNull(row.fileKnown, row.file)},
            {"factory", row.factory},
            {"range", row.rangeKnown ? rangeJson(row.range) : nullptr},
            {"unsaved", row.unsaved()}};
}

nlohmann::ordered_json controlsJson(const ControlsRecord& record)
{
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ControlRow& row : record.rows) {
        rows.push_back(controlRowJson(row));
    }
    return {{"channel", record.channel},
            {"scheme", record.scheme},
            {"file", jsonOrNull(!record.file.empty(), record.file)},
            {"controls", rows}};
}

} // namespace ctl
