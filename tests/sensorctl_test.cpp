// The command-line host driven as a person drives it: single commands, a piped shell session, JSON.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// tests are built in <build>/tests/, the host in <build>/.
std::string sensorctlPath()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "sensorctl").string();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string quote(const std::string& word)
{
    std::string out = "'";
    for (char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Each case gets its own device root under the binary's SENSOR_ROOT; a scheduler cycle lasts 10 ms.
class SensorctlTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* base = std::getenv("SENSOR_ROOT");
        ASSERT_TRUE(base != nullptr && *base != '\0') << "run through ctest, which sets SENSOR_ROOT";
        ASSERT_TRUE(fs::exists(sensorctlPath())) << sensorctlPath() << " is not built";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = std::string(base) + "/sensorctl-" + name;
        m_work = m_root + ".io";
        std::error_code ec;
        fs::remove_all(m_root, ec);
        fs::remove_all(m_work, ec);
        fs::create_directories(m_work, ec);
    }

    Outcome run(const std::vector<std::string>& args, const std::string& input = "")
    {
        std::ofstream(m_work + "/in") << input;
        // Under user-mode emulation the target binary is started through the emulator.
        const char* emulator = std::getenv("SENSOR_TEST_EMULATOR");
        std::string command = (emulator != nullptr ? std::string(emulator) + " " : std::string()) +
                              quote(sensorctlPath()) + " --root " + quote(m_root) + " --speed 0.01";
        for (const std::string& arg : args) {
            command += " " + quote(arg);
        }
        command +=
            " <" + quote(m_work + "/in") + " >" + quote(m_work + "/out") + " 2>" + quote(m_work + "/err");
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(m_work + "/out"), readFile(m_work + "/err")};
    }

    std::string device(const std::string& path) const { return readFile(m_root + path); }

    std::string m_root;
    std::string m_work;
};

const std::string kScheme0 = "/mnt/mtd/code/config_file/sensor1_0.cfg";
const std::string kScheme1 = "/mnt/mtd/code/config_file/sensor1_1.cfg";
const std::string kErrorLog = "/mnt/mtd/log/SensorError.log";

// Whether the scheme file holds the pair key = value.
bool holdsPair(const std::string& file, uint32_t key, int32_t value)
{
    for (std::size_t at = 0; at + 8 <= file.size(); at += 8) {
        uint32_t k = 0;
        int32_t v = 0;
        std::memcpy(&k, file.data() + at, 4);
        std::memcpy(&v, file.data() + at + 4, 4);
        if (k == key) {
            return v == value;
        }
    }
    return false;
}

TEST_F(SensorctlTest, SetThenGetRoundTripsInOneRunAndAcrossRunsAfterFlush)
{
    const Outcome first = run({"set", "(34,61)(saturation,72)", ";", "get", "(34,2337)", ";", "flush"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out.find("KEY_BRIGHTNESS (34)                  = 61"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("KEY_SATURATION (2337)                = 72"), std::string::npos) << first.out;

    const std::string file = device(kScheme0);
    EXPECT_TRUE(holdsPair(file, 34, 61));
    EXPECT_TRUE(holdsPair(file, 2337, 72));

    // A new process reads the scheme file back.
    const Outcome second = run({"get", "brightness", "KEY_SATURATION"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("KEY_BRIGHTNESS (34)                  = 61"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("KEY_SATURATION (2337)                = 72"), std::string::npos) << second.out;
}

TEST_F(SensorctlTest, FlushWritesTheWholeSchemeAsTheFileOfAnUntouchedScheme)
{
    const Outcome made = run({"info"}); // the first start creates every scheme file from the factory set
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string untouched = device(kScheme1);
    ASSERT_FALSE(untouched.empty());
    ASSERT_EQ(untouched.size() % 8, 0u);

    const Outcome flushed = run({"--json", "set", "(34,63)", ";", "flush"});
    ASSERT_EQ(flushed.status, 0) << flushed.err;
    const std::string file = device(kScheme0);
    EXPECT_EQ(file.size(), untouched.size());
    EXPECT_TRUE(holdsPair(file, 34, 63));
    EXPECT_NE(flushed.out.find("\"bytes\":" + std::to_string(file.size())), std::string::npos) << flushed.out;
    EXPECT_NE(flushed.out.find("\"file\":\"" + kScheme0 + "\""), std::string::npos) << flushed.out;
}

TEST_F(SensorctlTest, JsonGivesOneObjectPerCommandAndNothingElseOnStandardOutput)
{
    const Outcome result = run({"--json", "--trace", "set", "(34,64)", ";", "get", "34", ";", "scheme"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> records = lines(result.out);
    ASSERT_EQ(records.size(), 3u) << result.out;
    for (const std::string& record : records) {
        ASSERT_FALSE(record.empty());
        EXPECT_EQ(record.front(), '{') << record;
        EXPECT_EQ(record.back(), '}') << record;
        EXPECT_EQ(countOf(record, "{"), countOf(record, "}")) << record;
        EXPECT_EQ(countOf(record, "["), countOf(record, "]")) << record;
        EXPECT_EQ(countOf(record, "\"") % 2, 0) << record;
        EXPECT_NE(record.find("\"ok\":true"), std::string::npos) << record;
    }
    EXPECT_EQ(records[0].find("{\"command\":\"set\""), 0u);
    EXPECT_NE(records[0].find(
                  "{\"channel\":0,\"cmd\":34,\"name\":\"KEY_BRIGHTNESS\",\"option\":\"SET\",\"value\":64"),
              std::string::npos)
        << records[0];
    EXPECT_NE(records[1].find("\"pairs\":[{\"key\":34,\"name\":\"KEY_BRIGHTNESS\",\"value\":64}]"),
              std::string::npos)
        << records[1];
    EXPECT_NE(records[2].find("\"scheme\":0"), std::string::npos) << records[2];
}

// Values of both schemes are set by the test, so what the switch must send is known exactly.
TEST_F(SensorctlTest, SchemeSwitchSendsOnlyTheValuesThatDiffer)
{
    const Outcome traced = run({"--trace", "set", "(34,61)(2337,71)", ";", "scheme", "1", ";", "set",
                                "(34,61)(2337,72)", ";", "scheme", "0", ";", "scheme", "1"});
    ASSERT_EQ(traced.status, 0) << traced.err;
    const std::string toZero = traced.out.substr(traced.out.find("scheme 0 active (was 1)"));
    const std::string back = toZero.substr(toZero.find("scheme 1 active (was 0)"));
    const std::string there = toZero.substr(0, toZero.size() - back.size());
    EXPECT_EQ(countOf(there, "isp   ch0 SET"), 1) << there;
    EXPECT_NE(there.find("isp   ch0 SET 2337 = 71 -> 0  KEY_SATURATION"), std::string::npos) << there;
    EXPECT_EQ(countOf(back, "isp   ch0 SET"), 1) << back;
    EXPECT_NE(back.find("isp   ch0 SET 2337 = 72 -> 0  KEY_SATURATION"), std::string::npos) << back;
}

TEST_F(SensorctlTest, BadInputIsOneLineOnStandardErrorStatus2AndChangesNothing)
{
    ASSERT_EQ(run({"set", "(34,61)", ";", "flush"}).status, 0);
    const std::string notScheme = m_work + "/three-bytes.cfg";
    std::ofstream(notScheme) << "abc";
    const std::string before = device(kScheme0);
    const bool hadLog = fs::exists(m_root + kErrorLog);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"unknown command", {"bogus"}, "unknown command"},
        {"unknown option", {"--bogus", "info"}, "unknown option --bogus"},
        {"option value", {"--time", "25:00", "info"}, "--time 25:00"},
        {"option after the command", {"set", "(34,62)", ";", "--trace", "flush"}, "before the first command"},
        {"malformed pair text", {"set", "(34,62"}, "malformed pair text"},
        {"unknown key", {"set", "(34,62)(99999,1)", ";", "flush"}, "unknown key 99999"},
        {"unknown key name", {"get", "KEY_NOT_THERE"}, "unknown key \"KEY_NOT_THERE\""},
        {"scheme out of range", {"scheme", "42", ";", "flush"}, "scheme 42 is out of range"},
        {"channel out of range", {"--channel", "3", "set", "(34,62)"}, "channel 3"},
        {"not a scheme file", {"dump", notScheme}, "is not a scheme file"},
        {"argument count", {"wait"}, "usage: wait N"},
    };
    for (const Case& c : cases) {
        const Outcome result = run(c.args);
        EXPECT_EQ(result.status, 2) << c.name;
        const std::vector<std::string> errLines = lines(result.err);
        ASSERT_EQ(errLines.size(), 1u) << c.name << ":\n" << result.err;
        EXPECT_EQ(errLines[0].find("sensorctl: "), 0u) << c.name << ": " << errLines[0];
        EXPECT_NE(errLines[0].find(c.says), std::string::npos) << c.name << ": " << errLines[0];
        EXPECT_EQ(result.out.find("applied"), std::string::npos) << c.name;
        EXPECT_EQ(device(kScheme0), before) << c.name;
        EXPECT_EQ(fs::exists(m_root + kErrorLog), hadLog) << c.name << " reached the library's error log";
    }
}

TEST_F(SensorctlTest, ShellRunsPipedLinesKeepsGoingAfterBadInputAndReportsIt)
{
    const std::string script = "set (34,61)\n"
                               "# a comment line\n"
                               "\n"
                               "set (34,62)(99999,1)\n"
                               "scheme 42\n"
                               "get 34 ; flush\n"
                               "quit\n"
                               "set (34,63)\n";
    const Outcome result = run({"shell"}, script);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(lines(result.err).size(), 2u) << result.err;
    EXPECT_NE(result.err.find("unknown key 99999"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("scheme 42 is out of range"), std::string::npos) << result.err;
    // No prompt of its own when the input is not a terminal: each line is echoed once, as a transcript.
    EXPECT_EQ(countOf(result.out, "sensorctl> "), 5) << result.out;
    EXPECT_NE(result.out.find("KEY_BRIGHTNESS (34)                  = 61"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("= 62"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("(34,63)"), std::string::npos) << "a line after quit ran:\n" << result.out;
    EXPECT_TRUE(holdsPair(device(kScheme0), 34, 61));
}

TEST_F(SensorctlTest, DemoRunsTheGuidedSessionAndStopsCleanly)
{
    const Outcome result = run({"--time", "12:00", "demo"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (const char* step :
         {"sensorctl> set (34,", "sensorctl> get (34,2337)", "sensorctl> scheme 1", "sensorctl> flush",
          "sensorctl> dump 0 34 2337", "sensorctl> style --head 8", "stopped cleanly"}) {
        EXPECT_NE(result.out.find(step), std::string::npos) << step << " missing in:\n" << result.out;
    }
    EXPECT_NE(result.out.find("sent to the ISP (2): KEY_BRIGHTNESS="), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("<style"), std::string::npos) << result.out;
}

} // namespace
