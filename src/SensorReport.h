// Report and assertion statements: coloured console lines gated by the debug level, and the error log.
#pragma once

#include <cstdarg>

namespace report {

enum class Kind { Assert, Warn, Err, Dbg, Info, Trace };

// Colours of the terminal SGR code that follows the reset code.
constexpr int kColourDefault = 0;
constexpr int kColourRed = 31;
constexpr int kColourGreen = 32;
constexpr int kColourMagenta = 35;
constexpr int kColourWhite = 37;

// Re-reads the flag file and tells whether a statement of this kind prints now.
bool enabled(Kind kind);

// One statement: headed kinds print the header; Assert and Warn also go to the error log.
void statement(Kind kind, int colour, const char* unit, const char* func, int line, const char* fmt, ...)
    __attribute__((format(printf, 6, 7)));

// A failed assertion: both blocks, then the abort when assertions are switched on.
// Returns the value of the expression so call sites can go on with their next step.
bool check(bool ok, const char* text, const char* unit, const char* func, const char* signature, int line);
bool check(bool ok, const char* text, const char* unit, const char* func, const char* signature, int line,
           const char* detail, ...) __attribute__((format(printf, 7, 8)));

int defaultColour(Kind kind);

} // namespace report

// Each .cpp defines `constexpr char kReportUnit[]` (its source unit) in an anonymous namespace.
#define SNS_REPORT(kind, colour, ...) \
    report::statement(report::Kind::kind, colour, kReportUnit, __func__, __LINE__, __VA_ARGS__)
#define SNS_WARN(...) SNS_REPORT(Warn, report::kColourDefault, __VA_ARGS__)
#define SNS_ERR(...) SNS_REPORT(Err, report::kColourDefault, __VA_ARGS__)
#define SNS_DBG(...) SNS_REPORT(Dbg, report::kColourDefault, __VA_ARGS__)
#define SNS_DBG_C(colour, ...) SNS_REPORT(Dbg, colour, __VA_ARGS__)
#define SNS_INFO(...) SNS_REPORT(Info, report::kColourMagenta, __VA_ARGS__)
#define SNS_TRACE(...) SNS_REPORT(Trace, report::kColourDefault, __VA_ARGS__)
#define SNS_TRACE_C(colour, ...) SNS_REPORT(Trace, colour, __VA_ARGS__)

// SNS_ASSERT(expression, "expression text" [, "detail format", args...]) evaluates to the
// expression's truth; the text is the one the report shows, which may differ from the code.
#define SNS_ASSERT(cond, text, ...) \
    report::check(static_cast<bool>(cond), text, kReportUnit, __func__, __PRETTY_FUNCTION__, __LINE__, ##__VA_ARGS__)
