// Tests of the report and assertion statements: what each flag file lets through to standard
// output and the error log, the line formats and colours, and the abort with assertions on.
#include "DevicePaths.h"
#include "SensorReport.h"

#include "SensorFixture.h"
#include "SensorKeyVal.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using testsupport::readFile;

namespace
{

// The headers and the abort text expected below carry this name as their file, so a change here
// has to be matched in each of those strings.
constexpr char kReportUnit[] = "ISensorController";
using namespace devicepaths;

// Both line numbers stay 0 until the helper that sets them has run, so a test calls the helper
// first and builds its expected text afterwards.
int g_nWarnLine = 0;
int g_nAssertLine = 0;

// One statement of each kind; the lines they sit on are kept for the expected texts.
void warnOnce()
{
    // The + 1 holds only while the statement sits on the very next line; a line put between the
    // two would make every expected warning line number wrong.
    g_nWarnLine = __LINE__ + 1;
    SNS_WARN("warn %d\n", 4);
}
void errOnce()
{
    SNS_ERR("err %d\n", 5);
}
void dbgOnce()
{
    SNS_DBG("dbg %d\n", 6);
}
void infoOnce()
{
    SNS_INFO("info %d\n", 7);
}
void traceOnce()
{
    SNS_TRACE("trace %d\n", 8);
}
// Passes for schemes below 4, so 3 is the passing input in these tests and 7 and 9 the failing
// ones. The function's name and parameter type are part of the expected header and abort
// signature.
bool failCheck(int p_nScheme)
{
    // As in warnOnce, the assertion must stay on the next line. The number is noted before the
    // check runs, so a passing call records it too.
    g_nAssertLine = __LINE__ + 1;
    return SNS_ASSERT(p_nScheme < 4, "p_nScheme < 4", "p_nScheme(%d)\n", p_nScheme);
}
bool failCheckWithoutDetail()
{
    return SNS_ASSERT(false, "false");
}

// Splits the error log at its newlines. An entry holding nothing but its tag still counts as a
// line.
std::vector<std::string> logLines()
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(kErrorLog));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What the C library's assertion routine prints for failCheck: the report's unit as the file, the
// statement's line, the full signature and the expression text "bRet".
std::string abortMessage()
{
    failCheck(3); // passes silently and notes the statement's line
    // This is a regular expression for EXPECT_DEATH, hence the escaped braces and parentheses. The
    // alternation accepts both compiler spellings of the unnamed namespace, {anonymous} and
    // (anonymous namespace).
    return "ISensorController:" + std::to_string(g_nAssertLine) +
           ": bool (\\{anonymous\\}|\\(anonymous namespace\\))::failCheck\\(int\\): Assertion `bRet' failed";
}

// With writeFile false the flag file stays absent, which is a different case from one with empty
// content. The flags warn to trace say what must print, assertion whether a failed check is
// reported, and aborts whether it ends the process. The last two are independent: "-1 and 1"
// reports nothing yet aborts.
struct FlagCase {
    const char* name;
    bool writeFile;
    const char* content;
    bool warn, err, dbg, info, trace, assertion;
    bool aborts;
};

class ReportsTest : public testsupport::SensorTest
{
};

TEST_F(ReportsTest, FlagFileDecidesWhatPrintsAndIsLogged)
{
    // clang-format off
    const FlagCase cases[] = {
        {"no flag file", false, "", false, false, false, false, false, true, false},
        {"6 and 1", true, "6\n1\n", true, true, true, false, true, true, true},
        {"7 alone", true, "7\n", true, true, true, true, true, true, false},
        {"4 alone", true, "4\n", true, false, false, false, false, true, false},
        {"-1 and 1", true, "-1\n1\n", false, false, false, false, false, false, true},
        {"empty file", true, "", false, false, false, false, false, true, false},
        {"no leading number", true, "abc\n", false, false, false, false, false, true, false},
        // Any non-zero second line switches assertions on; lines after the second count for nothing.
        {"second line 2", true, "1\n2\n", false, false, false, false, false, true, true},
        {"second line 0", true, "7\n0\n", true, true, true, true, true, true, false},
        {"third line ignored", true, "4\n0\n1\n", true, false, false, false, false, true, false},
        {"third and fourth lines ignored", true, "1\n\n7\n1\n", false, false, false, false, false, true, false},
    };
    // clang-format on
    for (const FlagCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Without a fresh start the three log lines of a failed assertion in one row would be
        // added to the next row's warning count.
        testsupport::cleanRoot();
        if (tc.writeFile) {
            testsupport::writeFile("/tmp/Debug.sign", tc.content);
        }
        testing::internal::CaptureStdout();
        warnOnce();
        errOnce();
        dbgOnce();
        infoOnce();
        traceOnce();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(has(out, "[sensor warn] file:ISensorController fun:warnOnce line:"), tc.warn) << out;
        EXPECT_EQ(has(out, "[sensor err] file:ISensorController fun:errOnce line:"), tc.err) << out;
        EXPECT_EQ(has(out, "[sensor dbg] file:ISensorController fun:dbgOnce line:"), tc.dbg) << out;
        EXPECT_EQ(has(out, "\033[0m\033[35m[sensor info] file:ISensorController fun:infoOnce line:"), tc.info)
            << out;
        // A trace prints its message between the colour codes with no header, so the message
        // itself is looked for.
        EXPECT_EQ(has(out, "\033[0m\033[0mtrace 8\n\033[0m"), tc.trace) << out;
        // Only warnings of the plain kinds are logged, and only when they print.
        EXPECT_EQ(logLines().size(), tc.warn ? 2u : 0u);

        // Dropping the warning's lines lets the last count cover the assertion alone: header,
        // expression and detail make 3.
        testsupport::removeFile(kErrorLog);
        if (tc.aborts) {
            // The failing check runs in the child process, while abortMessage runs here in the
            // parent and sets g_nAssertLine for the pattern. What the child printed to standard
            // output is not examined; its report is judged by the log count below.
            EXPECT_DEATH(failCheck(7), abortMessage());
        } else {
            testing::internal::CaptureStdout();
            EXPECT_FALSE(failCheck(7));
            const std::string failed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(has(failed, "p_nScheme < 4   ~~~Assertion failed.\n"), tc.assertion) << failed;
            EXPECT_TRUE(failCheck(3)) << "a passing check reports nothing";
        }
        // The death test's child wrote the same log before it aborted.
        EXPECT_EQ(logLines().size(), tc.assertion ? 3u : 0u);
    }
}

// No flag file is written, so this relies on assertions being reported by default. Standard output
// gets two coloured blocks, header with expression and then the detail; the log gets three lines
// without colour codes, each with its own tag.
TEST_F(ReportsTest, FailedAssertionFormat)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(failCheck(9));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = std::to_string(g_nAssertLine);
    EXPECT_EQ(out, "\033[0m\033[31m[sensor assert] file:ISensorController fun:failCheck line:" + line +
                       "\np_nScheme < 4   ~~~Assertion failed.\n\033[0m"
                       "\033[0m\033[31mp_nScheme(9)\n\033[0m");
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "[sensor assert] file:ISensorController fun:failCheck line:" + line,
                              "[sensor assert] p_nScheme < 4   ~~~Assertion failed.",
                              "[sensor assert] p_nScheme(9)",
                          }));
}

TEST_F(ReportsTest, AssertionWithoutDetailLogsAnEmptyEntry)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(failCheckWithoutDetail());
    const std::string out = testing::internal::GetCapturedStdout();
    // The missing detail still produces its second block, a red code followed at once by the
    // reset.
    EXPECT_TRUE(has(out, "false   ~~~Assertion failed.\n\033[0m\033[0m\033[31m\033[0m")) << out;
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "[sensor assert] ");
}

TEST_F(ReportsTest, WarningFormatAndLog)
{
    // Level 4 lets warnings through but none of the err, dbg, info or trace statements.
    testsupport::setDebugFlags("4\n");
    testing::internal::CaptureStdout();
    warnOnce();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = std::to_string(g_nWarnLine);
    EXPECT_EQ(out, "\033[0m\033[0m[sensor warn] file:ISensorController fun:warnOnce line:" + line +
                       "\nwarn 4\n\033[0m");
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "[sensor warn] file:ISensorController fun:warnOnce line:" + line,
                              "[sensor warn] warn 4",
                          }));
}

TEST_F(ReportsTest, StatementColours)
{
    testsupport::setDebugFlags("7\n");
    testing::internal::CaptureStdout();
    // The function in these headers is TestBody because the statements stand directly in the test,
    // whose body googletest places in a method of that name.
    SNS_DBG_C(report::kColourWhite, "open file:%s\n", "x");
    SNS_TRACE_C(report::kColourGreen, "not find (%d) \n", 5);
    SNS_REPORT(Assert, report::kColourDefault, "cmd_list[%d]=%d\n", 0, 49);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "\033[0m\033[37m[sensor dbg] file:ISensorController fun:TestBody line:")) << out;
    EXPECT_TRUE(has(out, "\033[0m\033[32mnot find (5) \n\033[0m")) << out;
    EXPECT_TRUE(has(out, "\033[0m\033[0m[sensor assert] file:ISensorController fun:TestBody line:")) << out;
    EXPECT_TRUE(has(out, "cmd_list[0]=49\n\033[0m")) << out;
    // The headed assertion-tag report is logged like an assertion's first block.
    const std::vector<std::string> lines = logLines();
    // The debug and trace statements print at level 7 but leave nothing in the log, so both lines
    // come from the assertion-tag report.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[sensor assert] cmd_list[0]=49");
}

TEST_F(ReportsTest, LongLogEntriesAreCutNotOverrun)
{
    testsupport::setDebugFlags("4\n");
    const std::string text(1200, 'x');
    testing::internal::CaptureStdout();
    SNS_WARN("%s\n", text.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, text)) << "standard output gets the whole message";
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    // sizeof counts the terminating null, so the limit is 500 + 15 = 515 and the longest line
    // accepted is 514: the 14-character tag and 500 characters of text. The lower bound makes sure
    // that a good part of the 1200 characters was kept.
    EXPECT_LT(lines[1].size(), 500u + sizeof("[sensor warn] "));
    EXPECT_GT(lines[1].size(), 400u);
}

TEST_F(ReportsTest, FlagFileIsReadBeforeEveryStatement)
{
    // Only the middle call may print: the first finds no flag file, the second finds 6, and the
    // third finds an empty file, which switches debug lines off again.
    testing::internal::CaptureStdout();
    dbgOnce();
    testsupport::setDebugFlags("6\n");
    dbgOnce();
    testsupport::setDebugFlags("");
    dbgOnce();
    const std::string out = testing::internal::GetCapturedStdout();
    // Equal first and last positions rule out a second print, but they are also equal when the
    // text is absent, so the next check is needed as well.
    EXPECT_EQ(out.find("dbg 6"), out.rfind("dbg 6")) << "printed exactly once: " << out;
    EXPECT_TRUE(has(out, "dbg 6")) << out;
}

} // namespace

// A flag file that cannot be read (here a folder in its place) keeps the previous switches.
TEST_F(ReportsTest, UnreadableFlagFileKeepsThePreviousLevel)
{
    testsupport::writeFile("/tmp/Debug.sign", "7\n");
    // Loads level 7 now, so that there is a previous level to keep. The ASSERT stops the test if
    // that failed, since the later checks would then prove nothing.
    updateDebugLevel();
    ASSERT_EQ(g_nDebugLevel.load(), 7);
    // The file has to go first, because a folder cannot be created under a name already taken by a
    // file.
    testsupport::removeFile("/tmp/Debug.sign");
    std::filesystem::create_directory(testsupport::hostPath("/tmp/Debug.sign"));
    testing::internal::CaptureStdout();
    // The statement tries the flag file again before it prints. Had the folder counted as a
    // missing or empty file, the debug line would be suppressed.
    dbgOnce();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "[sensor dbg] file:ISensorController fun:dbgOnce line:")) << out;
    EXPECT_EQ(g_nDebugLevel.load(), 7);
    // A folder left at this path would stand in the way of writing a flag file there.
    std::filesystem::remove(testsupport::hostPath("/tmp/Debug.sign"));
}
