// Simulated ISP: the ia_ioctrl_v2 entry, per-channel command state, injected failures and the call log.
#include "ispsim.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace ispsim
{
namespace
{

constexpr int kDayNightCmd = 153; // 0 day, anything else night
constexpr int kVersionCmd = 2496;
constexpr int kAnyChannel = -1;
constexpr int kAnyCmd = -1;
constexpr int kAnyOption = -1;
constexpr int kRefused = -1;
constexpr int kForever = -1;

// Records some commands carry in place of a 32-bit value. Each word of a day/night record is the
// value of one command of its group: a SET of any of them stores every word under its own command,
// and a GET answers the command's own value, one word, like any plain command. The sensor check
// is one four-word record both ways.
enum RecordKind { kDnThr, kDnTime, kSensorCheck, kRecordKindSum };

struct RecordShape {
    std::size_t words;
    std::array<uint32_t, 4> defaults;
};

// Defaults: thresholds 70 (day to night) and 30 (night to day) at sensitivity 3; night from
// 18:00 to 06:00; a sensor check that answers 1 in every word.
const RecordShape kRecordShapes[kRecordKindSum] = {
    {3, {70, 30, 3, 0}},
    {4, {18, 0, 6, 0}},
    {4, {1, 1, 1, 1}},
};
static_assert(sizeof(ia_dn_thr_st) == 3 * sizeof(uint32_t), "threshold record is three words");
static_assert(sizeof(ia_dn_time_st) == 4 * sizeof(uint32_t), "time record is four words");

struct RecordCommand {
    int cmd;
    RecordKind kind;
    std::size_t field; // the word this command's key lives in
};

const RecordCommand kRecordCommands[] = {
    {145, kDnThr, 0},  {146, kDnThr, 1},  {154, kDnThr, 2},  {149, kDnTime, 0},
    {150, kDnTime, 1}, {151, kDnTime, 2}, {152, kDnTime, 3}, {IA_CMD_SENSOR_CHECK, kSensorCheck, 0},
};

// Plain commands whose built-in value is not 0. Dynamic commands default to their list's def.
struct ValueDefault {
    int cmd;
    int32_t value;
};

const ValueDefault kValueDefaults[] = {
    {34, 50},      // brightness
    {2337, 50},    // saturation
    {2353, 50},    // contrast
    {2321, 50},    // sharpness
    {1568, 16384}, // zoom position of ratio 1
    {kDayNightCmd, 0},
};

const DynamicCmd kDynamicDefaults[] = {
    {49, 25, {1, 2, 4, 8, 16, 25, 30, 50, 60, 100, 120, 250}, 0}, // maximum shutter, 1/s
    {50, 25, {1, 2, 4, 8, 16, 25, 30, 50, 60, 100, 120, 250}, 0}, // fixed shutter, 1/s
    {1537, 100, {10, 30, 50, 100, 150, 300, 600}, 0},             // focus near limit, cm
    {2368, 0, {0, 1, 2}, 0},                                      // WDR mode
};

// Lens motion mode: a step command moves its position command by one step within the lens's
// limits (zoom ratio 1 to 16 of the library's table, the focus range, the iris range).
struct LensStep {
    int stepCmd;
    int positionCmd;
    int32_t step;
    int32_t min;
    int32_t max;
};

const LensStep kLensSteps[] = {
    {1569, 1568, 512, 16384, 31424},  // zoom in
    {1570, 1568, -512, 16384, 31424}, // zoom out
    {1553, 1552, -64, 0, 4096},       // focus near
    {1554, 1552, 64, 0, 4096},        // focus far
    {83, 82, 256, 256, 25600},        // iris up
    {84, 82, -256, 256, 25600},       // iris down
};

struct Channel {
    std::unordered_map<int, int32_t> values; // plain commands with a value set or preset
    std::unordered_set<int> reached;         // commands a successful SET reached
    std::unordered_map<int, std::vector<uint8_t>> setRecords;
    std::array<uint32_t, 4> sensorCheck;
    std::vector<DynamicCmd> dynamic;
    std::string version;
    std::unordered_map<int, int32_t> execStatus;
};

struct Failure {
    int channel;
    int cmd;
    int option;
    int result;
    int remaining; // kForever for failAlways
};

struct State {
    std::mutex mutex;
    std::array<Channel, kChannelSum> channels;
    std::deque<Call> log;
    std::size_t dropped = 0; // calls the log limit dropped since the last reset or clear
    std::size_t logLimit = kDefaultLogLimit;
    std::vector<Failure> failures;
    bool lensMotion = false; // kept by reset: a host chooses it once
};

Channel freshChannel()
{
    Channel ch;
    ch.sensorCheck = kRecordShapes[kSensorCheck].defaults;
    ch.dynamic.assign(std::begin(kDynamicDefaults), std::end(kDynamicDefaults));
    ch.version = kDefaultVersionText;
    return ch;
}

void resetState(State& s)
{
    for (Channel& ch : s.channels)
        ch = freshChannel();
    s.log.clear();
    s.dropped = 0;
    s.logLimit = kDefaultLogLimit;
    s.failures.clear();
}

// Never destroyed: a thread still calling the entry during process exit must find it alive.
State& state()
{
    static State* s = [] {
        State* fresh = new State;
        resetState(*fresh);
        return fresh;
    }();
    return *s;
}

bool validChannel(int channel)
{
    return channel >= 0 && channel < kChannelSum;
}

// Applies fn to one channel, or to all for kAnyChannel; other channels are ignored.
template <typename Fn> void forChannels(State& s, int channel, Fn fn)
{
    if (channel == kAnyChannel) {
        for (Channel& ch : s.channels)
            fn(ch);
    } else if (validChannel(channel)) {
        fn(s.channels[channel]);
    }
}

const RecordCommand* findRecordCommand(int cmd)
{
    for (const RecordCommand& rc : kRecordCommands)
        if (rc.cmd == cmd)
            return &rc;
    return nullptr;
}

std::size_t recordBytes(RecordKind kind)
{
    return kRecordShapes[kind].words * sizeof(uint32_t);
}

const DynamicCmd* findDynamic(const Channel& ch, int cmd)
{
    for (const DynamicCmd& d : ch.dynamic)
        if (static_cast<int>(d.cmd) == cmd)
            return &d;
    return nullptr;
}

bool isSensorCheck(const RecordCommand* rc)
{
    return rc && rc->kind == kSensorCheck;
}

int32_t currentValue(const Channel& ch, int cmd)
{
    const RecordCommand* rc = findRecordCommand(cmd);
    if (isSensorCheck(rc))
        return static_cast<int32_t>(ch.sensorCheck[rc->field]);
    auto it = ch.values.find(cmd);
    if (it != ch.values.end())
        return it->second;
    if (rc)
        return static_cast<int32_t>(kRecordShapes[rc->kind].defaults[rc->field]);
    if (const DynamicCmd* d = findDynamic(ch, cmd))
        return static_cast<int32_t>(d->def);
    for (const ValueDefault& vd : kValueDefaults)
        if (vd.cmd == cmd)
            return vd.value;
    return 0;
}

void setCurrentValue(Channel& ch, int cmd, int32_t v)
{
    const RecordCommand* rc = findRecordCommand(cmd);
    if (isSensorCheck(rc))
        ch.sensorCheck[rc->field] = static_cast<uint32_t>(v);
    else
        ch.values[cmd] = v;
}

std::vector<uint8_t> bytesOf(const void* data, std::size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + n);
}

int32_t readWord(const void* data)
{
    int32_t v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

void writeWord(void* data, int32_t v)
{
    std::memcpy(data, &v, sizeof v);
}

// Nearest allowed item; on equal distance the larger one, so a value between two shutter steps
// moves to the faster step.
uint32_t nearestItem(const DynamicCmd& d, int32_t v)
{
    std::size_t n = std::min<std::size_t>(d.items.size(), IA_DYNAMIC_ITEMS_MAX);
    if (n == 0)
        return d.def;
    int64_t best = static_cast<int32_t>(d.items[0]);
    for (std::size_t i = 1; i < n; ++i) {
        int64_t item = static_cast<int32_t>(d.items[i]);
        int64_t dItem = item > v ? item - v : v - item;
        int64_t dBest = best > v ? best - v : v - best;
        if (dItem < dBest || (dItem == dBest && item > best))
            best = item;
    }
    return static_cast<uint32_t>(best);
}

// Takes the first matching failure rule (in the order they were added) and uses one of its
// counts. Returns true with the rule's result when the call must fail.
bool takeFailure(State& s, int channel, int cmd, int option, int& result)
{
    for (auto it = s.failures.begin(); it != s.failures.end(); ++it) {
        if ((it->channel != kAnyChannel && it->channel != channel) ||
            (it->cmd != kAnyCmd && it->cmd != cmd) || (it->option != kAnyOption && it->option != option))
            continue;
        result = it->result;
        if (it->remaining != kForever && --it->remaining <= 0)
            s.failures.erase(it);
        return true;
    }
    return false;
}

// Reads what the caller hands in, before anything can fail, so that refused calls are logged
// with the value they carried.
void captureInput(int cmd, int option, const void* data, Call& call)
{
    const RecordCommand* rc = findRecordCommand(cmd);
    if (option == IA_CMD_OPT_SET) {
        if (rc) {
            call.sentBytes = bytesOf(data, recordBytes(rc->kind));
            call.sentValue = readWord(call.sentBytes.data() + rc->field * sizeof(uint32_t));
        } else {
            call.sentValue = readWord(data);
        }
        call.value = call.sentValue;
        call.bytes = call.sentBytes;
    } else if (option == IA_CMD_OPT_CORRECT_PARAM) {
        call.sentValue = readWord(data);
    } else if (option == IA_CMD_OPT_GET && isSensorCheck(rc)) {
        call.sentBytes = bytesOf(data, recordBytes(rc->kind));
    }
}

int doSet(Channel& ch, int cmd, void* data, Call& call)
{
    if (cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET || cmd == kVersionCmd)
        return kRefused;
    if (const RecordCommand* rc = findRecordCommand(cmd)) {
        if (isSensorCheck(rc)) {
            std::memcpy(ch.sensorCheck.data(), data, recordBytes(rc->kind));
        } else {
            for (const RecordCommand& member : kRecordCommands)
                if (member.kind == rc->kind)
                    ch.values[member.cmd] = readWord(call.sentBytes.data() + member.field * sizeof(uint32_t));
        }
        ch.setRecords[cmd] = call.sentBytes;
    } else {
        ch.values[cmd] = call.sentValue;
    }
    ch.reached.insert(cmd);
    return 0;
}

int doGet(Channel& ch, int cmd, void* data, Call& call)
{
    if (cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET) {
        ia_dynamic_params_cmds_st list;
        std::memset(&list, 0, sizeof list);
        list.cmd_cnt = static_cast<uint32_t>(std::min<std::size_t>(ch.dynamic.size(), IA_DYNAMIC_CMDS_MAX));
        for (uint32_t i = 0; i < list.cmd_cnt; ++i)
            list.cmd_list[i] = ch.dynamic[i].cmd;
        std::memcpy(data, &list, sizeof list);
        call.value = static_cast<int32_t>(list.cmd_cnt);
        call.bytes = bytesOf(&list, sizeof list);
        return 0;
    }
    if (cmd == kVersionCmd) {
        char text[kVersionTextBytes] = {};
        std::memcpy(text, ch.version.data(), std::min(ch.version.size(), kVersionTextBytes - 1));
        std::memcpy(data, text, sizeof text);
        call.value = 0;
        call.bytes = bytesOf(text, sizeof text);
        return 0;
    }
    const RecordCommand* rc = findRecordCommand(cmd);
    if (isSensorCheck(rc)) {
        std::memcpy(data, ch.sensorCheck.data(), recordBytes(rc->kind));
        call.value = static_cast<int32_t>(ch.sensorCheck[rc->field]);
        call.bytes = bytesOf(ch.sensorCheck.data(), recordBytes(rc->kind));
        return 0;
    }
    call.value = currentValue(ch, cmd);
    writeWord(data, call.value);
    return 0;
}

int doRange(Channel& ch, int cmd, void* data, Call& call)
{
    const DynamicCmd* d = findDynamic(ch, cmd);
    if (!d)
        return kRefused;
    ia_dynamic_params_attr_st attr;
    std::memset(&attr, 0, sizeof attr);
    attr.attr_type = d->attr_type;
    attr.def_val = d->def;
    attr.items_cnt = static_cast<uint32_t>(std::min<std::size_t>(d->items.size(), IA_DYNAMIC_ITEMS_MAX));
    for (uint32_t i = 0; i < attr.items_cnt; ++i)
        attr.item[i] = d->items[i];
    if (attr.items_cnt > 0) {
        attr.min_val = attr.item[0];
        attr.max_val = attr.item[attr.items_cnt - 1];
    }
    std::memcpy(data, &attr, sizeof attr);
    call.value = static_cast<int32_t>(attr.def_val);
    call.bytes = bytesOf(&attr, sizeof attr);
    return 0;
}

int doCorrect(Channel& ch, int cmd, void* data, Call& call)
{
    const DynamicCmd* d = findDynamic(ch, cmd);
    if (!d)
        return kRefused;
    int32_t corrected = call.sentValue;
    if (d->attr_type == 0)
        corrected = static_cast<int32_t>(nearestItem(*d, call.sentValue));
    writeWord(data, corrected);
    call.value = corrected;
    return 0;
}

int doExecStatus(Channel& ch, int cmd, void* data, Call& call)
{
    auto it = ch.execStatus.find(cmd);
    call.value = it == ch.execStatus.end() ? 0 : it->second;
    writeWord(data, call.value);
    return 0;
}

using OptionHandler = int (*)(Channel&, int, void*, Call&);

// Indexed by option value.
const OptionHandler kOptionHandlers[] = {doSet, doGet, doRange, doCorrect, doExecStatus};
static_assert(sizeof(kOptionHandlers) / sizeof(kOptionHandlers[0]) == IA_CMD_OPT_EXEC_STATUS + 1,
              "one handler per option");

void moveLens(Channel& ch, int cmd)
{
    for (const LensStep& step : kLensSteps) {
        if (step.stepCmd == cmd) {
            const int32_t at = currentValue(ch, step.positionCmd);
            ch.values[step.positionCmd] = std::min(step.max, std::max(step.min, at + step.step));
            return;
        }
    }
}

void appendLog(State& s, Call&& call)
{
    if (s.logLimit == 0)
        return;
    while (s.log.size() >= s.logLimit) {
        s.log.pop_front();
        ++s.dropped;
    }
    s.log.push_back(std::move(call));
}

const char* optionName(int option)
{
    static const char* const kNames[] = {"SET", "GET", "RANGE", "CORRECT", "EXEC"};
    return option >= 0 && option <= IA_CMD_OPT_EXEC_STATUS ? kNames[option] : "?";
}

} // namespace

// Back to built-in defaults on every channel; the log and all failure rules are dropped and
// the log limit returns to kDefaultLogLimit.
void reset()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    resetState(s);
}

// Returns a copy of the log in call order.
std::vector<Call> calls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::vector<Call>(s.log.begin(), s.log.end());
}

// Returns the logged calls of one channel and option in call order; -1 matches any.
std::vector<Call> calls(int channel, int option)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Call> out;
    for (const Call& c : s.log)
        if ((channel == kAnyChannel || c.channel == channel) && (option == kAnyOption || c.option == option))
            out.push_back(c);
    return out;
}

// Returns the SET calls of a channel in call order, refused ones included (see result).
std::vector<Call> sets(int channel)
{
    return calls(channel, IA_CMD_OPT_SET);
}

void clearCalls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log.clear();
    s.dropped = 0;
}

std::size_t callCount()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.dropped + s.log.size();
}

std::vector<Call> callsFrom(std::size_t number, std::size_t* first)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::size_t start = number > s.dropped ? std::min(number - s.dropped, s.log.size()) : 0;
    if (first != nullptr) {
        *first = s.dropped + start;
    }
    return std::vector<Call>(s.log.begin() + static_cast<std::ptrdiff_t>(start), s.log.end());
}

// Keeps at most maxCalls entries, dropping the oldest first, so a long-running host does not
// grow without bound. 0 stops logging.
void setLogLimit(std::size_t maxCalls)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.logLimit = maxCalls;
    while (s.log.size() > s.logLimit) {
        s.log.pop_front();
        ++s.dropped;
    }
}

// Returns one line describing a call, for example "ch0 SET 34 = 50 -> 0".
std::string toText(const Call& call)
{
    char line[160];
    std::snprintf(line, sizeof line, "ch%d %s %d = %d", call.channel, optionName(call.option), call.cmd,
                  static_cast<int>(call.value));
    std::string text = line;
    if (!call.bytes.empty()) {
        text += " [";
        for (std::size_t i = 0; i + sizeof(uint32_t) <= call.bytes.size(); i += sizeof(uint32_t)) {
            if (i)
                text += ' ';
            text += std::to_string(readWord(call.bytes.data() + i));
            if (i >= 15 * sizeof(uint32_t) && i + sizeof(uint32_t) < call.bytes.size()) {
                text += " ...";
                break;
            }
        }
        text += "]";
    }
    text += " -> " + std::to_string(call.result);
    return text;
}

// Returns whether a successful SET reached the command since the last reset (presets through
// setValue, setDayNight and setSensorCheck do not count).
bool hasValue(int channel, int cmd)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return validChannel(channel) && s.channels[channel].reached.count(cmd) != 0;
}

// Returns what a GET would report as the value: the last SET or preset, else the default.
// For 2816 it is word 0.
int32_t value(int channel, int cmd)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!validChannel(channel)) {
        static const Channel kFresh = freshChannel();
        return currentValue(kFresh, cmd);
    }
    return currentValue(s.channels[channel], cmd);
}

// Turns the lens motion mode on or off for every channel (off at start; reset keeps it).
void setLensMotion(bool on)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lensMotion = on;
}

// Presets the value a later GET returns, without logging and without counting as a SET.
void setValue(int channel, int cmd, int32_t v)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    forChannels(s, channel, [&](Channel& ch) { setCurrentValue(ch, cmd, v); });
}

// Returns the bytes of the last successful SET of a record command (145..154, 2816), or an
// empty vector when there was none since reset.
std::vector<uint8_t> record(int channel, int cmd)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!validChannel(channel))
        return {};
    const auto& recs = s.channels[channel].setRecords;
    auto it = recs.find(cmd);
    return it == recs.end() ? std::vector<uint8_t>() : it->second;
}

// Presets the day/night state (command 153): 0 day, other values night.
void setDayNight(int channel, int dnState)
{
    setValue(channel, kDayNightCmd, dnState);
}

// Returns the built-in dynamic command list every channel starts with.
std::vector<DynamicCmd> defaultDynamicCommands()
{
    return std::vector<DynamicCmd>(std::begin(kDynamicDefaults), std::end(kDynamicDefaults));
}

// Replaces a channel's dynamic command list. Only the first 16 commands and the first 64 items
// of each are kept, as the ISP records hold no more.
void setDynamicCommands(int channel, const std::vector<DynamicCmd>& cmds)
{
    std::vector<DynamicCmd> kept(cmds.begin(),
                                 cmds.begin() + std::min<std::size_t>(cmds.size(), IA_DYNAMIC_CMDS_MAX));
    for (DynamicCmd& d : kept)
        if (d.items.size() > IA_DYNAMIC_ITEMS_MAX)
            d.items.resize(IA_DYNAMIC_ITEMS_MAX);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    forChannels(s, channel, [&](Channel& ch) { ch.dynamic = kept; });
}

// Returns a copy of a channel's dynamic command list (empty for an invalid channel).
std::vector<DynamicCmd> dynamicCommands(int channel)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return validChannel(channel) ? s.channels[channel].dynamic : std::vector<DynamicCmd>();
}

// Sets the text GET 2496 reports; only the first 49 bytes are kept so that the reported text
// is always terminated within its 50-byte buffer.
void setVersionText(int channel, const std::string& text)
{
    std::string kept = text.substr(0, kVersionTextBytes - 1);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    forChannels(s, channel, [&](Channel& ch) { ch.version = kept; });
}

// Presets the four words a GET of 2816 returns; a null pointer is ignored.
void setSensorCheck(int channel, const uint32_t words[4])
{
    if (!words)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    forChannels(s, channel, [&](Channel& ch) { std::copy(words, words + 4, ch.sensorCheck.begin()); });
}

// The next count calls matching (channel, cmd, option) return result and change nothing.
// -1 for channel, cmd or option matches any; a count of 0 or less adds nothing.
void failNext(int cmd, int option, int result, int count, int channel)
{
    if (count <= 0)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failures.push_back({channel, cmd, option, result, count});
}

// Every matching call returns result until clearFailures or reset.
void failAlways(int cmd, int option, int result, int channel)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failures.push_back({channel, cmd, option, result, kForever});
}

void clearFailures()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failures.clear();
}

// Sets what EXEC_STATUS reports for a command (0, done, unless set).
void setExecStatus(int channel, int cmd, int32_t status)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    forChannels(s, channel, [&](Channel& ch) { ch.execStatus[cmd] = status; });
}

} // namespace ispsim

// The ISP entry. Returns 0 on success, -1 for a bad channel, a null buffer, an unknown option,
// a read-only command set, or a range/correction of an unlisted command, and an injected code
// where a failure rule matches. Every call is logged.
extern "C" int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* data)
{
    using namespace ispsim;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Call call{channel, cmd, option, 0, {}, kRefused};
    bool valid =
        validChannel(channel) && data && option >= IA_CMD_OPT_SET && option <= IA_CMD_OPT_EXEC_STATUS;
    if (valid) {
        captureInput(cmd, option, data, call);
        int injected = 0;
        if (takeFailure(s, channel, cmd, option, injected)) {
            call.result = injected;
            if (option != IA_CMD_OPT_SET) {
                call.value = 0;
                call.bytes.clear();
            }
        } else {
            call.result = kOptionHandlers[option](s.channels[channel], cmd, data, call);
            if (s.lensMotion && option == IA_CMD_OPT_SET && call.result == 0) {
                moveLens(s.channels[channel], cmd);
            }
        }
    }
    int result = call.result;
    appendLog(s, std::move(call));
    return result;
}
