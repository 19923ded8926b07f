// sensorctl's own output: lines for people, or one JSON object per command with --json.
#include "Output.h"

#include <cmath>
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

// Starting as an array makes an empty list print as [], where an untouched Json prints null.
Json Json::array()
{
    Json value;
    value.m_kind = kArray;
    return value;
}

Json Json::object()
{
    Json value;
    value.m_kind = kObject;
    return value;
}

Json& Json::set(const std::string& key, Json value)
{
    (*this)[key] = std::move(value);
    return *this;
}

// A key present in both takes the other's value but keeps its place; new keys go to the end in the
// other's order.
Json& Json::merge(const Json& other)
{
    for (const auto& item : other.m_items) {
        set(item.first, item.second);
    }
    return *this;
}

Json& Json::operator[](const std::string& key)
{
    // A null value turns into an object on first use, so nested keys can be assigned directly:
    // j["a"]["b"] on a null j builds both levels.
    if (m_kind == kNull) {
        m_kind = kObject;
    }
    for (auto& item : m_items) {
        if (item.first == key) {
            return item.second;
        }
    }
    m_items.emplace_back(key, Json());
    return m_items.back().second;
}

// Returns the array itself, not the new element, so that calls can be chained.
Json& Json::push(Json value)
{
    if (m_kind == kNull) {
        m_kind = kArray;
    }
    m_items.emplace_back(std::string(), std::move(value));
    return *this;
}

std::string Json::dump() const
{
    std::string out;
    dumpTo(out);
    return out;
}

void Json::dumpTo(std::string& out) const
{
    switch (m_kind) {
    case kNull:
        out += "null";
        break;
    case kBool:
        out += m_bool ? "true" : "false";
        break;
    case kInt:
        out += std::to_string(m_int);
        break;
    case kDouble: {
        if (!std::isfinite(m_double)) {
            out += "null"; // JSON has no infinity or NaN
            break;
        }
        char number[32];
        // Six significant digits: 0.1 + 0.2 prints as 0.3, and 1234567.0 as 1.23457e+06. Values
        // that need every digit belong in the integer kind.
        std::snprintf(number, sizeof number, "%.6g", m_double);
        out += number;
        break;
    }
    case kString:
        out += jsonQuote(m_text);
        break;
    case kArray:
    case kObject: {
        out += m_kind == kArray ? '[' : '{';
        bool first = true;
        for (const auto& item : m_items) {
            if (!first) {
                out += ',';
            }
            first = false;
            if (m_kind == kObject) {
                out += jsonQuote(item.first);
                out += ':';
            }
            item.second.dumpTo(out);
        }
        out += m_kind == kArray ? ']' : '}';
        break;
    }
    }
}

std::string jsonQuote(const std::string& text)
{
    std::string out = "\"";
    // Read as unsigned, so bytes from 0x80 up, as in UTF-8 text, pass through unchanged. As
    // negative values they would fall under the control-character test.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

void Output::begin(const std::string& command)
{
    m_strCommand = command;
    // Cleared so that an earlier command's error doesn't end up in this command's record.
    m_strError.clear();
    m_objRecord = Json::object();
    m_objRecord.set("command", command);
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
        m_objRecord.set("ok", status == kStatusOk);
        m_objRecord.set("status", status);
        // The error field appears only after fail(); a status other than kStatusOk alone gives
        // "ok": false without it.
        if (!m_strError.empty()) {
            m_objRecord.set("error", m_strError);
        }
        std::fputs(m_objRecord.dump().c_str(), m_pStream);
        std::fputc('\n', m_pStream);
    }
    // Flushed in both modes, so a reader on a pipe gets each command's result as soon as it ends.
    std::fflush(m_pStream);
}

} // namespace ctl
