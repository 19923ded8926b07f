// Keeps the library's own lines off sensorctl's standard output.
#include "LibraryOutput.h"

#include "Signals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ctl
{

namespace
{

// Points descriptor 1 at a log file or standard error while m_pOwn keeps the original standard
// output. start() connects a terminal directly; for other destinations it puts a pipe in between,
// and a thread running pump() strips colour codes on the way. finish() ends the pipe, waits for
// the thread and closes the destination. A negative m_nDestination means there is nothing to
// finish.
constexpr char kEscape = '\033';

bool writeAll(int fd, const char* data, std::size_t size)
{
    // write may take only part of the data: if 60 of 100 bytes go out, the next round sends the
    // remaining 40. A signal that interrupts the call is no failure.
    while (size > 0) {
        const ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace

LibraryOutput::~LibraryOutput()
{
    finish();
}

bool LibraryOutput::start(const std::string& logFile, bool show, std::string& why)
{
    std::fflush(stdout);
    if (!logFile.empty()) {
        m_nDestination =
            open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    } else {
        m_nDestination = show ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    if (m_nDestination < 0) {
        why = "--log " + logFile + ": " + std::strerror(errno);
        return false;
    }
    const int own = dup(STDOUT_FILENO);
    m_pOwn = own >= 0 ? fdopen(own, "w") : nullptr;
    if (m_pOwn == nullptr) {
        why = "cannot keep standard output apart from the library's lines";
        return false;
    }
    // The library prints with printf: line buffering keeps its lines in order with our errors.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (isatty(m_nDestination)) {
        dup2(m_nDestination, STDOUT_FILENO);
        return true;
    }
    int ends[2];
    if (pipe(ends) != 0) {
        dup2(m_nDestination, STDOUT_FILENO);
        return true;
    }
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    const SignalsStayOnMainThread signals;
    m_objPump = std::thread(&LibraryOutput::pump, this, ends[0], m_nDestination);
    return true;
}

// Copies the library's lines without the colour codes (ESC '[' parameters 'm').
void LibraryOutput::pump(int from, int to)
{
    char in[4096];
    char out[sizeof in];
    bool inCode = false;
    while (true) {
        const ssize_t got = read(from, in, sizeof in);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        std::size_t kept = 0;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = in[i];
            if (inCode) {
                inCode = !(c >= '@' && c <= '~' && c != '[');
                continue;
            }
            if (c == kEscape) {
                inCode = true;
                continue;
            }
            out[kept++] = c;
        }
        writeAll(to, out, kept);
        keep(out, kept);
    }
    close(from);
}

void LibraryOutput::keep(const char* data, std::size_t size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            m_strPartial += data[i];
            continue;
        }
        m_lines.push_back(m_strPartial);
        m_strPartial.clear();
        ++m_nLines;
        if (m_lines.size() > kKeptLines) {
            m_lines.pop_front();
        }
    }
}

std::vector<std::string> LibraryOutput::linesSince(std::size_t since, std::size_t& total) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    total = m_nLines;
    const std::size_t first = m_nLines - m_lines.size();
    const std::size_t from = since > first ? std::min(since - first, m_lines.size()) : 0;
    return std::vector<std::string>(m_lines.begin() + static_cast<std::ptrdiff_t>(from), m_lines.end());
}

void LibraryOutput::finish()
{
    if (m_nDestination < 0) {
        return;
    }
    // Flushed while descriptor 1 still leads to the pipe, so the last lines are filtered too.
    std::fflush(stdout);
    if (m_pOwn != nullptr) {
        std::fflush(m_pOwn);
    }
    // Standard output goes back to the destination, which closes the pipe: the pump drains it.
    dup2(m_nDestination, STDOUT_FILENO);
    // Joining before the dup2 would wait forever, as the pipe would still have a writer. The
    // destination is closed only afterwards because the pump writes to it until it ends.
    if (m_objPump.joinable()) {
        m_objPump.join();
    }
    close(m_nDestination);
    m_nDestination = -1;
}

} // namespace ctl
