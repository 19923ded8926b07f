// sensorctl's own output: lines for people, or one JSON object per command with --json.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace ctl
{

// Exit statuses: a command that ran, one the library or the ISP refused, and bad input.
constexpr int kStatusOk = 0;
constexpr int kStatusFailed = 1;
constexpr int kStatusBadInput = 2;

// A small JSON value that keeps the order of object members as they were set.
class Json
{
  public:
    enum Kind { kNull, kBool, kInt, kDouble, kString, kArray, kObject };

    Json() = default;
    Json(bool b) : m_kind(kBool), m_bool(b) {}
    Json(int n) : m_kind(kInt), m_int(n) {}
    Json(unsigned n) : m_kind(kInt), m_int(n) {}
    Json(long n) : m_kind(kInt), m_int(n) {}
    Json(long long n) : m_kind(kInt), m_int(n) {}
    Json(unsigned long n) : m_kind(kInt), m_int(static_cast<long long>(n)) {}
    Json(double d) : m_kind(kDouble), m_double(d) {}
    Json(const char* s) : m_kind(kString), m_text(s != nullptr ? s : "") {}
    Json(std::string s) : m_kind(kString), m_text(std::move(s)) {}

    static Json array();
    static Json object();

    Kind kind() const { return m_kind; }
    // Object member (replaced when it exists); the value becomes an object when it is null.
    Json& set(const std::string& key, Json value);
    // Array element; the value becomes an array when it is null.
    Json& push(Json value);
    // Every member of another object, set in its order.
    Json& merge(const Json& other);
    // Member of an object, created as null when missing.
    Json& operator[](const std::string& key);
    std::size_t size() const { return m_items.size(); }

    std::string dump() const;

  private:
    void dumpTo(std::string& out) const;

    Kind m_kind = kNull;
    bool m_bool = false;
    long long m_int = 0;
    double m_double = 0;
    std::string m_text;
    std::vector<std::pair<std::string, Json>> m_items; // array elements have empty keys
};

// Quotes text as a JSON string.
std::string jsonQuote(const std::string& text);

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
    // The running command's JSON object.
    Json& data() { return m_objRecord; }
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
    Json m_objRecord;
};

} // namespace ctl
