// Runs test code in a forked child: its output captured, its end awaited, a hang killed.
#include "ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace testsupport
{

// runInChild forks with a pipe in place of the child's standard output and error; the parent reads
// it in drain until end of file or the deadline, then reaps the child. Reading comes before
// waitpid because a child that had filled the pipe would block in its write and not exit. The wait
// status and the text end up in a ChildRun, which exitCode and how decode.
void ChildChecks::expect(bool ok, const std::string& what)
{
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "CHECK FAILED: %s\n", what.c_str());
    }
}

int ChildRun::exitCode() const
{
    // Tested first because a child killed at the deadline has a SIGKILL status, which would
    // otherwise read as 137 (128 + 9).
    if (!ended) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ChildRun::how() const
{
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

namespace
{

// Reads the child's output until it closes its end or the deadline passes; false on the deadline,
// after killing the child.
bool drain(int fd, pid_t child, int watchdogSeconds, size_t outputLimit, std::string& output)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
    char buffer[4096];
    for (;;) {
        // -1 makes poll wait without limit, the case of no watchdog.
        int timeout = -1;
        if (watchdogSeconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(child, SIGKILL);
                return false;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd pfd = {fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, timeout);
        // Zero is a timeout and EINTR an interrupting signal: both go round again, where the time
        // left is computed afresh.
        if (ready <= 0) {
            if (ready < 0 && errno != EINTR) {
                return true;
            }
            continue;
        }
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            return true;
        }
        output.append(buffer, static_cast<size_t>(n));
        if (outputLimit > 0 && output.size() > outputLimit) {
            // With a limit of 1000, 1001 bytes lose the first 501 and keep 500; cutting to half
            // spares an erase on each later read.
            output.erase(0, output.size() - outputLimit / 2); // keep the tail
        }
    }
}

} // namespace

ChildRun runInChild(const std::function<int()>& body, int watchdogSeconds, size_t outputLimit)
{
    ChildRun run;
    int out[2];
    if (pipe(out) != 0) {
        run.output = "pipe failed";
        return run;
    }
    // fork copies unflushed stdio buffers, so the child would print the parent's pending text into
    // the pipe.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        run.output = "fork failed";
        return run;
    }
    if (child == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        const int code = body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips the exit handlers and static destructors inherited from the parent; it
        // flushes no stdio either, hence the flushes before it.
        _exit(code);
    }
    // While the parent held this write end, read would not report end of file.
    close(out[1]);
    run.ended = drain(out[0], child, watchdogSeconds, outputLimit, run.output);
    close(out[0]);
    waitpid(child, &run.status, 0);
    return run;
}

} // namespace testsupport
