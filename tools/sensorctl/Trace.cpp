// Names and decodes the ISP traffic and the video notifications, for people and for JSON.
#include "Trace.h"

#include "ToolInternals.h"

#include <cstdint>
#include <cstring>

namespace ctl
{

namespace
{

// ISP commands that no key of the map carries.
struct IspCommand {
    int cmd;
    const char* name;
};

// clang-format off
const IspCommand kIspOwnCommands[] = {
    {IA_CMD_DN_STATE, "DN_STATE"},
    {IA_CMD_HEATER_STATUS, "HEATER_STATUS"},
    {IA_CMD_TEMPERATURE, "TEMPERATURE"},
    {IA_CMD_PTZ_RUN_STATE, "PTZ_RUN_STATE"},
    {IA_CMD_AF_STATISTIC, "AF_STATISTIC"},
    {IA_CMD_CAMERA_VERSION, "CAMERA_VERSION"},
    {IA_CMD_SENSOR_CHECK, "SENSOR_CHECK"},
    {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "DYNAMIC_PARAMS_CMDS"},
};
// clang-format on

// Records that travel in place of a value: the fields of each word, in order. Which commands carry
// the day/night records is the library's own table.
struct RecordShape {
    // One name for each 32-bit word. The pointer carries no length, so fieldSum must equal the
    // size of the array.
    const char* const* fields;
    std::size_t fieldSum;
};

const char* const kDnThrFields[] = {"d2n_thr", "n2d_thr", "dn_sensitivity"};
const char* const kDnTimeFields[] = {"d2n_hour", "d2n_min", "n2d_hour", "n2d_min"};
const char* const kSensorCheckFields[] = {"item1", "item2", "item3", "reply"};
constexpr RecordShape kDnThrShape = {kDnThrFields, 3};
constexpr RecordShape kDnTimeShape = {kDnTimeFields, 4};
constexpr RecordShape kSensorCheckShape = {kSensorCheckFields, 4};

// Records are read as a run of 32-bit words.
constexpr std::size_t kWord = sizeof(uint32_t);

// Copies with memcpy because the bytes need not be aligned for uint32_t. Bytes after the last
// whole word are dropped: 10 bytes give 2 words.
std::vector<uint32_t> words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> out(bytes.size() / kWord);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::memcpy(&out[i], bytes.data() + i * kWord, kWord);
    }
    return out;
}

// Finds the field names by command, asking the library's two day/night tables first. Null means
// that the record has no named fields, and decodeRecord then gives empty text.
const RecordShape* recordShape(int cmd)
{
    const u32 command = static_cast<u32>(cmd);
    if (daynight::findField(daynight::kThrFields, command) != nullptr) {
        return &kDnThrShape;
    }
    if (daynight::findField(daynight::kTimeFields, command) != nullptr) {
        return &kDnTimeShape;
    }
    return cmd == IA_CMD_SENSOR_CHECK ? &kSensorCheckShape : nullptr;
}

// The record of the call as named fields; empty text when there is no record.
std::string decodeRecord(const ispsim::Call& call, nlohmann::ordered_json& json)
{
    if (call.bytes.empty()) {
        return std::string();
    }
    const std::vector<uint32_t> w = words(call.bytes);
    std::string text;
    // Takes words from first on, stores them in the JSON under label and returns them as text. It
    // stops at the end of the record, so a count that claims more words than arrived reads nothing
    // beyond them.
    auto list = [&](std::size_t first, std::size_t count, const char* label) {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        std::string part;
        for (std::size_t i = first; i < first + count && i < w.size(); ++i) {
            part += (part.empty() ? "" : " ") + std::to_string(w[i]);
            items.push_back(static_cast<long long>(w[i]));
        }
        json[label] = items;
        return part;
    };
    // The option is tested before the commands, because a range reply has this layout whatever
    // command it belongs to. Word 4 counts the items, which start at word 5: a count of 3 in a
    // record of 7 words yields only the two items present. Shorter records fall through to the
    // tests below.
    if (call.option == IA_CMD_OPT_GET_PARAM_RNAGE && w.size() >= 5) {
        json["attr_type"] = static_cast<long long>(w[0]);
        json["default"] = static_cast<long long>(w[1]);
        const std::size_t count = std::min<std::size_t>(w[4], IA_DYNAMIC_ITEMS_MAX);
        text = "attr_type=" + std::to_string(w[0]) + " default=" + std::to_string(w[1]) +
               " items=" + list(5, count, "items");
        return text;
    }
    // Word 0 is the count and the commands follow from word 1. The count is capped at the array's
    // maximum before use.
    if (call.cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET && !w.empty()) {
        const std::size_t count = std::min<std::size_t>(w[0], IA_DYNAMIC_CMDS_MAX);
        return "dynamic commands: " + list(1, count, "commands");
    }
    // The version is text, not words. strnlen stops at the record's size when no terminating zero
    // is in it.
    if (call.cmd == IA_CMD_CAMERA_VERSION) {
        const std::string version(
            reinterpret_cast<const char*>(call.bytes.data()),
            strnlen(reinterpret_cast<const char*>(call.bytes.data()), call.bytes.size()));
        json["text"] = version;
        return "version \"" + version + "\"";
    }
    // A short record gives only the fields it has words for: two words of a sensor check yield
    // item1 and item2.
    if (const RecordShape* shape = recordShape(call.cmd)) {
        nlohmann::ordered_json fields = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < shape->fieldSum && i < w.size(); ++i) {
            text += (text.empty() ? "" : " ") + std::string(shape->fields[i]) + "=" + std::to_string(w[i]);
            fields[shape->fields[i]] = static_cast<long long>(w[i]);
        }
        json["record"] = fields;
    }
    return text;
}

} // namespace

// The key map wins over the tool's own table, and keyName is the last resort. The result may be
// empty, which describeCall tests for.
std::string ispCommandName(const Host& host, int cmd)
{
    if (const KeyRow* row = host.findIspCommand(static_cast<u32>(cmd))) {
        return row->name;
    }
    for (const IspCommand& own : kIspOwnCommands) {
        if (own.cmd == cmd) {
            return own.name;
        }
    }
    return host.keyName(static_cast<u32>(cmd));
}

std::string describeCall(const Host& host, const ispsim::Call& call)
{
    std::string text = ispsim::toText(call);
    const std::string name = ispCommandName(host, call.cmd);
    if (!name.empty()) {
        text += "  " + name;
    }
    // decodeRecord fills text and JSON in one pass. Only the text is wanted here, while callJson
    // keeps the JSON and drops the text.
    nlohmann::ordered_json ignored;
    const std::string record = decodeRecord(call, ignored);
    if (!record.empty()) {
        text += "  {" + record + "}";
    }
    return text;
}

nlohmann::ordered_json callJson(const Host& host, const ispsim::Call& call)
{
    // Indexed by the option code, so the order must follow the codes, with an entry for each up to
    // IA_CMD_OPT_EXEC_STATUS.
    static const char* const kOptionNames[] = {"SET", "GET", "RANGE", "CORRECT", "EXEC"};
    const char* option =
        call.option >= 0 && call.option <= IA_CMD_OPT_EXEC_STATUS ? kOptionNames[call.option] : "?";
    // Channels as the user numbers them: ISP channel 0 is channel 1.
    nlohmann::ordered_json json = {{"channel", call.channel + 1},
                                   {"cmd", call.cmd},
                                   {"name", ispCommandName(host, call.cmd)},
                                   {"option", option},
                                   {"value", static_cast<long long>(call.value)},
                                   {"result", call.result}};
    // Adds the decoded fields beside the ones set above, so the object must exist first. A call
    // without bytes adds nothing.
    decodeRecord(call, json);
    return json;
}

// The channel is printed as it comes, without the 1 that callJson adds to an ISP channel.
std::string describeNotification(const Host& host, const Notification& note)
{
    std::string text = "ch" + std::to_string(note.channel) + " notify " + std::to_string(note.key) + " = " +
                       std::to_string(note.value);
    const std::string name = host.keyName(static_cast<u32>(note.key));
    if (!name.empty()) {
        text += "  " + name;
    }
    return text;
}

nlohmann::ordered_json notificationJson(const Host& host, const Notification& note)
{
    return {{"channel", note.channel},
            {"key", note.key},
            {"name", host.keyName(static_cast<u32>(note.key))},
            {"value", note.value}};
}

// Take the mark before the work to be observed, then hand it to callsSince, notesSince or
// reportTraffic, which show what came after it.
TrafficMark markTraffic(Host& host)
{
    TrafficMark mark;
    mark.calls = ispsim::callCount();
    mark.notes = host.video().count();
    return mark;
}

std::vector<ispsim::Call> callsSince(const TrafficMark& mark)
{
    // Numbered marks hold when the simulator's log is full and drops its oldest calls.
    return ispsim::callsFrom(mark.calls);
}

// The mark is a count, so it is also the index of the first new entry: a mark of 3 with 5
// notifications returns the last two. The size test keeps the start iterator inside the list.
std::vector<Notification> notesSince(Host& host, const TrafficMark& mark)
{
    std::vector<Notification> all = host.video().notifications();
    if (mark.notes >= all.size()) {
        return {};
    }
    return std::vector<Notification>(all.begin() + static_cast<std::ptrdiff_t>(mark.notes), all.end());
}

// Prints the ISP calls first and the notifications after them, so the output does not show how the
// two interleaved in time.
void reportTraffic(Host& host, Output& out, const TrafficMark& mark)
{
    const std::vector<ispsim::Call> calls = callsSince(mark);
    const std::vector<Notification> notes = notesSince(host, mark);
    // JSON gets both arrays even when they are empty, whereas the text form says in words that
    // nothing happened.
    if (out.json()) {
        nlohmann::ordered_json isp = nlohmann::ordered_json::array();
        for (const ispsim::Call& call : calls) {
            isp.push_back(callJson(host, call));
        }
        nlohmann::ordered_json video = nlohmann::ordered_json::array();
        for (const Notification& note : notes) {
            video.push_back(notificationJson(host, note));
        }
        out.data()["isp"] = isp;
        out.data()["video"] = video;
        return;
    }
    if (calls.empty() && notes.empty()) {
        out.text("  (nothing reached the ISP or the video side)");
    }
    for (const ispsim::Call& call : calls) {
        out.text("  isp   %s", describeCall(host, call).c_str());
    }
    for (const Notification& note : notes) {
        out.text("  video %s", describeNotification(host, note).c_str());
    }
}

} // namespace ctl
