// API handlers over the simulated device and the files: ISP ranges, day/night, clock, traffic,
// scheme files and the diversity preview.
#include "Api.h"

#include "DeviceRoot.h"
#include "Parse.h"
#include "Records.h"
#include "StylePage.h"
#include "Verdicts.h"

#include "ToolInternals.h"

#include "QeDeviceTime.h"
#include "ispsim.h"
#include "sensor.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace ctl
{

namespace
{

// These two are the values apiDayNight hands to ispsim::setDayNight. apiState reads the state back
// from the ISP as "night" for a value other than 0, so day has to stay 0.
constexpr int kDayState = 0;
constexpr int kNightState = 1;
constexpr char kMergedStylePattern[] = "/tmp/merge_style_ch%d.xml";
// A style file larger than this is no style of ours.
constexpr long long kMaxStyleBytes = 4LL * 1024 * 1024;
// The controller copies the detail text into a field of this size, terminator included.
constexpr std::size_t kDetailBytes = sizeof(ModuleConfig::szDetail);

// Controllers number their cameras from 1 and the simulator its channels from 0, so camera 1 is
// ISP channel 0. Pass the result, not the API channel, to the ispsim calls.
int ispChannelOf(ServeSession& session, int channel)
{
    return session.ctx.host.controller(channel).cameraID() - 1;
}

// Asks the simulator afresh on each call, which lets apiSetRange use it after a change to show the
// list as the ISP now holds it.
nlohmann::json rangesJson(ServeSession& session, int channel)
{
    // Started as an array on purpose: a default json is null, and a channel without dynamic
    // commands should answer with an empty list.
    nlohmann::json list = nlohmann::json::array();
    for (const ispsim::DynamicCmd& cmd : ispsim::dynamicCommands(ispChannelOf(session, channel))) {
        list.push_back({{"cmd", cmd.cmd},
                        {"name", session.ctx.host.keyName(cmd.cmd)},
                        {"default", cmd.def},
                        {"items", cmd.items},
                        {"attrType", cmd.attr_type}});
    }
    return list;
}

// Reads a whole file, or returns false if it is missing, not a regular file, larger than maxBytes
// or unreadable. An empty file is a success with empty text. The error_code overloads keep
// filesystem errors from being thrown out of the handler.
bool readText(const std::string& path, long long maxBytes, std::string& text)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return false;
    }
    const auto size = fs::file_size(path, ec);
    // The error is tested first because file_size returns the largest possible value on failure. A
    // file of exactly maxBytes still passes.
    if (ec || static_cast<long long>(size) > maxBytes) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    // Judged by the input stream, since copying an empty file sets the fail bit on the output
    // stream instead. A file that could not be opened leaves the input neither good nor at its
    // end, which gives false.
    return in.good() || in.eof();
}

// The cache hands out unsigned words while scheme files hold signed values, so the word is cast
// back: 0xffffffff becomes -1. A value of 0 may mean a missing key, so callers must look at found
// before using the result.
s32 cachedValue(ISensorController& controller, u32 scheme, u32 key, bool& found)
{
    u32 value = 0;
    found = controller.getKeyValFromCache(scheme, key, value) >= 0;
    return static_cast<s32>(value);
}

// The family's style as the library picks it for the channel, before any diversity rule.
bool baseStyle(ServeSession& session, int channel, std::string& text)
{
    const StyleFiles& files = chooseFiles(session.ctx.host.controller(channel).cameraID(),
                                          session.ctx.host.machine().getDeviceType());
    return readText(hostPath(session.ctx.host.root(), files.style), kMaxStyleBytes, text);
}

// Checks the text before apiSetDiversity stops the controller, so a refused text leaves the
// channel running as it was. On false, why holds the message for the reply.
bool detailAllowed(const std::string& detail, std::string& why)
{
    if (detail.empty()) {
        why = "the detail text is empty: give the module's detail, such as \"(sensor=VS2M27)(lensId=3)\"";
        return false;
    }
    // The terminator needs one byte of the field, so a text as long as the field is already too
    // long. With a 64-byte field, for example, 63 characters pass and 64 are refused.
    if (detail.size() >= kDetailBytes) {
        why = "the detail text has " + std::to_string(detail.size()) + " characters; the controller keeps " +
              std::to_string(kDetailBytes - 1);
        return false;
    }
    for (unsigned char c : detail) {
        // Accepts space to tilde. Control characters, line breaks and the bytes of UTF-8 letters
        // fail, such as 0xC3, the first byte of an accented e.
        if (c < 0x20 || c > 0x7e) {
            why = "the detail text holds a character that is not printable ASCII";
            return false;
        }
    }
    return true;
}

} // namespace

ApiReply apiRanges(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    reply.body = {{"channel", channel}, {"commands", rangesJson(session, channel)}};
    return reply;
}

// Replaces the default and the item list of one dynamic command. All input is checked before
// setDynamicCommands is called, so a refused request changes nothing in the simulator.
ApiReply apiSetRange(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    long long cmd = 0;
    long long def = 0;
    // intMember fills reply with its own 400 message, so the failure path returns that reply as it
    // is.
    if (!intMember(request, "cmd", 0, INT_MAX, cmd, reply) ||
        !intMember(request, "default", 0, INT_MAX, def, reply)) {
        return reply;
    }
    // The conditional yields a json value, not a reference into the body, and binding it to a
    // const reference keeps it alive for the function. A missing member becomes null, which the
    // array test below refuses.
    const nlohmann::json& items = request.body.contains("items") ? request.body["items"] : nlohmann::json();
    if (!items.is_array() || items.empty() || items.size() > IA_DYNAMIC_ITEMS_MAX) {
        return apiError(400,
                        "\"items\" is a list of 1 to " + std::to_string(IA_DYNAMIC_ITEMS_MAX) + " values");
    }
    std::vector<uint32_t> values;
    for (const nlohmann::json& item : items) {
        // The integer test comes first because 2.5 would otherwise be cut to 2 by get. The limit
        // of INT_MAX also makes the later conversion to uint32_t lossless.
        if (!item.is_number_integer() || item.get<long long>() < 0 || item.get<long long>() > INT_MAX) {
            return apiError(400, "item " + item.dump() + " is not an integer from 0 to " +
                                     std::to_string(INT_MAX));
        }
        values.push_back(item.get<uint32_t>());
    }
    // The default must be among the items: items 10, 20, 30 with default 20 pass, and with default
    // 25 the request is refused.
    bool defaultListed = false;
    for (uint32_t value : values) {
        defaultListed = defaultListed || value == def;
    }
    if (!defaultListed) {
        return apiError(400, "the default " + std::to_string(def) + " is not one of the items");
    }
    const int ispChannel = ispChannelOf(session, channel);
    // This is a copy of the simulator's list. Edits through target stay local until the whole list
    // is handed back, so the other commands must remain in it unchanged.
    std::vector<ispsim::DynamicCmd> commands = ispsim::dynamicCommands(ispChannel);
    ispsim::DynamicCmd* target = nullptr;
    for (ispsim::DynamicCmd& entry : commands) {
        target = entry.cmd == cmd ? &entry : target;
    }
    if (target == nullptr) {
        return apiError(400, "command " + std::to_string(cmd) + " is not a dynamic command of the ISP");
    }
    target->def = static_cast<uint32_t>(def);
    target->items = values;
    ispsim::setDynamicCommands(ispChannel, commands);
    session.ctx.host.forgetStyles(); // the live ranges changed
    // What the library now makes of it: the control as the dynamic style draws it.
    StyleModel style;
    std::string why;
    readStyle(session.ctx.host.controller(channel).getUIStyleFile(), style, why);
    const controls::Control* control = style.find(static_cast<u32>(cmd));
    // The control is null when the style just read has none for this command. The commands are
    // read again from the simulator, not echoed from the request.
    reply.body = {{"channel", channel},
                  {"commands", rangesJson(session, channel)},
                  {"control", control != nullptr ? controlJson(*control) : nlohmann::json()}};
    return reply;
}

// Sets the state in the simulator and then asks the controller for it, so the reply shows both
// what was asked and what the library reports.
ApiReply apiDayNight(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    // A missing state becomes null, which equals neither word, so it takes the same 400 path and
    // is printed as null in the message.
    const nlohmann::json& state = request.body.contains("state") ? request.body["state"] : nlohmann::json();
    if (state != "day" && state != "night") {
        return apiError(400, "\"state\" is \"day\" or \"night\", not " + state.dump());
    }
    ispsim::setDayNight(ispChannelOf(session, channel), state == "day" ? kDayState : kNightState);
    // Starts at -1 so that a controller that writes no state is not mistaken for one reporting 0.
    int reported = -1;
    session.ctx.host.controller(channel).getDNState(reported);
    reply.body = {{"channel", channel}, {"state", state}, {"library", reported}};
    return reply;
}

// Fixes the device clock at a given minute or releases it again. The clock is shared by the whole
// process, so unlike the range handlers this one reads no channel.
ApiReply apiClock(ServeSession& session, const ApiRequest& request)
{
    const nlohmann::json& time = request.body.contains("time") ? request.body["time"] : nlohmann::json();
    int hour = 0;
    int minute = 0;
    if (time == "off") {
        QeDeviceTime::clearFixedTime();
        // The session flag has to change together with QeDeviceTime, because apiState reports the
        // flag and not the clock's own setting.
        session.clockFixed = false;
    } else if (time.is_string() && parseClock(time.get<std::string>(), hour, minute)) {
        QeDeviceTime::setFixedTime(hour, minute);
        session.clockFixed = true;
    } else {
        return apiError(400, "\"time\" is \"HH:MM\" (00:00 to 23:59) or \"off\", not " + time.dump());
    }
    ApiReply reply;
    reply.body = {{"fixed", session.clockFixed}, {"time", deviceClock()}};
    return reply;
}

// Lists the calls newest first. The since and limit parameters narrow the ISP calls; the video
// notes are returned from the first one on.
ApiReply apiTraffic(ServeSession& session, const ApiRequest& request)
{
    long long since = 0;
    long long limit = LLONG_MAX; // every call unless the request asks for the newest few
    // Both parameters go through the same check, and target points at the variable to fill. An
    // absent parameter keeps its default, so a plain request starts at call 0.
    for (auto [name, target] : {std::pair<const char*, long long*>{"since", &since}, {"limit", &limit}}) {
        if (request.query.count(name) != 0 && !parseInt(request.query.at(name), 0, LLONG_MAX, *target)) {
            return apiError(400, std::string(name) + " \"" + request.query.at(name) + "\" is not a count");
        }
    }
    const std::size_t total = ispsim::callCount();
    // The later of two starting points wins. With 100 calls, since 10 and limit 20, the choice is
    // between 10 and 80, so calls 80 to 99 are listed. A since beyond the total is cut to the
    // total and gives an empty list.
    const std::size_t first =
        std::max<std::size_t>(static_cast<std::size_t>(std::min<long long>(since, total)),
                              total > static_cast<std::size_t>(limit) ? total - limit : 0);
    nlohmann::json calls = callsJsonSince(session, first);
    std::reverse(calls.begin(), calls.end());
    nlohmann::json notes = notesJsonSince(session, 0);
    std::reverse(notes.begin(), notes.end());
    ApiReply reply;
    reply.body = {{"total", total}, {"isp", calls}, {"video", notes}};
    return reply;
}

ApiReply apiLibrary(ServeSession& session, const ApiRequest& request)
{
    long long since = 0;
    if (request.query.count("since") != 0 && !parseInt(request.query.at("since"), 0, LLONG_MAX, since)) {
        return apiError(400, "since \"" + request.query.at("since") + "\" is not a count");
    }
    std::size_t total = 0;
    // The library log may be absent from the context. The reply then has total 0 and no lines
    // rather than an error. With a log, linesSince also sets total.
    const std::vector<std::string> lines =
        session.ctx.library != nullptr
            ? session.ctx.library->linesSince(static_cast<std::size_t>(since), total)
            : std::vector<std::string>();
    ApiReply reply;
    reply.body = {{"total", total}, {"lines", lines}};
    return reply;
}

// Sets each stored scheme file of the channel against the values the controller holds in its
// cache, once for the factory set and once for the file's own scheme.
ApiReply apiFiles(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    ISensorController& controller = session.ctx.host.controller(channel);
    std::vector<FileVerdict> verdicts;
    std::string why;
    if (!storedFileVerdicts(session.ctx.host, verdicts, why)) {
        return apiError(500, why);
    }
    // The factory set sits one past the last scheme in the cache. With 4 schemes, the files belong
    // to 0 to 3 and the factory values are under 4.
    const u32 factory = controller.schemeSum();
    nlohmann::json files = nlohmann::json::array();
    for (const FileVerdict& verdict : verdicts) {
        if (verdict.channel != channel) {
            continue;
        }
        nlohmann::json entry(verdictJson(verdict));
        entry["text"] = verdictText(verdict);
        std::vector<Pair> pairs;
        long long bytes = -1;
        int differFromFactory = 0;
        int differFromRecord = 0;
        // A file that cannot be read is still listed with its verdict, and both counts stay 0.
        // Zero differences therefore do not prove that the file was compared.
        if (readSchemeFile(hostPath(session.ctx.host.root(), verdict.file), pairs, bytes)) {
            for (const Pair& pair : pairs) {
                bool found = false;
                // cachedValue must stand left of the test of found, because it is the call that
                // sets it. A file value of 60 against a cached 50 adds 1; a key the cache does not
                // hold adds 0.
                differFromFactory += cachedValue(controller, factory, pair.key, found) != pair.value && found;
                differFromRecord += cachedValue(controller, static_cast<u32>(verdict.scheme), pair.key,
                                                found) != pair.value &&
                                    found;
            }
        }
        entry["differFromFactory"] = differFromFactory;
        entry["unsaved"] = differFromRecord;
        files.push_back(entry);
    }
    reply.body = {{"channel", channel}, {"scheme", activeSchemeOf(controller)}, {"files", files}};
    return reply;
}

ApiReply apiDump(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    ISensorController& controller = session.ctx.host.controller(channel);
    int scheme = -1;
    const std::string word = request.query.count("scheme") != 0 ? request.query.at("scheme") : "";
    // The upper limit leaves out the factory set, which has an index in the cache but is not
    // offered as a file here.
    if (!parseInt(word, 0, static_cast<int>(controller.schemeSum()) - 1, scheme)) {
        return apiError(400, "scheme \"" + word + "\": the files are those of schemes 0 to " +
                                 std::to_string(controller.schemeSum() - 1));
    }
    const std::string file = controller.schemeFileName(scheme);
    std::vector<Pair> pairs;
    long long bytes = -1;
    if (!readSchemeFile(hostPath(session.ctx.host.root(), file), pairs, bytes)) {
        return apiError(404, file + " is missing or unreadable");
    }
    nlohmann::json list = nlohmann::json::array();
    for (const Pair& pair : pairs) {
        nlohmann::json entry = keyJson(session, pair.key);
        bool found = false;
        entry["file"] = pair.value;
        // The same found flag serves both lookups, so each result has to be turned into a value or
        // null before the next lookup overwrites it. Null means the cache has no such key, which
        // differs from a value of 0.
        const s32 factory = cachedValue(controller, controller.schemeSum(), pair.key, found);
        entry["factory"] = found ? nlohmann::json(factory) : nlohmann::json();
        const s32 record = cachedValue(controller, static_cast<u32>(scheme), pair.key, found);
        entry["record"] = found ? nlohmann::json(record) : nlohmann::json();
        list.push_back(entry);
    }
    reply.body = {
        {"channel", channel}, {"scheme", scheme}, {"file", file}, {"bytes", bytes}, {"pairs", list}};
    return reply;
}

// Compares three stages of the style: the base file, the merged file and the style the controller
// serves. Tab changes come from the first step and control changes from the second.
ApiReply apiDiversity(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    ISensorController& controller = session.ctx.host.controller(channel);
    char name[64];
    // The merged file is named by the camera number itself, without the step down to the ISP
    // channel. The longest int gives 34 characters, which fits the buffer with its terminator.
    std::snprintf(name, sizeof name, kMergedStylePattern, controller.cameraID());
    std::string baseText;
    std::string mergedText;
    StyleModel base;
    StyleModel merged;
    StyleModel dynamic;
    std::string why;
    if (!baseStyle(session, channel, baseText) ||
        !readText(hostPath(session.ctx.host.root(), name), kMaxStyleBytes, mergedText) ||
        !readStyle(baseText, base, why) || !readStyle(mergedText, merged, why) ||
        !readStyle(controller.getUIStyleFile(), dynamic, why)) {
        return apiError(500, "the styles could not be compared: " + (why.empty() ? std::string(name) : why));
    }
    reply.body = {{"channel", channel},
                  {"detail", session.details[channel - 1]},
                  {"moduleDetail", session.ctx.host.module(channel).getDetail()},
                  {"tabs", tabChanges(base, merged)},
                  {"controls", controlChanges(merged, dynamic)}};
    return reply;
}

// Restarts one controller with another detail text and answers with the comparison from
// apiDiversity.
ApiReply apiSetDiversity(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    const nlohmann::json& detail =
        request.body.contains("detail") ? request.body["detail"] : nlohmann::json();
    std::string why;
    if (!detail.is_string()) {
        return apiError(400, "\"detail\" is the module detail text, such as \"(sensor=VS2M27)(lensId=3)\"");
    }
    if (!detailAllowed(detail.get<std::string>(), why)) {
        return apiError(400, why);
    }
    // The same steps as a restart of the host application: stop the controller, start it again.
    ISensorController& controller = session.ctx.host.controller(channel);
    // A copy, so the new text goes to the controller while the host's module keeps its own detail.
    // apiDiversity reports that one as moduleDetail, beside the text in use.
    ModuleConfigure module = session.ctx.host.module(channel);
    module.setDetail(detail.get<std::string>());
    controller.uinit();
    controller.init(module);
    session.ctx.host.forgetStyles();
    // Recorded before the start is checked, so after a failed start the session still names the
    // text the controller was last given. Channel 1 is at index 0.
    session.details[channel - 1] = module.getDetail();
    if (!controller.getSensorStatus()) {
        return apiError(500, "the controller did not start with that detail text");
    }
    return apiDiversity(session, request);
}

} // namespace ctl
