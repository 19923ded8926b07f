// Inspection and set-up API of the simulated ISP that defines ia_ioctrl_v2 for tests and the command-line
// host.
#pragma once

#include "isp.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The simulator keeps eight channels (0..7). Per channel it holds a value for every command
// (the last successful SET, else a built-in default), the day/night threshold and time records,
// the four sensor-check words, the version text, the dynamic command list and the execution
// statuses. All state sits behind one mutex, so the entry and this API may be called from any
// thread.
//
// Behaviour of ia_ioctrl_v2, by option:
// - SET stores the value. Commands 145/146/154 take an ia_dn_thr_st and 149..152 an
//   ia_dn_time_st: each field of the record is stored as the value of the command it carries
//   (d2n_thr under 145, n2d_thr under 146, ...), whichever command of the group sent it. 2816
//   takes four 32-bit words, stored whole. 2496 and 4112 are read-only: SET returns -1. A SET of
//   a dynamic command with a value outside its items is stored as given; correcting values is
//   the caller's business (CORRECT_PARAM).
// - GET writes the command's current value, one 32-bit word, the day/night commands included;
//   2816 fills its four words; 2496 fills a 50-byte, zero-terminated text buffer; 4112 fills
//   ia_dynamic_params_cmds_st.
// - GET_PARAM_RNAGE fills ia_dynamic_params_attr_st for a listed command (min_val = first item,
//   max_val = last item); an unlisted command gives -1.
// - CORRECT_PARAM rewrites the 32-bit value in place to the nearest item (compared as signed
//   32-bit numbers; on equal distance the larger item wins). No items: the default. A listed
//   command with attr_type != 0 (items not valid) leaves the value as it is. Unlisted: -1.
// - EXEC_STATUS writes the status configured for the command (0, done, by default).
// A channel outside 0..7, a null data pointer or an unknown option give -1. An injected failure
// returns its code and changes nothing: no state and no byte of the caller's buffer.
// Every call is logged, also the refused ones.
namespace ispsim
{

constexpr int kChannelSum = 8;
constexpr std::size_t kVersionTextBytes = 50;
constexpr const char* kDefaultVersionText = "ISPSIM 1.0.0";
constexpr std::size_t kDefaultLogLimit = 1000000;

// One logged call.
// value: SET the value passed (for the day/night records the field the command carries); GET the
// value returned (for 2816 the first word, for 4112 cmd_cnt, for 2496 0); GET_PARAM_RNAGE
// def_val; CORRECT_PARAM the corrected value; EXEC_STATUS the status. 0 when nothing was
// written (failed calls other than SET).
// bytes: the record bytes of record commands, passed (SET of 145..154 and 2816) or returned (GET of
// 2816, range, 4112, 2496).
// sentValue / sentBytes: what the caller handed in, for options that read the buffer: SET (same
// as value/bytes), CORRECT_PARAM (the value before correction), GET of 2816 (the four query
// words). Empty or 0 otherwise.
struct Call {
    int channel;
    int cmd;
    int option;
    int32_t value;
    std::vector<uint8_t> bytes;
    int result;
    int32_t sentValue = 0;
    std::vector<uint8_t> sentBytes{};
};

// One dynamic command: its default and allowed items (at most 64 are kept).
struct DynamicCmd {
    uint32_t cmd;
    uint32_t def;
    std::vector<uint32_t> items;
    uint32_t attr_type = 0;
};

// Channel arguments of the setters accept -1 for "every channel"; other out-of-range channels
// are ignored, and getters then answer as for a fresh channel with nothing set (empty, 0).

void reset();
std::vector<Call> calls();
std::vector<Call> calls(int channel, int option);
std::vector<Call> sets(int channel);
void clearCalls();
void setLogLimit(std::size_t maxCalls);
// Calls logged since the last reset or clearCalls, counting those the log limit dropped since: the
// number the next call gets. A mark taken from it stays valid when the log is full.
std::size_t callCount();
// The logged calls numbered from `number` on (those still in the log), in call order; first is
// the number of the first returned.
std::vector<Call> callsFrom(std::size_t number, std::size_t* first = nullptr);
std::string toText(const Call& call);

bool hasValue(int channel, int cmd);
int32_t value(int channel, int cmd);
void setValue(int channel, int cmd, int32_t v);
std::vector<uint8_t> record(int channel, int cmd);
void setDayNight(int channel, int state);

std::vector<DynamicCmd> defaultDynamicCommands();
void setDynamicCommands(int channel, const std::vector<DynamicCmd>& cmds);
std::vector<DynamicCmd> dynamicCommands(int channel);

void setVersionText(int channel, const std::string& text);
void setSensorCheck(int channel, const uint32_t words[4]);

void failNext(int cmd, int option, int result, int count, int channel = -1);
void failAlways(int cmd, int option, int result, int channel = -1);
void clearFailures();

void setExecStatus(int channel, int cmd, int32_t status);

// Lens motion mode, off by default (then a GET answers the last SET): a successful SET of a zoom,
// focus or iris step command (1569/1570, 1553/1554, 83/84) also moves the position that GET of
// 1568, 1552 or 82 answers by one step, within the lens's limits.
void setLensMotion(bool on);

} // namespace ispsim
