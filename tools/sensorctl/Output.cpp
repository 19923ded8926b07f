// sensorctl's own output: lines for people, or one JSON object per command with --json.
#include "Output.h"

#include <cstdarg>

namespace ctl
{

namespace
{

// Prints each command's result as text lines or as one JSON record. begin() opens the record,
// text() prints for people, fail() reports an error and keeps it, and end() writes the record in
// JSON mode. A Json holds its children in m_items in insertion order, with empty names in arrays,
// and dumpTo walks them recursively. formatV runs vsnprintf twice, first to measure and then to
// write; the first pass gets a copy because a va_list can't be read twice. A formatting error
// yields an empty string.
std::string formatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) {
        return std::string();
    }
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

} // namespace

void Output::begin(const std::string& command)
{
    m_strCommand = command;
    m_strError.clear();
    m_objRecord = nlohmann::ordered_json::object();
    m_objRecord["command"] = command;
}

void Output::text(const char* format, ...)
{
    // In JSON mode the stream carries records only; a stray text line would break a reader that
    // parses each line.
    if (m_bJson) {
        return;
    }
    va_list args;
    va_start(args, format);
    const std::string line = formatV(format, args);
    va_end(args);
    std::fputs(line.c_str(), m_pStream);
    std::fputc('\n', m_pStream);
}

// Hands status back so a command can fail and return in one statement. The status isn't stored
// here, so the caller still has to pass it to end().
int Output::fail(int status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_strError = formatV(format, args);
    va_end(args);
    // The library's lines and ours share standard output; flush them first so the error line
    // on standard error appears after what led to it.
    std::fflush(m_pStream);
    std::fflush(stdout);
    // Before the first begin() there is no command to name in the message.
    if (m_strCommand.empty()) {
        std::fprintf(stderr, "sensorctl: %s\n", m_strError.c_str());
    } else {
        std::fprintf(stderr, "sensorctl: %s: %s\n", m_strCommand.c_str(), m_strError.c_str());
    }
    std::fflush(stderr);
    return status;
}

void Output::end(int status)
{
    if (m_bJson) {
        m_objRecord["ok"] = status == kStatusOk;
        m_objRecord["status"] = status;
        if (!m_strError.empty()) {
            m_objRecord["error"] = m_strError;
        }
        std::fputs(jsonText(m_objRecord).c_str(), m_pStream);
        std::fputc('\n', m_pStream);
    }
    std::fflush(m_pStream);
}

} // namespace ctl
