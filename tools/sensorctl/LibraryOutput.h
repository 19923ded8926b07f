// Keeps the library's own lines off sensorctl's standard output: they go to a log file, to
// standard error when asked, or nowhere, without colour codes unless that destination is a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <thread>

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

  private:
    void pump(int from, int to);

    std::FILE* m_pOwn = nullptr;
    int m_nDestination = -1;
    std::thread m_objPump;
};

} // namespace ctl
