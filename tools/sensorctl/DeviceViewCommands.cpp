// Commands that look at the device: info, keys, style, files, the ISP and video logs, scheme files.
#include "CommandHandlers.h"

#include "CommandSupport.h"
#include "DeviceRoot.h"
#include "Parse.h"
#include "Verdicts.h"

#include "DeviceType.h"
#include "ToolInternals.h"
#include "ispsim.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ctl
{

namespace
{

// Reads and reports the state of the device without setting any parameter; the one file written is
// the style export of --out. Arguments go through read functions that the check functions and the
// commands share, so both refuse the same input with the same message. The checks for dump and
// diff only locate a scheme file, while the commands set load and get its pairs too. Each command
// then fills a JSON record and prints matching text, and returns the status that a failed reader
// or ctx.out.fail gave it.
constexpr int kMaxSchemeIndex = 15;
// Largest scheme file dump and diff accept: far more pairs than a scheme holds.
constexpr long long kMaxSchemeFileBytes = 8LL * 4096;

// Device-type ids of the host platform, for people.
struct DeviceName {
    int id;
    const char* name;
};
const DeviceName kDeviceNames[] = {
    {DeviceType::IPCAMERA, "IPCAMERA"},
    {DeviceType::IPDOME, "IPDOME"},
    {DeviceType::LPR, "LPR"},
    {DeviceType::IPP, "IPP"},
    {DeviceType::FACE_DETECT, "FACE_DETECT"},
    {DeviceType::THERMAL_DEVICE, "THERMAL_DEVICE"},
    {DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE, "THERMAL_DOUBLE_SENSOR_DEVICE"},
    {DeviceType::VEHICLE_DETECT, "VEHICLE_DETECT"},
    {DeviceType::AIMULTI_OBJECT_DETECT, "AIMULTI_OBJECT_DETECT"},
    {DeviceType::HUMAN_TEMPERATURE, "HUMAN_TEMPERATURE"},
    {DeviceType::FISHEYE, "FISHEYE"},
    {DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE, "THERMAL_DOUBLE_SENSOR_DOME_DEVICE"},
    {DeviceType::DOMECORE, "DOMECORE"},
    {DeviceType::BINOCULAR_DEVICE, "BINOCULAR_DEVICE"},
    {DeviceType::THERMAL_IPDOME, "THERMAL_IPDOME"},
    {DeviceType::DOMECORE_THERMAL_DEVICE, "DOMECORE_THERMAL_DEVICE"},
};

// Returns null for an id the table lacks, so the caller must supply a text of its own.
const char* deviceName(int id)
{
    for (const DeviceName& entry : kDeviceNames) {
        if (entry.id == id) {
            return entry.name;
        }
    }
    return nullptr;
}

// What a path that is not a regular file is, for the message that refuses it.
const char* whatPathIs(const std::string& path)
{
    // stat follows links, as regularFileSize does, so the message describes the target that was
    // refused and not the link.
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0) {
        return errno == EACCES ? "not reachable (permission denied)" : "no such file";
    }
    if (S_ISDIR(info.st_mode)) {
        return "a folder";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return "a device file";
    }
    if (S_ISSOCK(info.st_mode)) {
        return "a socket";
    }
    return "not a regular file";
}

const char* yesNo(bool b)
{
    return b ? "yes" : "no";
}

struct SchemeFile {
    std::string shown; // as the user named it, or the scheme's device path
    std::string path;  // on this machine
    // Filled by loadSchemeFile; findSchemeFile leaves it empty.
    std::vector<Pair> pairs;
};

// Finds the scheme file a word names: a scheme index of the selected channel, a device path found
// in the root, or a path on this machine. Reports bad input when it is not a scheme file. Before
// the controllers run only paths are checked.
bool findSchemeFile(Context& ctx, const std::string& word, SchemeFile& file, int& status)
{
    int scheme = -1;
    // A number from 0 to 15 is taken as a scheme index, so a file in the current folder named 7
    // has to be given as ./7. A larger number such as 16 is treated as a path.
    if (parseInt(word, 0, kMaxSchemeIndex, scheme)) {
        // How many schemes the channel has is known only from its controller, so before the start
        // the index passes with file left unfilled. A caller that needs the path must have a
        // started host.
        if (!ctx.host.started()) {
            return true;
        }
        // The cast is sound because the parsed index is not negative. With 4 schemes, 0 to 3 pass
        // and 4 is refused.
        if (static_cast<u32>(scheme) >= ctx.controller().schemeSum()) {
            status = ctx.out.fail(kStatusBadInput, "scheme %d has no file: channel %d has schemes 0 to %u",
                                  scheme, ctx.channel, ctx.controller().schemeSum() - 1);
            return false;
        }
        file.shown = ctx.controller().schemeFileName(scheme);
        file.path = hostPath(ctx.host.root(), file.shown);
    } else {
        file.shown = word;
        file.path = word;
        std::error_code ec;
        // The root is searched first, so an absolute path that exists both there and on this
        // machine means the device's file. If the root lacks it, the path is used as given; shown
        // keeps the user's spelling in both cases.
        if (!word.empty() && word[0] == '/' && fs::exists(hostPath(ctx.host.root(), word), ec)) {
            file.path = hostPath(ctx.host.root(), word);
        }
    }
    const long long bytes = regularFileSize(file.path);
    // Only a negative size means that this is no regular file; an empty file gets past here and is
    // refused by the size check below.
    if (bytes < 0) {
        status = ctx.out.fail(kStatusBadInput, "%s: %s, not a scheme file", file.shown.c_str(),
                              whatPathIs(file.path));
        return false;
    }
    // A pair takes 8 bytes: 24 bytes are 3 pairs, while 20 leave a remainder of 4 and are refused.
    // The limit of 32768 bytes allows 4096 pairs and is tested before anything is read into
    // memory.
    if (bytes == 0 || bytes % 8 != 0 || bytes > kMaxSchemeFileBytes) {
        status = ctx.out.fail(kStatusBadInput,
                              "%s is not a scheme file: %lld bytes are not a whole number of "
                              "8-byte pairs (at most %lld bytes)",
                              file.shown.c_str(), bytes, kMaxSchemeFileBytes);
        return false;
    }
    return true;
}

// Reads the scheme file a word names, checked as findSchemeFile does; its keys must be the map's.
bool loadSchemeFile(Context& ctx, const std::string& word, SchemeFile& file, int& status)
{
    if (!findSchemeFile(ctx, word, file, status)) {
        return false;
    }
    long long bytes = 0;
    if (!readSchemeFile(file.path, file.pairs, bytes)) {
        status = ctx.out.fail(kStatusFailed, "%s could not be read", file.shown.c_str());
        return false;
    }
    // The format has no mark to recognise it by, so one key known to the map is taken as proof and
    // the search ends there. A file may therefore hold further keys the map does not know.
    for (const Pair& pair : file.pairs) {
        if (ctx.host.findKey(pair.key) != nullptr) {
            return true;
        }
    }
    status = ctx.out.fail(kStatusBadInput,
                          "%s is not a scheme file: none of its %zu keys is in the key-command map",
                          file.shown.c_str(), file.pairs.size());
    return false;
}

// Sets only what the options name, so the caller's defaults (an empty outFile and a head of -1)
// mean that the option was not given. A repeated option is checked each time and the last one
// counts.
int readStyle(Context& ctx, const Args& args, std::string& outFile, int& head)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The length test makes a trailing --out without a value fall through to the usage message
        // instead of reading past the end.
        if (args[i] == "--out" && i + 1 < args.size()) {
            outFile = args[++i];
            std::error_code ec;
            // Made absolute first because a bare name such as style.xml has an empty parent path,
            // which would fail the folder test; this way its parent is the current folder.
            const fs::path parent = fs::absolute(outFile, ec).parent_path();
            if (fs::is_directory(outFile, ec) || !fs::is_directory(parent, ec)) {
                return ctx.out.fail(kStatusBadInput, "--out %s: not a file in an existing folder",
                                    outFile.c_str());
            }
        } else if (args[i] == "--head" && i + 1 < args.size()) {
            // The increment moves i to the value, so args[i] in the message is the text the user
            // typed.
            if (!parseInt(args[++i], 1, 1000000, head)) {
                return ctx.out.fail(kStatusBadInput, "--head %s: give a number of lines", args[i].c_str());
            }
        } else {
            return ctx.out.fail(kStatusBadInput, "usage: style [--out FILE] [--head N]");
        }
    }
    return kStatusOk;
}

// Without an argument last keeps the caller's value, and cmdIspLog starts it at -1 for the whole
// log.
int readIspLog(Context& ctx, const Args& args, int& last)
{
    if (!args.empty() && !parseInt(args[0], 1, 100000000, last)) {
        return ctx.out.fail(kStatusBadInput, "isp-log %s: give a number of calls", args[0].c_str());
    }
    return kStatusOk;
}

// Finds the scheme file a word names; reads it too when load is set (a check only finds it).
bool takeSchemeFile(Context& ctx, const std::string& word, bool load, SchemeFile& file, int& status)
{
    return load ? loadSchemeFile(ctx, word, file, status) : findSchemeFile(ctx, word, file, status);
}

// What dump names: a scheme file and the keys it lists (every pair when none is named). The
// command reads the file (load); its check only finds it.
struct DumpRequest {
    bool load = false;
    SchemeFile file;
    std::vector<u32> only;
};

// The first argument is used without a length test, so the caller must have made sure it exists.
// The file is settled before the keys are looked at, so a bad file is reported ahead of a bad key.
int readDump(Context& ctx, const Args& args, DumpRequest& request)
{
    int status = kStatusOk;
    if (!takeSchemeFile(ctx, args[0], request.load, request.file, status)) {
        return status;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        u32 key = 0;
        if (!readKey(ctx, args[i], key, status)) {
            return status;
        }
        request.only.push_back(key);
    }
    return kStatusOk;
}

// The two scheme files diff compares; read as dump's is.
struct DiffRequest {
    bool load = false;
    SchemeFile a;
    SchemeFile b;
};

// Needs two arguments to be there already. The second file is not looked at once the first has
// failed, so one problem gives one message.
int readDiff(Context& ctx, const Args& args, DiffRequest& request)
{
    int status = kStatusOk;
    if (!takeSchemeFile(ctx, args[0], request.load, request.a, status) ||
        !takeSchemeFile(ctx, args[1], request.load, request.b, status)) {
        return status;
    }
    return kStatusOk;
}

// What info shows of one channel, read once for the text and the JSON record.
struct ChannelFacts {
    int channel;
    // Refers to the host's controller and does not own it, so the facts are meant for use at once,
    // while the host runs.
    ISensorController& controller;
    const ModuleConfigure& module;
    // The library's own choice of files, never a copy of its table.
    const StyleFiles& family;
    int scheme = -1;
    int mode = -1;
    bool hasSchemeMode = false;
    u32 schemeMode = 0;
    bool wdr = false;
    bool beaway = false;
};

ChannelFacts readChannelFacts(Host& host, int channel, int type)
{
    ISensorController& controller = host.controller(channel);
    // Fills the first four fields by position, so their order in the struct must match this list.
    // The fields after them keep their defaults until the calls below.
    ChannelFacts facts{channel, controller, host.module(channel), chooseFiles(controller.cameraID(), type)};
    controller.getParamScheme(facts.scheme);
    controller.getParamMode(facts.mode);
    // A negative result means the key has no value. The flag keeps that apart from a stored 0,
    // which schemeModeText would show as a fixed scheme.
    facts.hasSchemeMode = controller.getKeyValFromCache(0, KEY_SCHEME_MODE, facts.schemeMode) >= 0;
    controller.getShowWDRFalg(facts.wdr);
    controller.getShowBeawayFalg(facts.beaway);
    return facts;
}

nlohmann::ordered_json channelFactsJson(const ChannelFacts& facts)
{
    ISensorController& controller = facts.controller;
    // nlohmann's json makes an object of this list because each entry is a pair that starts with a
    // string; one entry of another shape would turn the whole into an array. The ordered variant
    // keeps the fields in the order written.
    return {{"channel", facts.channel},
            {"cameraId", controller.cameraID()},
            {"moduleId", controller.getSensorType()},
            {"parameters", facts.module.getParameters()},
            {"detail", facts.module.getDetail()},
            {"family", facts.family.family},
            {"style", facts.family.style},
            {"diversity", facts.family.diversity},
            {"schemes", controller.schemeSum()},
            {"activeScheme", facts.scheme},
            {"parameterMode", facts.mode},
            {"schemeMode", jsonOrNull(facts.hasSchemeMode, facts.schemeMode)},
            {"licencePlate", controller.isLPRMode()},
            {"lens", controller.hasLens()},
            {"thermal", controller.isThermal()},
            {"offersWdr", facts.wdr},
            {"offersBeaway", facts.beaway},
            {"pairsPerScheme", controller.keyValSum()},
            {"mapRows", controller.keyCmdRows()}};
}

// The digits 1 and 2 are part of the fixed texts and must agree with the constants tested here.
// Any other value is printed as it is, so 3 becomes "3 (fixed)".
std::string schemeModeText(const ChannelFacts& facts)
{
    if (!facts.hasSchemeMode) {
        return "(no key 8000)";
    }
    if (facts.schemeMode == SCHEME_MODE_TIME) {
        return "1 (time windows)";
    }
    if (facts.schemeMode == SCHEME_MODE_DAY_NIGHT) {
        return "2 (day and night)";
    }
    return std::to_string(facts.schemeMode) + " (fixed)";
}

void printChannelFacts(Context& ctx, const ChannelFacts& facts)
{
    ISensorController& controller = facts.controller;
    const std::string style = facts.family.style;
    const std::string diversity = facts.family.diversity;
    const bool styleThere = fs::exists(hostPath(ctx.host.root(), style));
    const bool diversityThere = fs::exists(hostPath(ctx.host.root(), diversity));
    ctx.out.text("channel %d%s", facts.channel, facts.channel == ctx.channel ? "   (selected)" : "");
    ctx.out.text("  module    id %d, parameters \"%s\"", controller.getSensorType(),
                 facts.module.getParameters().c_str());
    ctx.out.text("  detail    %s", facts.module.getDetail().c_str());
    ctx.out.text("  family    %s: %s%s, %s%s", facts.family.family, style.c_str(),
                 styleThere ? "" : " (missing)", diversity.c_str(), diversityThere ? "" : " (missing)");
    // User schemes count from 0, so the sum is also the number of the factory set behind them:
    // with 4 user schemes these are 0 to 3, and the factory set is 4.
    ctx.out.text("  schemes   %u user schemes and the factory set (%u); active %d", controller.schemeSum(),
                 controller.schemeSum(), facts.scheme);
    ctx.out.text("  modes     parameter mode %d (%s), scheme mode %s", facts.mode,
                 facts.mode == 0 ? "manual" : "automatic", schemeModeText(facts).c_str());
    ctx.out.text("  flags     licence-plate %s, lens %s, thermal %s, offers WDR %s, offers Beaway %s",
                 yesNo(controller.isLPRMode()), yesNo(controller.hasLens()), yesNo(controller.isThermal()),
                 yesNo(facts.wdr), yesNo(facts.beaway));
    ctx.out.text("  keys      %u pairs per scheme, %d rows in the key-command map", controller.keyValSum(),
                 controller.keyCmdRows());
}

// The first value of each key in a file, as the library's record readers take it.
std::map<u32, s32> firstValues(const SchemeFile& file)
{
    std::map<u32, s32> values;
    for (const Pair& pair : file.pairs) {
        // emplace does not replace a key that is already in the map. The pairs (5,1) and (5,2)
        // leave 5 with the value 1, where an assignment would leave 2.
        values.emplace(pair.key, pair.value);
    }
    return values;
}

} // namespace

// Runs the command's own reader and drops what it read, so the status alone tells whether the line
// is acceptable.
int checkStyle(Context& ctx, const Args& args)
{
    std::string outFile;
    int head = -1;
    return readStyle(ctx, args, outFile, head);
}

int checkIspLog(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readIspLog);
}

// The request's load is false by default, so this settles which file is meant without reading its
// pairs or testing its keys.
int checkDump(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readDump);
}

int checkDiff(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readDiff);
}

int cmdInfo(Context& ctx, const Args&)
{
    Host& host = ctx.host;
    const int type = host.machine().getDeviceType();
    // Null for an unlisted type, which the record and the text below each replace with their own
    // wording.
    const char* typeName = deviceName(type);
    ctx.out.data()["root"] = host.root();
    ctx.out.data()["deviceType"] = type;
    ctx.out.data()["deviceTypeName"] = typeName != nullptr ? typeName : "unknown";
    ctx.out.data()["hardwareModel"] = host.machine().getHardwareModel();
    ctx.out.data()["hardwareCode"] = host.machine().getHardwareCode();
    ctx.out.text("root        %s", host.root().c_str());
    ctx.out.text("device      type %d (%s), hardware model %s, code %s", type,
                 typeName != nullptr ? typeName : "unknown to the library",
                 host.machine().getHardwareModel().c_str(), host.machine().getHardwareCode().c_str());
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    // Channels are numbered from 1 to channelSum inclusive, not from 0.
    for (int channel = 1; channel <= host.channelSum(); ++channel) {
        // One reading serves both the record and the text, so the two cannot disagree about a
        // value held in the facts.
        const ChannelFacts facts = readChannelFacts(host, channel, type);
        channels.push_back(channelFactsJson(facts));
        printChannelFacts(ctx, facts);
    }
    ctx.out.data()["channels"] = channels;
    return kStatusOk;
}

int cmdKeys(Context& ctx, const Args&)
{
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    ctx.out.text("%-4s %-6s %-34s %-6s %s", "row", "key", "name", "isp", "handler");
    int index = 0;
    // The row number is the position in the host's key list, counted from 0, and the same index
    // goes into the record and the table.
    for (const KeyRow& row : ctx.host.keys()) {
        rows.push_back({{"row", index},
                        {"key", row.key},
                        {"name", row.name},
                        {"ispCmd", row.ispCmd},
                        {"handler", row.handler}});
        ctx.out.text("%-4d %-6u %-34s %-6u %s", index, row.key, row.name.c_str(), row.ispCmd,
                     row.handler.c_str());
        ++index;
    }
    ctx.out.data()["keys"] = rows;
    return kStatusOk;
}

int cmdStyle(Context& ctx, const Args& args)
{
    std::string outFile;
    int head = -1;
    const int status = readStyle(ctx, args, outFile, head);
    if (status != kStatusOk) {
        return status;
    }
    const std::string style = ctx.controller().getUIStyleFile();
    // An empty style counts as a failure here, before --out can cut an existing file to nothing.
    if (style.empty()) {
        return ctx.out.fail(kStatusFailed, "the library returned an empty style");
    }
    ctx.out.data()["bytes"] = style.size();
    // With --out the whole style goes to the file and the function returns, so a --head on the
    // same line has no effect.
    if (!outFile.empty()) {
        // Binary mode keeps the bytes exactly as the library returned them, so the size reported
        // matches the text written.
        std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
        out << style;
        // This test also covers a file that could not be opened, since output to a stream that is
        // not open sets its error state.
        if (!out) {
            return ctx.out.fail(kStatusFailed, "cannot write %s", outFile.c_str());
        }
        ctx.out.data()["file"] = outFile;
        ctx.out.text("wrote the dynamic style of channel %d to %s (%zu bytes)", ctx.channel, outFile.c_str(),
                     style.size());
        return kStatusOk;
    }
    std::istringstream lines(style);
    std::string line;
    std::string shown;
    int count = 0;
    int total = 0;
    // The loop goes on after the last line shown, because total has to count them all. With --head
    // 8 and a style of 120 lines, 8 are printed and the closing line says 112 more.
    while (std::getline(lines, line)) {
        ++total;
        if (head < 0 || count < head) {
            ctx.out.text("%s", line.c_str());
            shown += line + "\n";
            ++count;
        }
    }
    if (head >= 0 && total > count) {
        ctx.out.text("... (%d more lines, %zu bytes in all)", total - count, style.size());
    }
    ctx.out.data()["lines"] = total;
    // Without --head the record gets the original text and not the rebuilt one, which adds a line
    // end to its last line even where the style has none.
    ctx.out.data()["style"] = head < 0 ? style : shown;
    return kStatusOk;
}

int cmdFiles(Context& ctx, const Args&)
{
    Host& host = ctx.host;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    // Adds one file to both the record and the text. A missing file is still listed, with its size
    // passed as absent, and its note is left out of the text. The fields of extra are merged last,
    // so they win over a field of the same name.
    auto show = [&](const std::string& device, const std::string& what, const std::string& note,
                    const nlohmann::ordered_json& extra) {
        const long long bytes = regularFileSize(hostPath(host.root(), device));
        nlohmann::ordered_json json = {
            {"file", device}, {"what", what}, {"bytes", jsonOrNull(bytes >= 0, bytes)}};
        json.update(extra);
        files.push_back(json);
        if (bytes < 0) {
            ctx.out.text("  %-52s missing   %s", device.c_str(), what.c_str());
        } else {
            ctx.out.text("  %-52s %6lld B  %s%s", device.c_str(), bytes, what.c_str(), note.c_str());
        }
    };
    // The stored files with the library's verdict on each.
    std::vector<FileVerdict> verdicts;
    std::string why;
    // Without the verdicts there is no list of stored files to show, so the command ends here with
    // the reason given.
    if (!storedFileVerdicts(host, verdicts, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    for (const FileVerdict& verdict : verdicts) {
        show(verdict.file, verdict.what, "; " + verdictText(verdict), verdictJson(verdict));
    }
    for (int channel = 1; channel <= host.channelSum(); ++channel) {
        // The file name carries the camera id, while the description carries the channel number;
        // the two need not be equal.
        show("/tmp/merge_style_ch" + std::to_string(host.controller(channel).cameraID()) + ".xml",
             "channel " + std::to_string(channel) + " merged style", "", nlohmann::ordered_json::object());
    }
    show(kErrorLogPath, "error log", "", nlohmann::ordered_json::object());
    std::string flags;
    {
        std::ifstream in(hostPath(host.root(), kDebugFlagPath));
        std::string line;
        while (std::getline(in, line)) {
            flags += (flags.empty() ? " (" : ", ") + line;
        }
        if (!flags.empty()) {
            flags += ")";
        }
    }
    show(kDebugFlagPath, "debug flags", flags, nlohmann::ordered_json::object());
    ctx.out.data()["files"] = files;
    return kStatusOk;
}

int cmdIspLog(Context& ctx, const Args& args)
{
    int last = -1;
    const int status = readIspLog(ctx, args, last);
    if (status != kStatusOk) {
        return status;
    }
    // Works on a copy, so the total and the calls listed agree even if the log grows during the
    // printing.
    const std::vector<ispsim::Call> calls = ispsim::calls();
    // The sign is tested before the cast, since -1 as an unsigned number would be huge. Of 50
    // calls, a last of 20 starts at 30 and lists 30 to 49; a last of 50 or more starts at 0, which
    // also prevents the subtraction from wrapping round.
    const std::size_t first = last < 0 || static_cast<std::size_t>(last) >= calls.size()
                                  ? 0
                                  : calls.size() - static_cast<std::size_t>(last);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = first; i < calls.size(); ++i) {
        list.push_back(callJson(ctx.host, calls[i]));
        // The number printed is the call's place in the whole log, so it stays the same whatever
        // count was asked for.
        ctx.out.text("%6zu  %s", i, describeCall(ctx.host, calls[i]).c_str());
    }
    ctx.out.data()["total"] = calls.size();
    ctx.out.data()["calls"] = list;
    return kStatusOk;
}

int cmdVideoLog(Context& ctx, const Args&)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Notification& note : ctx.host.video().notifications()) {
        list.push_back(notificationJson(ctx.host, note));
        ctx.out.text("  %s", describeNotification(ctx.host, note).c_str());
    }
    // Tells an empty log apart from a command that printed nothing; the record gets an empty list.
    if (list.size() == 0) {
        ctx.out.text("  (no notification)");
    }
    ctx.out.data()["notifications"] = list;
    return kStatusOk;
}

int cmdDump(Context& ctx, const Args& args)
{
    DumpRequest request;
    // Must be set before readDump runs, or the file would be found but its pairs would stay empty.
    request.load = true;
    const int status = readDump(ctx, args, request);
    if (status != kStatusOk) {
        return status;
    }
    const SchemeFile& file = request.file;
    const std::vector<u32>& only = request.only;
    const u32 expected = ctx.controller().keyValSum();
    // A count other than the active software's is mentioned but is no error, so files of another
    // size can still be looked at. The string built for the note lives until the end of this call,
    // which is long enough for its c_str().
    ctx.out.text("%s: %zu pairs, %zu bytes%s", file.shown.c_str(), file.pairs.size(), file.pairs.size() * 8,
                 file.pairs.size() == expected
                     ? ""
                     : (" (this software's schemes hold " + std::to_string(expected) + " pairs)").c_str());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < file.pairs.size(); ++i) {
        const Pair& pair = file.pairs[i];
        // Starts as true when no key was named, so every pair is listed; otherwise one match is
        // enough. A key that occurs twice in the file is shown twice here, unlike in diff.
        bool wanted = only.empty();
        for (u32 key : only) {
            wanted = wanted || key == pair.key;
        }
        if (!wanted) {
            continue;
        }
        nlohmann::ordered_json item = pairJson(ctx, pair.key, pair.value);
        // The pair's place in the file, not in the filtered list, so the numbers can have gaps
        // when keys are named.
        item["index"] = i;
        list.push_back(item);
        ctx.out.text("  [%3zu] %-36s = %d", i, keyLabel(ctx.host, pair.key).c_str(), pair.value);
    }
    ctx.out.data()["file"] = file.shown;
    ctx.out.data()["bytes"] = file.pairs.size() * 8;
    ctx.out.data()["pairs"] = list;
    return kStatusOk;
}

// Compares by key and not by position, so two files with the same pairs in another order are
// equal. For a = (1,10)(2,20) and b = (1,15)(3,30), key 1 is changed from 10 to 15, key 2 is only
// in a and key 3 only in b.
int cmdDiff(Context& ctx, const Args& args)
{
    DiffRequest request;
    request.load = true;
    const int status = readDiff(ctx, args, request);
    if (status != kStatusOk) {
        return status;
    }
    const SchemeFile& a = request.a;
    const SchemeFile& b = request.b;
    // The maps answer lookups by key, while the loops below run over the pairs themselves, so the
    // differences come out in file order and not sorted by key.
    const std::map<u32, s32> va = firstValues(a);
    const std::map<u32, s32> vb = firstValues(b);
    nlohmann::ordered_json changed = nlohmann::ordered_json::array();
    nlohmann::ordered_json onlyA = nlohmann::ordered_json::array();
    nlohmann::ordered_json onlyB = nlohmann::ordered_json::array();
    ctx.out.text("%s -> %s:", a.shown.c_str(), b.shown.c_str());
    std::set<u32> seen;
    for (const Pair& pair : a.pairs) {
        // insert reports false for a key already met, which skips its later values just as
        // firstValues did when it built the maps.
        if (!seen.insert(pair.key).second) {
            continue; // a repeated key; its first value counts
        }
        const auto other = vb.find(pair.key);
        if (other == vb.end()) {
            onlyA.push_back(pairJson(ctx, pair.key, pair.value));
            ctx.out.text("  %-36s %d -> (absent)", keyLabel(ctx.host, pair.key).c_str(), pair.value);
        } else if (other->second != pair.value) {
            changed.push_back({{"key", pair.key},
                               {"name", ctx.host.keyName(pair.key)},
                               {"a", pair.value},
                               {"b", other->second}});
            ctx.out.text("  %-36s %d -> %d", keyLabel(ctx.host, pair.key).c_str(), pair.value, other->second);
        }
    }
    // From here the set tracks repeats within b. This pass reports only the keys a lacks, because
    // differing values were already found in the first.
    seen.clear();
    for (const Pair& pair : b.pairs) {
        if (seen.insert(pair.key).second && va.find(pair.key) == va.end()) {
            onlyB.push_back(pairJson(ctx, pair.key, pair.value));
            ctx.out.text("  %-36s (absent) -> %d", keyLabel(ctx.host, pair.key).c_str(), pair.value);
        }
    }
    // Keys present on one side count as differences too, so the files are the same only if all
    // three lists are empty.
    const bool same = changed.size() + onlyA.size() + onlyB.size() == 0;
    if (same) {
        ctx.out.text("  (same values)");
    }
    ctx.out.data()["same"] = same;
    ctx.out.data()["a"] = a.shown;
    ctx.out.data()["b"] = b.shown;
    ctx.out.data()["changed"] = changed;
    ctx.out.data()["onlyA"] = onlyA;
    ctx.out.data()["onlyB"] = onlyB;
    // As diff(1): 1 when the files differ.
    return same ? kStatusOk : kStatusFailed;
}

} // namespace ctl
