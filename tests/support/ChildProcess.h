// Runs test code in a forked child: its output captured, its end awaited, a hang killed.
#pragma once

#include <functional>
#include <string>

namespace testsupport
{

// Checks made inside a child, where a test's own assertions cannot reach the parent: a failure is
// printed and counted, and the count becomes the child's exit code.
struct ChildChecks {
    int failures = 0;
    void expect(bool ok, const std::string& what);
};

struct ChildRun {
    bool ended = false; // false: not started, or still running at the deadline and killed
    int status = 0;     // as waitpid gives it
    std::string output; // the child's standard output and error
    // The exit code, 128 plus the signal that ended the child, or -1 when it did not end by itself.
    int exitCode() const;
    // "exit N" or "signal N".
    std::string how() const;
};

// Forks; the child runs body with standard output and error on a pipe and exits with what body
// returns. watchdogSeconds > 0: a child still running then is killed. outputLimit > 0: a longer
// output keeps only its last half of the limit, so a runaway child cannot fill the memory.
ChildRun runInChild(const std::function<int()>& body, int watchdogSeconds = 0, size_t outputLimit = 0);

} // namespace testsupport
