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

// Statements report as the function they are written in. Inside a lambda that is "operator()", and
// inside a helper the helper, neither of which the reader of a report knows; so a function whose
// lambdas report declares SNS_REPORT_AS_THIS_FUNCTION at its top, and a helper takes the
// caller's origin as a parameter named reportOrigin (the caller passes SNS_ORIGIN). Name lookup
// finds the nearest one; this one stands for "the function itself".
inline constexpr report::Origin reportOrigin{nullptr, nullptr};
// clang-format off
#define SNS_REPORT_AS_THIS_FUNCTION static constexpr report::Origin reportOrigin{__func__, __PRETTY_FUNCTION__}
// clang-format on
#define SNS_ORIGIN                                                                                           \
    (report::Origin{report::nameOf(reportOrigin, __func__),                                                  \
                    report::signatureOf(reportOrigin, __PRETTY_FUNCTION__)})

// Each .cpp defines `constexpr char kReportUnit[]` (its source unit) in an anonymous namespace.
#define SNS_REPORT(kind, colour, ...)                                                                        \
    report::statement(report::Kind::kind, colour, kReportUnit, report::nameOf(reportOrigin, __func__),       \
                      __LINE__, __VA_ARGS__)
#define SNS_WARN(...) SNS_REPORT(Warn, report::kColourDefault, __VA_ARGS__)
#define SNS_ERR(...) SNS_REPORT(Err, report::kColourDefault, __VA_ARGS__)
#define SNS_DBG(...) SNS_REPORT(Dbg, report::kColourDefault, __VA_ARGS__)
#define SNS_DBG_C(colour, ...) SNS_REPORT(Dbg, colour, __VA_ARGS__)
#define SNS_INFO(...) SNS_REPORT(Info, report::kColourMagenta, __VA_ARGS__)
#define SNS_TRACE(...) SNS_REPORT(Trace, report::kColourDefault, __VA_ARGS__)
#define SNS_TRACE_C(colour, ...) SNS_REPORT(Trace, colour, __VA_ARGS__)

#define SNS_LOG_ENTRY(...)                                                                                   \
    report::logEntry(kReportUnit, report::nameOf(reportOrigin, __func__), __LINE__, __VA_ARGS__)

// SNS_ASSERT(expression, "expression text" [, "detail format", args...]) evaluates to the
// expression's truth; the text is the one the report shows, which may differ from the code.
#define SNS_ASSERT(cond, text, ...)                                                                          \
    report::check(static_cast<bool>(cond), text, kReportUnit, report::nameOf(reportOrigin, __func__),        \
                  report::signatureOf(reportOrigin, __PRETTY_FUNCTION__), __LINE__, ##__VA_ARGS__)
