// Commands that set what the device holds against what is saved: controls, unsaved, check.
#include "CommandHandlers.h"

#include "CommandSupport.h"
#include "Records.h"
#include "Verdicts.h"

#include "Parse.h"

#include "ToolInternals.h"
#include "sensor.h"

namespace ctl
{

namespace
{

// A row without a known range shows "(any)", since its range field holds nothing to print.
std::string rangeColumn(const ControlRow& row)
{
    return row.rangeKnown ? controls::rangeText(row.range) : std::string("(any)");
}

// The dash keeps a value that could not be read apart from a real 0.
std::string valueColumn(bool known, s32 value)
{
    return known ? std::to_string(value) : std::string("-");
}

// A scheme's time window is held by position (start hour and minute, end hour and minute).
constexpr std::size_t kWindowFirst = timewindow::kStartHourEntry;
// The entries lie next to each other in the layout, so entry i is at kWindowFirst + i. The code
// below indexes 0 to 3 by hand, so this count and that order must stay as they are.
constexpr std::size_t kWindowEntries = timewindow::kFields;

// The rules behind flush's refusals of a window.
const char* const kWindowRules[] = {
    "A window runs from its start up to its end on one day; flush refuses one that starts or ends",
    "after 24:00 or does not end after it starts, so a window over midnight is two schemes",
    "(22:00-24:00 and 00:00-06:00). In scheme mode 1 (8000=1 in scheme 0) the scheduler takes the",
    "first scheme whose window holds the time: scheme 0's factory window 00:00-24:00 holds every",
    "time, so narrow scheme 0's window first for another scheme to be chosen.",
};

// The request taken from the command line. A scheme of -1 means that no window was given, and
// cmdWindows then only lists.
struct WindowEdit {
    int scheme = -1;
    int start[2] = {0, 0};
    int end[2] = {0, 0};
    std::string text; // as given
    bool save = false;
};

// "HH:MM" where HH may be 24 (the end of the day).
bool parseWindowTime(const std::string& text, int (&time)[2])
{
    // Hour and minute are bounded separately, so 24:30 parses here, and nothing in the parsing
    // compares the end with the start. Those rules are left to the library's check. The colon test
    // comes first because substr needs a real position.
    const std::size_t colon = text.find(':');
    return colon != std::string::npos && parseInt(text.substr(0, colon), 0, 24, time[0]) &&
           parseInt(text.substr(colon + 1), 0, 59, time[1]);
}

// Turns the words into an edit without changing any record, so it can serve a mere check as well
// as the command itself. On failure the edit may be half filled, so callers must look at the
// status before using it.
int readWindows(Context& ctx, const Args& args, WindowEdit& edit)
{
    // No words at all is a plain listing and leaves the edit at its defaults. A lone --save gets
    // past this test and is refused as bad usage below.
    if (args.empty()) {
        return kStatusOk;
    }
    // Scheme numbers start at 0, so the highest is one less than the sum: with 4 schemes it is 3.
    // Before the host is started the compile-time maximum stands in for the controller's own sum,
    // so a number accepted then may still be refused once the host runs.
    const int most = ctx.host.started() ? static_cast<int>(ctx.controller().schemeSum()) - 1
                                        : static_cast<int>(kMaxSchemeSum) - 1;
    const Args words = withoutFlags(args, {{"--save", &edit.save, true}});
    if (words.size() != 2) {
        return ctx.out.fail(kStatusBadInput, "usage: windows [--save] [SCHEME HH:MM-HH:MM]");
    }
    edit.text = words[1];
    if (!parseInt(words[0], 0, most, edit.scheme)) {
        return ctx.out.fail(kStatusBadInput, "scheme %s: a window belongs to a user scheme, 0 to %d",
                            words[0].c_str(), most);
    }
    // Without a dash, find gives npos, and npos + 1 wraps to 0, which would make the end a copy of
    // the whole word. Hence the guard on the end text, ahead of the refusal.
    const std::size_t dash = words[1].find('-');
    const std::string start = words[1].substr(0, dash);
    const std::string end = dash == std::string::npos ? std::string() : words[1].substr(dash + 1);
    if (dash == std::string::npos) {
        return ctx.out.fail(kStatusBadInput, "time window %s: write HH:MM-HH:MM, such as 18:00-24:00",
                            words[1].c_str());
    }
    // Each text is paired with a pointer to the array it fills, so both halves share one refusal.
    // For 18:00-24:00 the start becomes {18, 0} and the end {24, 0}.
    for (const auto& part : {std::make_pair(start, &edit.start), std::make_pair(end, &edit.end)}) {
        if (!parseWindowTime(part.first, *part.second)) {
            return ctx.out.fail(kStatusBadInput,
                                "time %s of the window %s: write HH:MM, hours 0 to 24, minutes 0 to 59",
                                part.first.c_str(), words[1].c_str());
        }
    }
    return kStatusOk;
}

// The window of a scheme as "HH:MM" texts, and the library's check when it is the active one.
nlohmann::ordered_json windowOf(Context& ctx, const u32 (&keys)[kWindowEntries], u32 scheme, int active)
{
    ISensorController& controller = ctx.controller();
    // The result of the cache read is not tested, so an entry the call leaves unwritten shows as
    // 00.
    u32 v[kWindowEntries] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < kWindowEntries; ++i) {
        controller.getKeyValFromCache(scheme, keys[i], v[i]);
    }
    char start[16];
    char end[16];
    // Pads to two digits, so 6 and 0 give 06:00. Oversized values from the cache are cut at the
    // buffer's end by snprintf.
    std::snprintf(start, sizeof start, "%02u:%02u", v[0], v[1]);
    std::snprintf(end, sizeof end, "%02u:%02u", v[2], v[3]);
    nlohmann::ordered_json item = {{"scheme", scheme}, {"start", start}, {"end", end}};
    std::string verdict;
    // paramCheck takes no scheme and speaks for the active one alone, so the other schemes are
    // listed without a verdict and without "check" in the JSON.
    if (static_cast<int>(scheme) == active) {
        // The library's own check of the active scheme, the one flush applies.
        const int code = controller.paramCheck();
        item["check"] = code;
        verdict = code == 0 ? "flush takes it"
                            : "flush refuses it (code " + std::to_string(code) + "): " + windowRefusal(code);
    }
    ctx.out.text("  scheme %u  %s-%s  %s", scheme, start, end, verdict.c_str());
    return item;
}

} // namespace

// Uses the same reader as cmdWindows, so both apply the same rules to the words.
int checkWindows(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readWindows);
}

// Writes the window first, if one was given, and lists afterwards, so the listing already shows
// the new values. A failed save returns before the listing.
int cmdWindows(Context& ctx, const Args& args)
{
    WindowEdit edit;
    const int status = readWindows(ctx, args, edit);
    std::string why;
    const controls::Description* style = ctx.host.style(ctx.channel, why);
    // The style is looked up before the status is tested, but bad input is reported ahead of a
    // missing style.
    if (status != kStatusOk || style == nullptr) {
        return status != kStatusOk ? status : ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    // Must precede the loop below, which indexes the layout by position without a further test.
    if (style->layout().size() < kWindowFirst + kWindowEntries) {
        return ctx.out.fail(kStatusFailed, "the layout of channel %d holds no time window", ctx.channel);
    }
    ISensorController& controller = ctx.controller();
    u32 keys[kWindowEntries];
    for (std::size_t i = 0; i < kWindowEntries; ++i) {
        keys[i] = style->layout()[kWindowFirst + i].key;
    }
    if (edit.scheme >= 0) {
        // The order must match that of keys: start hour, start minute, end hour, end minute.
        const int values[kWindowEntries] = {edit.start[0], edit.start[1], edit.end[0], edit.end[1]};
        for (std::size_t i = 0; i < kWindowEntries; ++i) {
            controller.setKeyValToCache(static_cast<u32>(edit.scheme), keys[i], static_cast<u32>(values[i]),
                                        false);
        }
        ctx.out.text("scheme %d's window recorded as %s", edit.scheme, edit.text.c_str());
        const std::string file = controller.schemeFileName(edit.scheme);
        ctx.out.data()["saved"] = edit.save;
        if (!edit.save) {
            ctx.out.text("%s", notSavedLine(file).c_str());
        } else if (edit.scheme != activeScheme(ctx)) {
            // The record was changed above and keeps the new window, which is why the message
            // names the switch and flush still needed.
            return ctx.out.fail(kStatusFailed,
                                "scheme %d's window is recorded but not saved: flush saves the active scheme "
                                "(%d); switch to scheme %d first, then flush",
                                edit.scheme, activeScheme(ctx), edit.scheme);
        } else {
            const int result = controller.flush();
            if (result != 0) {
                return failFlush(ctx, edit.scheme, result);
            }
            ctx.out.text("  saved: %s holds the new window", file.c_str());
        }
    }
    // The mode is read from scheme 0 whichever scheme is active, as the printed rule about 8000
    // says.
    u32 mode = 0;
    controller.getKeyValFromCache(0, KEY_SCHEME_MODE, mode);
    const int active = activeScheme(ctx);
    ctx.out.text("scheme mode %u%s; active scheme %s", mode,
                 mode == SCHEME_MODE_TIME ? " (by time window)" : " (windows are not used; 8000=1 uses them)",
                 schemeLabel(ctx, active).c_str());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (u32 scheme = 0; scheme < controller.schemeSum(); ++scheme) {
        list.push_back(windowOf(ctx, keys, scheme, active));
    }
    for (const char* line : kWindowRules) {
        ctx.out.text("%s", line);
    }
    ctx.out.data()["schemeMode"] = mode;
    ctx.out.data()["windows"] = list;
    return kStatusOk;
}

// Shows every row that readControls gathered, saved or not. cmdUnsaved reads the same record but
// keeps only the rows that differ.
int cmdControls(Context& ctx, const Args&)
{
    ControlsRecord record;
    std::string why;
    if (!readControls(ctx.host, ctx.channel, record, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    ctx.out.data().update(controlsJson(record));
    ctx.out.text("channel %d, scheme %s, file %s; * marks a record that differs from the file", ctx.channel,
                 schemeLabel(ctx, record.scheme).c_str(),
                 record.file.empty() ? "(none)" : record.file.c_str());
    // The two leading blanks stand over the mark and the space that begin each row, and the widths
    // must match those of the row format below.
    ctx.out.text("  %-38s %6s %8s %8s %8s %8s  %s", "name", "key", "isp", "record", "file", "factory",
                 "allowed");
    for (const ControlRow& row : record.rows) {
        ctx.out.text("%s %-38s %6u %8s %8d %8s %8d  %s", row.unsaved() ? "*" : " ",
                     row.name.empty() ? "(not in the map)" : row.name.c_str(), row.key,
                     valueColumn(row.ispKnown, row.isp).c_str(), row.record,
                     valueColumn(row.fileKnown, row.file).c_str(), row.factory, rangeColumn(row).c_str());
    }
    return kStatusOk;
}

// Lists the rows whose record differs from the file. Finding some is not a failure: the status
// stays kStatusOk, and scripts must look at the "unsaved" list.
int cmdUnsaved(Context& ctx, const Args&)
{
    ControlsRecord record;
    std::string why;
    if (!readControls(ctx.host, ctx.channel, record, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ControlRow& row : record.rows) {
        if (!row.unsaved()) {
            continue;
        }
        list.push_back({{"key", row.key}, {"name", row.name}, {"record", row.record}, {"file", row.file}});
        ctx.out.text("  %-36s record %d, file %d", keyLabel(ctx.host, row.key).c_str(), row.record, row.file);
    }
    ctx.out.data()["channel"] = ctx.channel;
    ctx.out.data()["scheme"] = record.scheme;
    ctx.out.data()["file"] = jsonOrNull(!record.file.empty(), record.file);
    ctx.out.data()["unsaved"] = list;
    // Tested before the list's size, because an empty list would otherwise claim that the record
    // matches a file that does not exist.
    if (record.file.empty()) {
        ctx.out.text("scheme %s has no file: nothing of it is ever saved",
                     schemeLabel(ctx, record.scheme).c_str());
    } else if (list.size() == 0) {
        ctx.out.text("scheme %d: the record and %s hold the same values", record.scheme, record.file.c_str());
    } else {
        ctx.out.text("scheme %d: %zu value%s not saved in %s; flush saves them", record.scheme, list.size(),
                     list.size() == 1 ? "" : "s", record.file.c_str());
    }
    return kStatusOk;
}

// Goes through all the verdicts before it decides the status, so one bad file does not hide the
// ones after it.
int cmdCheckFiles(Context& ctx, const Args&)
{
    std::vector<FileVerdict> verdicts;
    std::string why;
    if (!storedFileVerdicts(ctx.host, verdicts, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::size_t unclean = 0;
    for (const FileVerdict& verdict : verdicts) {
        list.push_back(verdictJson(verdict));
        unclean += verdict.clean() ? 0 : 1;
        ctx.out.text("%s %-44s %s", verdict.clean() ? " " : "!", verdict.file.c_str(), verdict.what.c_str());
        ctx.out.text("    %s", verdictText(verdict).c_str());
    }
    ctx.out.data()["files"] = list;
    ctx.out.data()["unclean"] = unclean;
    // The data is filled in before this, so a failing run has recorded the full list too. With no
    // verdicts the count stays 0 and the command succeeds.
    if (unclean != 0) {
        return ctx.out.fail(kStatusFailed, "%zu of %zu stored files are not taken as they are (marked !)",
                            unclean, verdicts.size());
    }
    ctx.out.text("every stored file is taken as it is");
    return kStatusOk;
}

} // namespace ctl
