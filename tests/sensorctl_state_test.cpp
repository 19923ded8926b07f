// What sensorctl shows of the device against what the ISP and the files hold: set and save, get
// and get --live, controls, the stored-file check, clean output, and the flag file on every exit.
#include "KeyCodes.h"
#include "sensorctl_harness.h"

#include <tinyxml.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <thread>

namespace
{

using namespace sensorctl_test;

TEST_F(SensorctlTest, SetSaveIsReadByTheNextProcessAndAnUnsavedSetSaysSo)
{
    const Outcome saved = run({"set", "--save", "brightness=62"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(contains(saved.out, KEY_COLUMN(KEY_BRIGHTNESS) + "= 62       sent, recorded")) << saved.out;
    EXPECT_TRUE(contains(saved.out, "saved: " + kScheme0)) << saved.out;
    EXPECT_TRUE(holdsPair(device(kScheme0), KEY_BRIGHTNESS, 62));

    const Outcome unsaved = run({"set", "brightness=63", ";", "unsaved"});
    ASSERT_EQ(unsaved.status, 0) << unsaved.err;
    EXPECT_TRUE(contains(unsaved.out, "not saved: " + kScheme0 + " keeps the old values")) << unsaved.out;
    EXPECT_TRUE(contains(unsaved.out, "add --save, or run flush")) << unsaved.out;
    EXPECT_TRUE(contains(unsaved.out, KEY_COLUMN(KEY_BRIGHTNESS) + "record 63, file 62")) << unsaved.out;

    const Outcome next = run({"get", "brightness"});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "  " + KEY_COLUMN(KEY_BRIGHTNESS) + "= 62\n");
}

TEST_F(SensorctlTest, GetShowsTheRecordAndGetLiveWhatTheIspHolds)
{
    const Outcome result = run({"set", "--no-record", "brightness=70", ";", "get", "brightness", ";", "get",
                                "--live", "brightness"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "= 70       sent, not recorded")) << result.out;
    const std::vector<std::string> out = lines(result.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "  " + KEY_COLUMN(KEY_BRIGHTNESS) + "= 50");
    EXPECT_EQ(out[out.size() - 1], "  " + KEY_COLUMN(KEY_BRIGHTNESS) + "= 70");
}

// A set whose key the engine keeps from the ISP is labelled by what was observed, not predicted.
TEST_F(SensorctlTest, SetLabelsEachPairByWhatReachedTheIspAndTheRecord)
{
    const Outcome result = run({"set", "light_type=2", ";", "set", "ir_mode=2", ";", "set", "brightness=50"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, KEY_COLUMN(KEY_LIGHT_TYPE) + "= 2 (Smart) sent, recorded"))
        << result.out;
    EXPECT_TRUE(contains(result.out, KEY_COLUMN(KEY_IR_MODE) + "= 2 (Distance) nothing reached the ISP"))
        << result.out;
    EXPECT_TRUE(contains(result.out, KEY_COLUMN(KEY_BRIGHTNESS) + "= 50       unchanged, not sent"))
        << result.out;
}

TEST_F(SensorctlTest, ControlsShowTheIspTheRecordTheFileAndTheRange)
{
    ASSERT_EQ(run({"set", "--save", "contrast=45"}).status, 0);
    const Outcome text = run({"set", "brightness=64", ";", "controls"});
    ASSERT_EQ(text.status, 0) << text.err;
    int32_t contrastFile = 0;
    ASSERT_TRUE(fileValue(device(kScheme0), KEY_CONTRAST, contrastFile));
    ASSERT_EQ(contrastFile, 45);
    // isp, record, file, factory, allowed; * where the record is not saved.
    EXPECT_TRUE(contains(text.out, "* " + CONTROLS_ROW(KEY_BRIGHTNESS) +
                                       "       64       64       50       50  0 to 100"))
        << text.out;
    EXPECT_TRUE(contains(text.out, "  " + CONTROLS_ROW(KEY_CONTRAST) +
                                       "       45       45       45       50  0 to 100"))
        << text.out;
    EXPECT_TRUE(contains(text.out, "  " + CONTROLS_ROW(KEY_MAX_SHUTTER))) << text.out;
    // Scheme keys never reach the ISP: no ISP value.
    EXPECT_TRUE(contains(text.out, "  " + CONTROLS_ROW(KEY_SCHEME_END_HOUR) +
                                       "        -       24       24       24  0 to 24"))
        << text.out;

    const Outcome json = run({"--json", "set", "brightness=64", ";", "controls"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> records = lines(json.out);
    ASSERT_EQ(records.size(), 2u) << json.out;
    EXPECT_TRUE(contains(records[1], "{\"key\":" + testsupport::num(KEY_BRIGHTNESS) +
                                         ",\"name\":\"KEY_BRIGHTNESS\",\"label\":\"Brightness\",\"ispCmd\":" +
                                         testsupport::num(KEY_BRIGHTNESS) +
                                         ","
                                         "\"isp\":64,\"record\":64,\"file\":50,\"factory\":50,"
                                         "\"range\":{\"source\":\"style\",\"min\":0,\"max\":100,\"step\":1},"
                                         "\"unsaved\":true}"))
        << records[1];
    EXPECT_TRUE(contains(records[1], "\"isp\":null,\"record\":24,\"file\":24,\"factory\":24")) << records[1];
}

TEST_F(SensorctlTest, StyleOnStandardOutputIsTheXmlDocumentAlone)
{
    const Outcome result = run({"style"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Position 0 matters: a banner or a log line ahead of the declaration would spoil the document
    // for whoever pipes it into a file.
    EXPECT_EQ(result.out.find("<?xml"), 0u) << result.out.substr(0, 200);
    EXPECT_FALSE(contains(result.out, "\033[")) << "colour codes on standard output";
    TiXmlDocument document;
    document.Parse(result.out.c_str());
    // Has to come before the root element is used: after a parse error the tree may be incomplete
    // or empty.
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    ASSERT_NE(document.RootElement(), nullptr);
    EXPECT_STREQ(document.RootElement()->Value(), "style");
    // The library's own lines went to the log file, without colour codes (it is not a terminal).
    const std::string log = readFile(m_work + "/library.log");
    // Without this an empty or missing log, which readFile() gives as empty text, would pass the
    // colour check below.
    EXPECT_FALSE(log.empty());
    EXPECT_FALSE(contains(log, "\033[")) << log.substr(0, 200);
}

TEST_F(SensorctlTest, CheckGivesTheLibrarysVerdictOnEachDamagedSchemeFile)
{
    // A value the style does not allow, saved as given.
    ASSERT_EQ(run({"set", "--force", "--save", "brightness=500"}).status, 0);
    const std::string whole = device(kScheme1);
    ASSERT_EQ(whole.size() % 8, 0u);
    ASSERT_GT(whole.size(), 100u);
    std::string reversed;
    for (std::size_t at = whole.size(); at >= 8; at -= 8) {
        reversed += whole.substr(at - 8, 8);
    }
    std::string random(whole.size(), '\0');
    for (std::size_t i = 0; i < random.size(); ++i) {
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    writeDevice(kScheme1, whole.substr(0, 100));
    writeDevice(kScheme2, random);
    writeDevice(kScheme3, reversed);

    const Outcome result = run({"check"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "sensorctl: check: 4 of 5 stored files are not taken as they are (marked !)\n");
    const std::string sum = std::to_string(whole.size() / 8);
    struct Case {
        const std::string& file;
        std::string verdict;
    };
    // clang-format off
    const Case cases[] = {
        {kScheme0, "    taken: " + sum + " pairs in the layout's order; 1 value outside the allowed range, sent as "
                   "stored: " + testsupport::num(KEY_BRIGHTNESS) + "=500 (0 to 100)"},
        {kScheme1, "    completed from the factory set: gives 12 of " + sum + " pairs and half of one"},
        {kScheme2, "    taken by key: another layout (record 0 holds key"},
        {kScheme3, "    taken by key: another layout (record 0 holds key"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::size_t at = result.out.find(c.file);
        ASSERT_NE(at, std::string::npos) << c.file << " missing in:\n" << result.out;
        const std::string next = result.out.substr(result.out.find('\n', at) + 1);
        EXPECT_EQ(next.find(c.verdict), 0u) << c.file << ":\n" << next.substr(0, 200);
    }
    // The random file finds none of the layout's keys; the reversed one finds them all.
    EXPECT_TRUE(
        contains(result.out, "values taken by key, " + sum + " of " + sum + " keys from the factory set"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "values taken by key, 0 of " + sum + " keys from the factory set"))
        << result.out;

    // files shows the same verdicts.
    const Outcome files = run({"files"});
    ASSERT_EQ(files.status, 0) << files.err;
    EXPECT_TRUE(contains(files.out, "channel 1 scheme 1; completed from the factory set")) << files.out;
}

// Starts command through the shell with its standard output on a pipe; readEnd gets the pipe.
pid_t spawn(const std::string& command, int& readEnd)
{
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        // The pipe takes the place of standard output, after which both original ends are closed.
        // A read end left open in the child would keep the pipe alive, and closing it in the test
        // would no longer bring SIGPIPE.
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        // The leading exec makes the shell turn into the command, so the returned pid is the
        // command's own and a signal sent to it does not stop at a shell in between.
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        // _exit, not exit: the forked copy must not run the test program's exit handlers or write
        // out its buffered output a second time.
        _exit(127);
    }
    // While the test itself held a write end, reading would never come to an end of file, even
    // after the child had gone.
    close(ends[1]);
    readEnd = ends[0];
    return child;
}

// Runs sensorctl with --debug 7 in a child, stops it with signal once it has written the flag
// file, and returns the child's wait status.
int runUntilSignal(const std::string& command, const std::string& flagFile, int signal, bool closedOutput)
{
    int output = -1;
    const pid_t child = spawn(command, output);
    if (child < 0) {
        return -1;
    }
    if (closedOutput) {
        close(output); // the next write ends the child with SIGPIPE, as "| head" does
    }
    // Waits up to 500 times 10 ms, about five seconds. A signal sent before the 7 is in the file
    // would find nothing to put back and prove nothing; if the time runs out, the run is ended all
    // the same and the caller's checks decide.
    for (int i = 0; i < 500 && readFile(flagFile) != "7\n"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!closedOutput) {
        kill(child, signal);
    }
    int status = 0;
    // Gives back the raw wait status, since the caller has to tell death by a signal from an exit
    // code.
    waitpid(child, &status, 0);
    if (!closedOutput) {
        // Kept open until the child has ended; closed earlier, it could bring SIGPIPE in place of
        // the signal under test.
        close(output);
    }
    return status;
}

TEST_F(SensorctlTest, TheFlagFileComesBackAfterSigintSigtermAndSigpipe)
{
    // writeDevice() opens a file but makes no folder, so the device has to exist before the flag
    // file can be written.
    ASSERT_EQ(run({"info"}).status, 0);
    struct Case {
        const char* name;
        int signal;
        std::vector<std::string> args;
    };
    // The first two rows wait long enough for the signal to find them still running. The third
    // gets no signal from the test: it has to write to the closed pipe, so keys follows its wait.
    const Case cases[] = {
        {"SIGINT", SIGINT, {"--debug", "7", "--speed", "1", "wait", "600"}},
        {"SIGTERM", SIGTERM, {"--debug", "7", "--speed", "1", "wait", "600"}},
        {"SIGPIPE", SIGPIPE, {"--debug", "7", "--speed", "0.01", "wait", "20", ";", "keys"}},
    };
    for (const Case& c : cases) {
        // Written anew for each row, so that one row's result does not rest on what the row before
        // left behind.
        writeDevice(kDebugFlags, "3\n");
        const int status =
            runUntilSignal(commandLine(c.args), m_root + kDebugFlags, c.signal, c.signal == SIGPIPE);
        // The child must die of the signal itself; a tidy exit with some status of its own would
        // fail here, even with the flag file put back.
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
        EXPECT_EQ(device(kDebugFlags), "3\n") << c.name;
    }
}

TEST_F(SensorctlTest, CtrlCInTheShellStopsTheRunningCommandNotTheShell)
{
    ASSERT_EQ(run({"info"}).status, 0);
    std::ofstream(m_work + "/in") << "wait 600\nget brightness\n";
    const std::string command = commandLine({"--speed", "1", "shell"}) + " <" + quote(m_work + "/in") +
                                " 2>" + quote(m_work + "/err");
    int output = -1;
    const pid_t child = spawn(command, output);
    ASSERT_GT(child, 0);
    std::string out;
    char buffer[4096];
    // The wait has begun once its line is echoed.
    while (!contains(out, "sensorctl> wait 600")) {
        const ssize_t got = read(output, buffer, sizeof buffer);
        ASSERT_GT(got, 0) << out;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGINT);
    ssize_t got = 0;
    while ((got = read(output, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    close(output);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the shell ended by the signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(contains(readFile(m_work + "/err"), "sensorctl: wait: wait interrupted"))
        << readFile(m_work + "/err");
    EXPECT_TRUE(contains(out, "sensorctl> get brightness\n  " + KEY_COLUMN(KEY_BRIGHTNESS) + "= 50")) << out;
}

TEST_F(SensorctlTest, DiffExits1WhenTheFilesDiffer)
{
    ASSERT_EQ(run({"info"}).status, 0);
    EXPECT_EQ(run({"diff", "1", "2"}).status, 0);
    const Outcome differ = run({"set", "--save", "brightness=61", ";", "diff", "0", "1"});
    EXPECT_EQ(differ.status, 1);
    EXPECT_TRUE(contains(differ.out, KEY_COLUMN(KEY_BRIGHTNESS) + "61 -> 50")) << differ.out;
}

TEST_F(SensorctlTest, TheLensMovesAndAClampedIrisIsSaid)
{
    const Outcome result = run({"zoom", ";", "zoom", "in", ";", "focus", ";", "focus", "far", ";", "iris",
                                "99999", ";", "iris", "10"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "zoom position 16384, ratio 1.000x\nzoom position 16896,"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "focus position 0\nfocus position 64\n")) << result.out;
    // Above the largest position the ISP gets its fully-open code, which is no position: named, not
    // shown as a larger number; below the smallest the position is raised.
    EXPECT_TRUE(contains(result.out,
                         "asked 99999, beyond the largest position the library sent fully open to the "
                         "ISP (code 1048576, KEY_IRIS_POSITION)"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "asked 10, the library sent 256 to the ISP (KEY_IRIS_POSITION)"))
        << result.out;
}

} // namespace

namespace
{

using namespace sensorctl_test;

TEST_F(SensorctlTest, WindowsShowsEachSchemesWindowAndWhyFlushRefusesOne)
{
    const Outcome result =
        run({"windows", "1", "18:00-24:00", ";", "set",
             testsupport::num(KEY_SCHEME_START_HOUR) + "=10," + testsupport::num(KEY_SCHEME_END_HOUR) + "=8",
             ";", "windows"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "  scheme 1  18:00-24:00")) << result.out;
    EXPECT_TRUE(contains(result.out,
                         "  scheme 0  10:00-08:00  flush refuses it (code 507): its time window does not "
                         "end after it starts"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "a window over midnight is two schemes")) << result.out;
    // The window is the record's: the file keeps the old one until a flush.
    EXPECT_TRUE(holdsPair(device(kScheme1), KEY_SCHEME_START_HOUR, 0));
}

} // namespace

namespace
{

using namespace sensorctl_test;

// The shell on a terminal: sensorctl runs on the slave side of a pseudo-terminal, the test types.
class TerminalSession
{
  public:
    explicit TerminalSession(const std::string& command)
    {
        // O_NOCTTY keeps the new terminal from becoming the test program's own controlling
        // terminal.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            // A constructor returns no result, so a failure leaves m_child at -1 for started() to
            // report; the destructor still closes an opened master.
            return;
        }
        const std::string slave = ptsname(m_master);
        m_child = fork();
        if (m_child == 0) {
            // The order matters: a new session has no controlling terminal, so the slave opened
            // next becomes it. Without that a typed Ctrl-C would raise no SIGINT in sensorctl.
            setsid();
            const int fd = open(slave.c_str(), O_RDWR);
            dup2(fd, STDIN_FILENO);
            dup2(fd, STDOUT_FILENO);
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // A failed ASSERT leaves the test early with the shell still running, so the child is killed
    // and reaped here. After wait() m_child is -1 and nothing is sent, since the pid may by then
    // belong to another process.
    ~TerminalSession()
    {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        if (m_master >= 0) {
            close(m_master);
        }
    }

    bool started() const { return m_child > 0; }
    pid_t pid() const { return m_child; }
    void type(const std::string& keys) { (void)!write(m_master, keys.data(), keys.size()); }
    // What the terminal showed until text appeared times times (or five seconds passed).
    std::string readUntil(const std::string& text, int times = 1)
    {
        for (int i = 0; i < 500 && countOf(m_shown, text) < times; ++i) {
            pollfd pending{m_master, POLLIN, 0};
            if (poll(&pending, 1, 10) > 0) {
                char buffer[4096];
                const ssize_t got = read(m_master, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                m_shown.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return m_shown;
    }
    int wait()
    {
        int status = 0;
        waitpid(m_child, &status, 0);
        m_child = -1;
        return status;
    }

  private:
    int m_master = -1;
    pid_t m_child = -1;
    std::string m_shown;
};

TEST_F(SensorctlTest, TheShellOnATerminalCompletesKeyNamesRecallsHistoryAndSurvivesCtrlC)
{
    ASSERT_EQ(run({"set", "--save", "brightness=61"}).status, 0);
    // A home of its own, for the history file.
    const std::string command = "env HOME=" + quote(m_work) + " " +
                                commandLine({"--speed", "0.01", "shell"}) + " 2>" + quote(m_work + "/err");
    TerminalSession session(command);
    ASSERT_TRUE(session.started());
    session.readUntil("sensorctl> ");
    session.type("get bright\t\r"); // completed to brightness
    EXPECT_TRUE(contains(session.readUntil("= 61"), KEY_COLUMN(KEY_BRIGHTNESS) + "= 61"));
    session.readUntil("sensorctl> get");
    session.type("half a line");
    session.readUntil("half a line");
    session.type("\x03");     // Ctrl-C at the prompt: the terminal sends SIGINT, the line is dropped
    session.type("\x1b[A\r"); // the previous line again
    const std::string shown = session.readUntil(KEY_COLUMN(KEY_BRIGHTNESS) + "= 61", 2);
    EXPECT_EQ(countOf(shown, KEY_COLUMN(KEY_BRIGHTNESS) + "= 61"), 2) << shown;
    session.type("quit\r");
    const int status = session.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(m_work + "/err");
    // libedit's history file writes a blank as \040.
    EXPECT_TRUE(contains(readFile(m_work + "/.sensorctl_history"), "get\\040brightness"))
        << readFile(m_work + "/.sensorctl_history");
}

// Only the main thread takes the signals: the line editor's handler is safe only there, and a Ctrl-C
// at the prompt must interrupt the main thread's read. Every other thread of a shell blocks them.
TEST_F(SensorctlTest, TheShellsOtherThreadsLeaveTheSignalsToTheMainThread)
{
    ASSERT_EQ(run({"info"}).status, 0);
    TerminalSession session(commandLine({"--speed", "0.01", "shell"}) + " 2>" + quote(m_work + "/err"));
    ASSERT_TRUE(session.started());
    session.readUntil("sensorctl> ");
    session.type("get brightness\r"); // the controllers start, with their scheduler thread
    session.readUntil("sensorctl> ", 2);
    int others = 0;
    EXPECT_EQ(threadsTakingSignals(session.pid(), others), "");
    EXPECT_GE(others, 2) << "the pump of the library's lines and the scheduler thread";
    session.type("reset\r"); // starts the scheduler thread again
    session.readUntil("sensorctl> ", 3);
    EXPECT_EQ(threadsTakingSignals(session.pid(), others), "");
    EXPECT_GE(others, 2);
    session.type("quit\r");
    const int status = session.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(m_work + "/err");
}

} // namespace
