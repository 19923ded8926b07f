// One sensorctl process that serves (serve, onvif) on its own device root, for the tests that talk
// to it over HTTP: its standard output kept as it comes, the port it announced, a SIGTERM stop.
#pragma once

#include "sensorctl_harness.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sensorctl_test
{

class ServerProcess
{
  public:
    // Runs sensorctl with args (the root among them); its standard error goes to errFile. Returns
    // once it printed an URL "http://ADDR:PORT/..." on standard output, or ended, or a minute passed.
    ServerProcess(const std::vector<std::string>& args, const std::string& errFile)
    {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        std::vector<std::string> words = {sensorctlPath()};
        words.insert(words.end(), args.begin(), args.end());
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
            close(out[0]);
            std::vector<char*> argv;
            for (std::string& word : words) {
                argv.push_back(&word[0]);
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        m_nOut = out[0];
        readUntilPort();
        // Keep reading so the server never blocks on a full pipe.
        m_drain = std::thread([this] {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = read(m_nOut, buffer, sizeof buffer)) > 0) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_strOut.append(buffer, static_cast<std::size_t>(got));
            }
        });
    }

    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // 0 until the process announced its URL.
    int port() const { return m_nPort; }
    pid_t pid() const { return m_pid; }
    // Everything it printed on standard output so far.
    std::string output() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_strOut;
    }

    // Whether the output holds part within seconds (it is read on a thread of its own).
    bool waitFor(const std::string& part, int seconds = 10) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output().find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // SIGTERM, then the exit status (-1 when it had to be killed).
    int stop()
    {
        if (m_pid <= 0) {
            return m_nStatus;
        }
        kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int raw = 0;
        while (waitpid(m_pid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &raw, 0);
                raw = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_nStatus = raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        m_pid = -1;
        if (m_drain.joinable()) {
            m_drain.join();
        }
        close(m_nOut);
        return m_nStatus;
    }

  private:
    // The port of the first "http://HOST:PORT/" of the output.
    static int portIn(const std::string& text)
    {
        const std::size_t scheme = text.find("http://");
        const std::size_t slash = scheme == std::string::npos ? scheme : text.find('/', scheme + 7);
        const std::size_t colon = slash == std::string::npos ? slash : text.rfind(':', slash);
        return colon != std::string::npos && colon > scheme ? std::atoi(text.c_str() + colon + 1) : 0;
    }

    void readUntilPort()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && m_nPort == 0) {
            pollfd fd{m_nOut, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t got = read(m_nOut, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            std::lock_guard<std::mutex> guard(m_lock);
            m_strOut.append(buffer, static_cast<std::size_t>(got));
            m_nPort = portIn(m_strOut);
        }
    }

    pid_t m_pid = -1;
    int m_nOut = -1;
    int m_nPort = 0;
    int m_nStatus = -1;
    mutable std::mutex m_lock;
    std::string m_strOut;
    std::thread m_drain;
};

} // namespace sensorctl_test
