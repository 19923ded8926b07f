// sensorctl's own output: lines for people, or one JSON object per command with --json.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace ctl
{

// Exit statuses: a command that ran, one the library or the ISP refused, and bad input.
constexpr int kStatusOk = 0;
constexpr int kStatusFailed = 1;
constexpr int kStatusBadInput = 2;

// The JSON text of a value, as sensorctl prints and serves it. A byte that is not UTF-8 (a file name,
// a text of the library or of the command line) becomes U+FFFD: the line stays valid JSON and the
// dump never stops on it.
template <class JsonValue> std::string jsonText(const JsonValue& value)
{
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

// A member's value when it is known, else null.
template <class T> nlohmann::ordered_json jsonOrNull(bool known, const T& value)
{
    return known ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
}

// Where a command's results go: sensorctl's own stream, which carries nothing of the library's.
// In text mode lines are printed as they come; in JSON mode the command's object is printed as one
// line when the command ends.
class Output
{
  public:
    Output(bool json, std::FILE* stream) : m_bJson(json), m_pStream(stream) {}

    bool json() const { return m_bJson; }
    // Starts the record of one command.
    void begin(const std::string& command);
    // A line for people (text mode only).
    void text(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // An empty line (text mode only).
    void blank() { text("%s", ""); }
    // The running command's JSON object: its members in the order they were set.
    nlohmann::ordered_json& data() { return m_objRecord; }
    // One clear line on standard error, "sensorctl: <command>: <message>", kept for the JSON record.
    int fail(int status, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Ends the command: the JSON line with "ok" and the error, if any.
    void end(int status);
    void flush() { std::fflush(m_pStream); }
    std::FILE* stream() const { return m_pStream; }

  private:
    bool m_bJson;
    std::FILE* m_pStream;
    std::string m_strCommand;
    std::string m_strError;
    nlohmann::ordered_json m_objRecord;
};

} // namespace ctl
