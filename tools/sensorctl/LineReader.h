// The shell's input: on a terminal a line editor with history and completion of commands and key
// names (libedit), otherwise plain lines.
#pragma once

#include "Host.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ctl
{

class LineReader
{
  public:
    // prompts go to promptStream (the stream of sensorctl's own output, or standard error with --json).
    LineReader(const Host& host, std::FILE* promptStream);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool interactive() const { return m_bInteractive; }
    // The next line; false at the end of the input. Ctrl-C at the prompt gives an empty line.
    bool next(std::string& line);

    // Completions of word: command names when it is the first word of a command, else key names.
    std::vector<std::string> complete(const std::string& word, bool firstWord) const;

  private:
    bool m_bInteractive;
    std::string m_strHistory; // history file; empty when there is no home folder
    std::vector<std::string> m_keyNames;
};

} // namespace ctl
