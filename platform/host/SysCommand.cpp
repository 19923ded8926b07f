// Host shell runner: runs a command with /bin/sh -c and kills it when it outlasts its limit.
#include "SysCommand.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace
{

constexpr long kPollMicroseconds = 10000;

long long nowMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Blocking wait that survives signals; the child's status or -1.
int reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

int exitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Runs command in its own process group and returns its exit status; -1 for a null command, when
// the process cannot be made, when it died of a signal, or when it was still running after
// seconds (the whole group is then killed and reaped). seconds <= 0 waits without a limit.
int sy_system(const char* command, int seconds)
{
    if (command == nullptr) {
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "sy_system: fork failed\n");
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec: the parent may have threads.
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid); // also from the parent, so the group exists before any kill below

    if (seconds <= 0) {
        int status = reap(pid);
        return status < 0 ? -1 : exitCode(status);
    }
    long long deadline = nowMilliseconds() + static_cast<long long>(seconds) * 1000;
    while (true) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return exitCode(status);
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (nowMilliseconds() >= deadline) {
            break;
        }
        usleep(kPollMicroseconds);
    }
    std::fprintf(stderr, "sy_system: \"%s\" still running after %d s, killed\n", command, seconds);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL); // in case the child had not yet made its group
    reap(pid);
    return -1;
}
