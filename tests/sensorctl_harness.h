// Runs the command-line host as a person does, for the sensorctl tests: a device root per case,
// the exit status, both output streams, the library's own lines in a log, and the files' digests.
#pragma once

#include "KeyText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sensorctl_test
{

namespace fs = std::filesystem;

// tests are built in <build>/tests/, the host in <build>/.
inline std::string sensorctlPath()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "sensorctl").string();
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string quote(const std::string& word)
{
    std::string out = "'";
    for (char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

inline int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The text padded to the width of a printf column ("%-36s"), and the blank that follows the column.
inline std::string column(const std::string& text, std::size_t width)
{
    return text + std::string(text.size() < width ? width - text.size() : 0, ' ') + " ";
}

// The text right-aligned in a printf column ("%6u").
inline std::string rightAligned(const std::string& text, std::size_t width)
{
    return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

// How sensorctl names a key in its lines, "KEY_BRIGHTNESS (34)"; KEY_COLUMN is that name in the
// column of the value lines, which the value ("= 61") follows at once. Macros, so that a test
// writes each key's name once and the text spells it as written.
#define KEY_LABEL(key) (std::string(#key) + " (" + testsupport::num(key) + ")")
#define KEY_COLUMN(key) sensorctl_test::column(KEY_LABEL(key), 36)
// A row of the controls view up to its ISP column: the name, then the number right-aligned.
#define CONTROLS_ROW(key)                                                                                    \
    (sensorctl_test::column(#key, 38) + sensorctl_test::rightAligned(testsupport::num(key), 6))
// The trace line of a SET on ISP channel 0 that the ISP took.
#define ISP_SET(key, value)                                                                                  \
    ("isp   ch0 SET " + testsupport::num(key) + " = " + std::to_string(value) + " -> 0  " #key)

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

const std::string kScheme0 = "/mnt/mtd/code/config_file/sensor1_0.cfg";
const std::string kScheme1 = "/mnt/mtd/code/config_file/sensor1_1.cfg";
const std::string kScheme2 = "/mnt/mtd/code/config_file/sensor1_2.cfg";
const std::string kScheme3 = "/mnt/mtd/code/config_file/sensor1_3.cfg";
const std::string kErrorLog = "/mnt/mtd/log/SensorError.log";
const std::string kDebugFlags = "/tmp/Debug.sign";

// The value the scheme file holds for key (its first record), or false.
inline bool fileValue(const std::string& file, uint32_t key, int32_t& value)
{
    for (std::size_t at = 0; at + 8 <= file.size(); at += 8) {
        uint32_t k = 0;
        std::memcpy(&k, file.data() + at, 4);
        if (k == key) {
            std::memcpy(&value, file.data() + at + 4, 4);
            return true;
        }
    }
    return false;
}

// The threads of process pid other than its main one that take SIGINT, SIGTERM, SIGHUP or SIGWINCH
// (one line each), with the number of other threads in others.
inline std::string threadsTakingSignals(pid_t pid, int& others)
{
    const std::string main = std::to_string(pid);
    std::string taking;
    others = 0;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + main + "/task")) {
        if (task.path().filename() == main) {
            continue;
        }
        ++others;
        // "SigBlk:\t0000000000010002": the blocked set in hex, signal n at bit n-1.
        const std::string status = readFile(task.path().string() + "/status");
        const std::size_t at = status.find("SigBlk:");
        const unsigned long long blocked =
            at == std::string::npos ? 0 : std::stoull(status.substr(at + 7), nullptr, 16);
        std::string name = readFile(task.path().string() + "/comm");
        name.erase(name.find_last_not_of('\n') + 1);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) {
            if ((blocked & (1ULL << (signal - 1))) == 0) {
                taking += name + " takes signal " + std::to_string(signal) + "\n";
            }
        }
    }
    return taking;
}

inline bool holdsPair(const std::string& file, uint32_t key, int32_t value)
{
    int32_t held = 0;
    return fileValue(file, key, held) && held == value;
}

// Each case gets its own empty device root under the binary's SENSOR_ROOT; the library's lines go
// to a log file, so standard error carries only sensorctl's own.
class SensorctlTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* base = std::getenv("SENSOR_ROOT");
        ASSERT_TRUE(base != nullptr && *base != '\0') << "run through ctest, which sets SENSOR_ROOT";
        ASSERT_TRUE(fs::exists(sensorctlPath())) << sensorctlPath() << " is not built";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = std::string(base) + "/sensorctl-" + info->test_suite_name() + "-" + info->name();
        m_work = m_root + ".io";
        std::error_code ec;
        fs::remove_all(m_root, ec);
        fs::remove_all(m_work, ec);
        fs::create_directories(m_root, ec);
        fs::create_directories(m_work, ec);
    }

    // The command line of a run (through the emulator when the suite runs under one).
    std::string commandLine(const std::vector<std::string>& args, bool withRoot = true) const
    {
        const char* emulator = std::getenv("SENSOR_TEST_EMULATOR");
        std::string command =
            (emulator != nullptr ? std::string(emulator) + " " : std::string()) + quote(sensorctlPath());
        if (withRoot) {
            command += " --root " + quote(m_root) + " --log " + quote(m_work + "/library.log");
        }
        for (const std::string& arg : args) {
            command += " " + quote(arg);
        }
        return command;
    }

    Outcome run(const std::vector<std::string>& args, const std::string& input = "", bool withRoot = true)
    {
        std::ofstream(m_work + "/in") << input;
        const std::string command = commandLine(args, withRoot) + " <" + quote(m_work + "/in") + " >" +
                                    quote(m_work + "/out") + " 2>" + quote(m_work + "/err");
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(m_work + "/out"), readFile(m_work + "/err")};
    }

    std::string device(const std::string& path) const { return readFile(m_root + path); }

    void writeDevice(const std::string& path, const std::string& bytes) const
    {
        std::ofstream(m_root + path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // "<sha256>  ./path" for every regular file under the root, the error log included, and a line
    // for each link (with its target) and FIFO, sorted.
    std::string digests() const
    {
        const std::string command = "cd " + quote(m_root) +
                                    " && { find . -type f -print0 | sort -z | xargs -0 -r sha256sum;"
                                    " find . \\( -type l -printf 'link %p -> %l\\n' \\) -o \\( -type p "
                                    "-printf 'fifo %p\\n' \\) | sort; }";
        std::string text;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
                text.append(buffer, got);
            }
            pclose(pipe);
        }
        return text;
    }

    std::string m_root;
    std::string m_work;
};

} // namespace sensorctl_test
