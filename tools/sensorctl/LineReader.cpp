// The shell's input: a line editor with history and completion on a terminal, else plain lines.
#include "LineReader.h"

#include "Commands.h"
#include "Signals.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

#include <editline/readline.h>

namespace ctl
{

namespace
{

// Feeds the shell its lines: through libedit when standard input is a terminal, otherwise with
// getline. The constructor collects the key names and, on a terminal, registers the reader in
// g_pReader and loads the history, which the destructor writes back. On a completion request
// libedit calls completeLine, which stores the result of complete() in g_matches for nextMatch to
// hand out. These globals serve one reader at a time.
constexpr char kPrompt[] = "sensorctl> ";
constexpr char kHistoryFile[] = ".sensorctl_history";
constexpr int kHistoryLines = 1000;

// libedit calls back without a context: the reader of the running shell.
const LineReader* g_pReader = nullptr;
// Filled by completeLine and read by nextMatch over several calls, so it has to outlive both.
std::vector<std::string> g_matches;

// An empty prefix matches every text, so completing an empty word offers all candidates. The casts
// are needed because toupper is undefined for negative char values.
bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// libedit passes state 0 for the first match of a new word and expects nullptr after the last. It
// frees each string it gets, hence the strdup.
char* nextMatch(const char*, int state)
{
    static std::size_t next = 0;
    if (state == 0) {
        next = 0;
    }
    return next < g_matches.size() ? strdup(g_matches[next++].c_str()) : nullptr;
}

// The word is the first of its command when only blanks follow the line's start or the last ';'.
char** completeLine(const char* text, int start, int)
{
    // Stops libedit from falling back to file names when there is no match.
    rl_attempted_completion_over = 1;
    if (g_pReader == nullptr) {
        return nullptr;
    }
    // Only the text before the word counts. For "a 1; b" the word starts at 5, the part after ';'
    // is a single blank, and so b is the first word of its command.
    const std::string before(rl_line_buffer, static_cast<std::size_t>(std::max(start, 0)));
    const std::size_t semicolon = before.rfind(';');
    const std::string lead = semicolon == std::string::npos ? before : before.substr(semicolon + 1);
    const bool firstWord = lead.find_first_not_of(" \t") == std::string::npos;
    g_matches = g_pReader->complete(text, firstWord);
    return rl_completion_matches(text, nextMatch);
}

} // namespace

LineReader::LineReader(const Host& host, std::FILE* promptStream) : m_bInteractive(isatty(STDIN_FILENO) != 0)
{
    for (const KeyRow& row : host.keys()) {
        m_keyNames.push_back(row.name);
    }
    if (!m_bInteractive) {
        return;
    }
    g_pReader = this;
    rl_readline_name = "sensorctl";
    rl_outstream = promptStream;
    rl_attempted_completion_function = completeLine;
    using_history();
    // Set before the file is read, so an overlong history is cut to the limit on loading.
    stifle_history(kHistoryLines);
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        m_strHistory = std::string(home) + "/" + kHistoryFile;
        read_history(m_strHistory.c_str());
    }
}

LineReader::~LineReader()
{
    if (m_bInteractive && !m_strHistory.empty()) {
        write_history(m_strHistory.c_str());
    }
    g_pReader = nullptr;
}

bool LineReader::next(std::string& line)
{
    if (!m_bInteractive) {
        return static_cast<bool>(std::getline(std::cin, line));
    }
    char* text = readline(kPrompt);
    if (text == nullptr) {
        // Ctrl-C at the prompt drops the line; the end of input ends the shell.
        if (interrupted()) {
            clearInterrupt();
            std::fputc('\n', rl_outstream);
            line.clear();
            return true;
        }
        return false;
    }
    // readline allocates the text with malloc, so it is copied and then released with free.
    line = text;
    std::free(text);
    if (line.find_first_not_of(" \t") != std::string::npos) {
        add_history(line.c_str());
    }
    return true;
}

std::vector<std::string> LineReader::complete(const std::string& word, bool firstWord) const
{
    std::vector<std::string> out;
    // Commands are offered in their table spelling, whatever case was typed.
    if (firstWord) {
        for (const CommandEntry& entry : commandTable()) {
            if (startsWithNoCase(entry.name, word)) {
                out.push_back(entry.name);
            }
        }
        return out;
    }
    // Key names as typed: "KEY_BRI" gives KEY_BRIGHTNESS, "bri" gives brightness.
    const bool lower = !word.empty() && std::islower(static_cast<unsigned char>(word[0]));
    for (const std::string& name : m_keyNames) {
        std::string shown = name;
        // The full name is tried first, so "K" offers all KEY_ names in full; only when that fails
        // is the name tried without its prefix.
        if (!startsWithNoCase(shown, word)) {
            shown = name.compare(0, 4, "KEY_") == 0 ? name.substr(4) : name;
            if (!startsWithNoCase(shown, word)) {
                continue;
            }
        }
        // The first typed letter sets the case of the whole candidate: "key_bri" gives
        // key_brightness. Host::resolveKey ignores case, so either form is understood.
        if (lower) {
            std::transform(shown.begin(), shown.end(), shown.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        out.push_back(shown);
    }
    return out;
}

} // namespace ctl
