// Results of the parameter commands as records, each built once from what was observed (the ISP
// trace, the active record, the scheme file, the ISP's own value) and printed as text or JSON from
// the same record. The functions take the Host and a channel, so any front end can use them.
#pragma once

#include "Host.h"
#include "Output.h"

#include <string>
#include <vector>

namespace ctl
{

struct Pair {
    u32 key;
    s32 value;
};

// One SET that reached the ISP.
struct SentCall {
    u32 cmd;
    std::string name; // the map row that carries the command, or the ISP's own name
    s32 value;
    int result;
};

// What became of one pair of a set.
struct PairOutcome {
    u32 key = 0;
    std::string name;
    s32 asked = 0;
    std::string item;      // the style's name of the value asked, if it names one
    u32 ispCmd = 0;        // the command the key's map row sends
    bool reached = false;  // a SET of ispCmd reached this channel's ISP during the set
    s32 sent = 0;          // its value (the last such SET)
    bool inScheme = false; // the active scheme has a place for the key
    s32 before = 0;        // the record before and after the set (when inScheme)
    s32 after = 0;
    bool ispKey = true;    // the key's map row sends it to the ISP (scheme keys stay in the record)
    bool ispKnown = false; // the ISP holds a value for ispCmd now
    s32 ispValue = 0;
    bool saved = false; // the scheme file holds `after` (checked after a save)

    // "sent, recorded", "unchanged, not sent", "recorded, nothing reached the ISP", ...
    std::string outcome() const;
};

// What one set did.
struct SetRecord {
    int channel = 1;
    int scheme = -1;    // active scheme during the set
    bool record = true; // recording asked for
    bool save = false;  // flush asked for
    bool force = false; // values sent as given
    int result = 0;     // setParameters' result: 0, or the negated key where it stopped
    std::vector<PairOutcome> pairs;
    std::vector<SentCall> sent; // every SET on the channel's ISP channel during the set
    bool flushed = false;       // save: flush returned 0
    int flushResult = 0;
    std::string file;     // the active scheme's file (device path); empty for the factory set
    bool unsaved = false; // some recorded value differs from the file after the set
};

// The pair text of pairs, as setParameters reads it.
std::string pairText(const std::vector<Pair>& pairs);

// Applies pairs on channel through the text setParameters (recorded unless record is false), then
// flushes when save; the record says what the ISP, the record and the file show afterwards.
SetRecord applyPairs(Host& host, int channel, const std::vector<Pair>& pairs, bool record, bool save);

nlohmann::ordered_json setRecordJson(const SetRecord& record);
// Lines for people; the last one tells whether the values are saved and how to save them.
std::vector<std::string> setRecordText(const SetRecord& record);
// The line after a change recorded but not written to file: "not saved: FILE keeps the old values
// and the next run starts from it; add --save, or run flush".
std::string notSavedLine(const std::string& file);

// One key as the device holds it: the ISP's live value, the active record, the saved file, the
// factory set and the allowed values.
struct ControlRow {
    u32 key = 0;
    std::string name;
    u32 ispCmd = 0;
    bool ispKnown = false; // the ISP holds a value for ispCmd
    s32 isp = 0;
    s32 record = 0; // active scheme
    bool fileKnown = false;
    s32 file = 0; // the active scheme's file
    s32 factory = 0;
    bool rangeKnown = false;
    controls::Range range;
    std::string label; // the style's name of the control

    bool unsaved() const { return fileKnown && record != file; }
};

struct ControlsRecord {
    int channel = 1;
    int scheme = -1;
    std::string file; // empty when the active scheme has no file (the factory set)
    std::vector<ControlRow> rows;
};

// Every key of the channel's layout, in layout order. False with a reason when the style cannot
// be read.
bool readControls(Host& host, int channel, ControlsRecord& out, std::string& why);
nlohmann::ordered_json controlRowJson(const ControlRow& row);
nlohmann::ordered_json controlsJson(const ControlsRecord& record);

// The ISP's current value of an ISP command on the channel's ISP channel, as the simulator holds it.
bool ispValueOf(Host& host, int channel, u32 ispCmd, s32& value);

// The pairs of a scheme file as stored (every record, in file order); false when unreadable.
bool readSchemeFile(const std::string& hostFile, std::vector<Pair>& pairs, long long& bytes);

} // namespace ctl
