// Report and assertion statements: coloured console lines gated by the debug level, and the error log.
#pragma once

#include <cstdarg>

namespace report
{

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

// The function a statement reports as: its plain name for the header and its full signature for
// the abort. Null members stand for the function the statement is written in.
struct Origin {
    const char* func;
    const char* signature;
};

constexpr const char* nameOf(const Origin& origin, const char* own)
{
    return origin.func != nullptr ? origin.func : own;
}

constexpr const char* signatureOf(const Origin& origin, const char* own)
{
    return origin.signature != nullptr ? origin.signature : own;
}

// One error-log entry whatever the debug level, not printed: for events an operator must be able to
// find afterwards, such as stored values replaced by factory values.
void logEntry(const char* unit, const char* func, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace report

// Every statement names its origin: the unit it reports as and the function it reports as. The _AT
// forms take both as arguments. The plain forms report as the function they are written in and as
// kReportUnit, the one unit declaration at the top of each .cpp (a constexpr char array in its
// anonymous namespace). Inside a lambda __func__ is "operator()" and inside a helper it is the
// helper, neither of which the reader of a report knows: so a function whose lambdas report gives
// them its SNS_HERE, and a helper takes its caller's origin as a parameter and reports through the _AT
// forms with it (passing it on with SNS_ON_BEHALF).
#define SNS_HERE (report::Origin{__func__, __PRETTY_FUNCTION__})
#define SNS_ON_BEHALF(origin)                                                                                \
    (report::Origin{report::nameOf(origin, __func__), report::signatureOf(origin, __PRETTY_FUNCTION__)})

#define SNS_REPORT_AT(unit, origin, kind, colour, ...)                                                       \
    report::statement(report::Kind::kind, colour, unit, report::nameOf(origin, __func__), __LINE__,          \
                      __VA_ARGS__)
#define SNS_WARN_AT(unit, origin, ...) SNS_REPORT_AT(unit, origin, Warn, report::kColourDefault, __VA_ARGS__)
#define SNS_ERR_AT(unit, origin, ...) SNS_REPORT_AT(unit, origin, Err, report::kColourDefault, __VA_ARGS__)
#define SNS_DBG_AT(unit, origin, ...) SNS_REPORT_AT(unit, origin, Dbg, report::kColourDefault, __VA_ARGS__)
#define SNS_DBG_C_AT(unit, origin, colour, ...) SNS_REPORT_AT(unit, origin, Dbg, colour, __VA_ARGS__)
#define SNS_INFO_AT(unit, origin, ...) SNS_REPORT_AT(unit, origin, Info, report::kColourMagenta, __VA_ARGS__)
#define SNS_TRACE_AT(unit, origin, ...)                                                                      \
    SNS_REPORT_AT(unit, origin, Trace, report::kColourDefault, __VA_ARGS__)
#define SNS_TRACE_C_AT(unit, origin, colour, ...) SNS_REPORT_AT(unit, origin, Trace, colour, __VA_ARGS__)
#define SNS_LOG_ENTRY_AT(unit, origin, ...)                                                                  \
    report::logEntry(unit, report::nameOf(origin, __func__), __LINE__, __VA_ARGS__)

// SNS_ASSERT_AT(unit, origin, expression, "expression text" [, "detail format", args...]) evaluates to
// the expression's truth; the text is the one the report shows, which may differ from the code.
#define SNS_ASSERT_AT(unit, origin, cond, text, ...)                                                         \
    report::check(static_cast<bool>(cond), text, unit, report::nameOf(origin, __func__),                     \
                  report::signatureOf(origin, __PRETTY_FUNCTION__), __LINE__, ##__VA_ARGS__)

#define SNS_REPORT(kind, colour, ...) SNS_REPORT_AT(kReportUnit, SNS_HERE, kind, colour, __VA_ARGS__)
#define SNS_WARN(...) SNS_WARN_AT(kReportUnit, SNS_HERE, __VA_ARGS__)
#define SNS_ERR(...) SNS_ERR_AT(kReportUnit, SNS_HERE, __VA_ARGS__)
#define SNS_DBG(...) SNS_DBG_AT(kReportUnit, SNS_HERE, __VA_ARGS__)
#define SNS_DBG_C(colour, ...) SNS_DBG_C_AT(kReportUnit, SNS_HERE, colour, __VA_ARGS__)
#define SNS_INFO(...) SNS_INFO_AT(kReportUnit, SNS_HERE, __VA_ARGS__)
#define SNS_TRACE(...) SNS_TRACE_AT(kReportUnit, SNS_HERE, __VA_ARGS__)
#define SNS_TRACE_C(colour, ...) SNS_TRACE_C_AT(kReportUnit, SNS_HERE, colour, __VA_ARGS__)
#define SNS_LOG_ENTRY(...) SNS_LOG_ENTRY_AT(kReportUnit, SNS_HERE, __VA_ARGS__)
#define SNS_ASSERT(cond, text, ...) SNS_ASSERT_AT(kReportUnit, SNS_HERE, cond, text, ##__VA_ARGS__)
