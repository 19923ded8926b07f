// Keeps the library's own lines off sensorctl's standard output: they go to a log file, to
// standard error when asked, or nowhere, without colour codes unless that destination is a terminal.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ctl
{

class LibraryOutput
{
  public:
    LibraryOutput() = default;
    ~LibraryOutput();
    LibraryOutput(const LibraryOutput&) = delete;
    LibraryOutput& operator=(const LibraryOutput&) = delete;

    // Moves what the library prints on standard output to logFile (appended) or, when empty, to
    // standard error when show is set and nowhere otherwise; sensorctl's own stream keeps the
    // original standard output. False with a reason when the log cannot be opened.
    bool start(const std::string& logFile, bool show, std::string& why);
    // sensorctl's own output stream (standard output before start).
    std::FILE* ownStream() const { return m_pOwn != nullptr ? m_pOwn : stdout; }
    // Writes out what the library printed so far and puts standard output back; idempotent.
    void finish();

    // The library's lines from number since on (the newest kKeptLines are kept, wherever the
    // lines go); total is the number of lines printed so far. From any thread.
    std::vector<std::string> linesSince(std::size_t since, std::size_t& total) const;
    static constexpr std::size_t kKeptLines = 1000;

  private:
    void pump(int from, int to);
    void keep(const char* data, std::size_t size);

    mutable std::mutex m_lock; // guards the kept lines, which the pump adds to
    std::deque<std::string> m_lines;
    std::string m_strPartial; // a line not ended yet
    std::size_t m_nLines = 0; // lines ended so far

    std::FILE* m_pOwn = nullptr;
    int m_nDestination = -1;
    std::thread m_objPump;
};

} // namespace ctl
