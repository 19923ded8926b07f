// Parameter files: byte layout, short and long files, the version file, crash-safe saves.
#include "DevicePaths.h"
#include "SensorFile.h"

#include "KeyCodes.h"
#include "SensorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::fileExists;
using testsupport::hostPath;
using testsupport::readFile;
using testsupport::writeFile;

namespace
{

using namespace devicepaths;

// Each value becomes one byte by a cast to char, so 0xFF works and a value above 255 would lose
// its upper bits. Zeros are kept, because the string is built with push_back and not from a C
// string.
std::string bytes(std::initializer_list<unsigned> values)
{
    std::string text;
    for (unsigned v : values) {
        text.push_back(static_cast<char>(v));
    }
    return text;
}

// A word's four bytes, lowest first, as the record files hold it (spelt out: the test must not
// read back the host's own byte order).
std::string littleEndian(u32 word)
{
    return bytes({word & 0xFFu, (word >> 8) & 0xFFu, (word >> 16) & 0xFFu, word >> 24});
}

// Names of the files in a device folder, to see that no temporary file is left behind.
std::vector<std::string> folderEntries(const std::string& deviceFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(hostPath(deviceFolder))) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no fixed order, so the names are sorted before a test
    // compares the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

class ParamFilesTest : public testsupport::SensorTest
{
};

TEST_F(ParamFilesTest, ThreeRecordsAreWrittenLittleEndianAndReadBack)
{
    const KeyVal records[3] = {{KEY_BRIGHTNESS, 50}, {0x01020304u, 0xFFFFFFFFu}, {KEY_SCHEME_MODE, 2}};
    EXPECT_EQ(0, keyValToFile(kScheme0, records, 3));
    EXPECT_EQ(littleEndian(KEY_BRIGHTNESS) + bytes({50, 0, 0, 0, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}) +
                  littleEndian(KEY_SCHEME_MODE) + bytes({2, 0, 0, 0}),
              readFile(kScheme0));
    EXPECT_EQ(std::vector<std::string>{"sensor1_0.cfg"}, folderEntries("/mnt/mtd/code/config_file"));

    KeyVal back[3] = {};
    u32 nRead = 99;
    EXPECT_EQ(0, keyValFromFile(kScheme0, back, 3, &nRead));
    EXPECT_EQ(3u, nRead);
    EXPECT_EQ(0, std::memcmp(records, back, sizeof(records)));
}

// A short file is not an error for keyValFromFile: it returns 0, and the caller learns of the
// shortage only from nRead and the printed report.
TEST_F(ParamFilesTest, ShortFileFillsWholeRecordsOnly)
{
    struct Case {
        const char* name;
        size_t fileBytes;
        u32 recordsRead;
        const char* report;
    };
    // In the second case 20 bytes hold two whole records of 8 bytes and 4 bytes over. The rest is
    // dropped, so the report gives the size used, 16, and not the file's 20.
    const Case cases[] = {
        {"two records", 16, 2, "nSize(16)"},
        {"two and a half records", 20, 2, "nSize(16)"},
        {"empty file", 0, 0, "nSize(0)"},
    };
    const KeyVal onDisk[3] = {{1, 11}, {2, 22}, {3, 33}};
    for (const Case& c : cases) {
        // Writes the first fileBytes bytes of the three records in memory. fileBytes must not
        // exceed 24, or the string would read past the end of onDisk.
        writeFile(kScheme0, std::string(reinterpret_cast<const char*>(onDisk), c.fileBytes));
        KeyVal target[3] = {{7, 70}, {8, 80}, {9, 90}};
        u32 nRead = 99;
        // gtest allows one stdout capture at a time, so each round must end its capture before the
        // next one begins.
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, keyValFromFile(kScheme0, target, 3, &nRead)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find("nSize == sizeof(KeyVal)*p_nKeyValNum   ~~~Assertion failed."))
            << c.name;
        EXPECT_NE(std::string::npos, out.find(c.report)) << c.name << out;
        EXPECT_EQ(c.recordsRead, nRead) << c.name;
        for (u32 i = 0; i < 3; ++i) {
            // Records past the count read must keep what target held before: for i = 2 the formula
            // gives {9, 90}, the third initial record. The conditional yields a temporary, which
            // the const reference keeps alive to the end of the loop body.
            const KeyVal& expected = i < c.recordsRead ? onDisk[i] : KeyVal{7 + i, 70 + 10 * i};
            EXPECT_EQ(expected.key, target[i].key) << c.name << " record " << i;
            EXPECT_EQ(expected.value, target[i].value) << c.name << " record " << i;
        }
    }
}

TEST_F(ParamFilesTest, LongerFileIsReadOnlyAsFarAsAskedWithoutReport)
{
    const KeyVal onDisk[3] = {{1, 11}, {2, 22}, {3, 33}};
    writeFile(kScheme0, std::string(reinterpret_cast<const char*>(onDisk), sizeof(onDisk)));
    KeyVal target[3] = {{7, 70}, {8, 80}, {9, 90}};
    testing::internal::CaptureStdout();
    // The call leaves out the count argument, which is optional. The file has 24 bytes and two
    // records need 16, so the request is met in full and nothing is printed.
    EXPECT_EQ(0, keyValFromFile(kScheme0, target, 2));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(2u, target[1].key);
    // The third record keeps its initial key, which shows that the read stops at the number of
    // records asked for.
    EXPECT_EQ(9u, target[2].key);
}

TEST_F(ParamFilesTest, MissingSchemeFileIsReportedAndLeavesTheArray)
{
    KeyVal target[2] = {{7, 70}, {8, 80}};
    u32 nRead = 99;
    testing::internal::CaptureStdout();
    // Even a missing file gives 0 as the result. Only nRead and the report tell it apart from a
    // good read, and nSize(-1) tells it apart from an empty file, which reports nSize(0).
    EXPECT_EQ(0, keyValFromFile("/mnt/mtd/code/config_file/none.cfg", target, 2, &nRead));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("file.open(file_name)   ~~~Assertion failed."));
    EXPECT_NE(std::string::npos, out.find("nSize(-1)"));
    EXPECT_EQ(0u, nRead);
    EXPECT_EQ(70u, target[0].value);
    EXPECT_EQ(80u, target[1].value);
}

TEST_F(ParamFilesTest, VersionFile)
{
    u32 nVersion = 77;
    // Unlike keyValFromFile, getVersion returns -1 when the file is missing, and it leaves the
    // caller's value as it was.
    EXPECT_EQ(-1, getVersion(&nVersion));
    EXPECT_EQ(77u, nVersion);

    EXPECT_EQ(0, setVersion(8));
    EXPECT_EQ(bytes({8, 0, 0, 0}), readFile(kVersionFile));
    EXPECT_EQ(0, getVersion(&nVersion));
    EXPECT_EQ(8u, nVersion);

    // Two bytes are half of the 4-byte version, and a partial version counts as a failed read.
    writeFile(kVersionFile, bytes({9, 0}));
    EXPECT_EQ(-1, getVersion(&nVersion));
}

TEST_F(ParamFilesTest, WholeFileReads)
{
    writeFile("/tmp/empty.xml", "");
    writeFile("/tmp/style.xml", "<style/>");
    // The zero fill supplies the terminator that EXPECT_STREQ needs after the 8 bytes loaded. With
    // 16 bytes the buffer also has room for the request of 12 further down.
    char buffer[16] = {};
    EXPECT_EQ(0, getFileLen("/tmp/empty.xml"));
    EXPECT_EQ(0, loadFromFile("/tmp/empty.xml", buffer, 0)); // the style loaders count this as failure
    EXPECT_EQ(8, getFileLen("/tmp/style.xml"));
    EXPECT_EQ(8, loadFromFile("/tmp/style.xml", buffer, 8));
    EXPECT_STREQ("<style/>", buffer);
    EXPECT_EQ(-1, loadFromFile("/tmp/style.xml", buffer, 12)); // fewer bytes than asked
    EXPECT_EQ(-1, loadFromFile("/tmp/none.xml", buffer, 8));

    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, getFileLen("/tmp/none.xml"));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("file_name(/tmp/none.xml)"));
}

TEST_F(ParamFilesTest, OpenFilePrintsInWhiteAtDebugLevel)
{
    // The flags have to be in place before loadFromFile runs, since they decide whether it prints
    // the line looked for here.
    testsupport::setDebugFlags("6\n");
    writeFile("/tmp/style.xml", "<style/>");
    char buffer[9] = {};
    testing::internal::CaptureStdout();
    loadFromFile("/tmp/style.xml", buffer, 8);
    // The first escape sequence resets the terminal's attributes and the second selects white, so
    // the test fixes the colour and the order of the two as well as the text.
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "\033[0m\033[37m[sensor dbg] file:SensorFile fun:loadFromFile"));
}

TEST_F(ParamFilesTest, SaveReplacesTheWholeFileAndLeavesNoTemporary)
{
    // The old text has 26 bytes and the new one 3. A save that overwrote in place without cutting
    // the file would leave the old tail behind the new bytes.
    writeFile(kVersionFile, "old content that is longer");
    const char data[] = "new";
    // saveToFile returns the number of bytes saved, where keyValToFile returns 0 for success. The
    // length 3 leaves out the array's terminating zero.
    EXPECT_EQ(3, saveToFile(kVersionFile, data, 3));
    EXPECT_EQ("new", readFile(kVersionFile));
    EXPECT_EQ(std::vector<std::string>{"snsversion.cfg"}, folderEntries("/mnt/mtd/code/config_file"));
}

TEST_F(ParamFilesTest, SaveThatCannotCreateItsTemporaryKeepsTheOldFile)
{
    writeFile(kScheme0, "old");
    // A directory under the temporary's name, the target's path plus .tmp, can't be opened for
    // writing. Unlike permission bits, this also stops a test run as root.
    std::filesystem::create_directory(hostPath(std::string(kScheme0) + ".tmp"));
    const KeyVal records[1] = {{1, 2}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, keyValToFile(kScheme0, records, 1)) << "a save that failed is not reported as done";
    EXPECT_EQ(-1, saveToFile(kScheme0, "new", 3));
    const std::string out = testing::internal::GetCapturedStdout();
    // The report contains the checked expression as written in the source, so a change to that
    // expression must be repeated here.
    EXPECT_NE(
        std::string::npos,
        out.find("file.open(file_name, QeFile::modeWrite | QeFile::modeTruncate)   ~~~Assertion failed."));
    EXPECT_EQ("old", readFile(kScheme0));
}

TEST_F(ParamFilesTest, SaveThatCannotRenameKeepsTheOldContentAndRemovesItsTemporary)
{
    // A directory in the file's place cannot be replaced by a rename.
    std::filesystem::create_directories(hostPath(kScheme0));
    // The file inside the directory stands for the old content: it must still be readable after
    // both saves have failed.
    writeFile(std::string(kScheme0) + "/kept", "old");
    const KeyVal records[1] = {{1, 2}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, keyValToFile(kScheme0, records, 1)) << "a save that failed is not reported as done";
    EXPECT_EQ(-1, saveToFile(kScheme0, "new", 3));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("0 == rename(temp_name, file_name)   ~~~Assertion failed."));
    EXPECT_EQ("old", readFile(std::string(kScheme0) + "/kept"));
    // When the rename fails, the temporary has already been written, so its absence shows that the
    // failure path deletes it.
    EXPECT_FALSE(fileExists(std::string(kScheme0) + ".tmp"));
}

// Channels that start together all store the version: every save succeeds and the file stays whole.
TEST_F(ParamFilesTest, ConcurrentSavesOfOneFileAllSucceed)
{
    // Four threads add to this counter, so it is atomic. The threads only count, and the check
    // comes after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The lambda refers to a local variable, which is valid because every thread is joined
        // before the test returns.
        threads.emplace_back([&failures] {
            for (int i = 0; i < 200; ++i) {
                if (setVersion(8) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
    // Every thread stores the same value, so the expected bytes don't depend on which of the 800
    // saves ends last.
    EXPECT_EQ(bytes({8, 0, 0, 0}), readFile(kVersionFile));
    EXPECT_EQ(std::vector<std::string>{"snsversion.cfg"}, folderEntries("/mnt/mtd/code/config_file"));
}

// Reads one save report of the child; false when the child is gone.
bool readReport(int fd)
{
    char c = 0;
    ssize_t n;
    do {
        // Blocks until a report arrives. It returns 0 only when every write end of the pipe is
        // closed, and a read broken off by a signal is tried again.
        n = read(fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

// A process killed at any moment of a save leaves the old or the new array, never a mix, a short
// file or an empty one. The child reports each finished save through a pipe; the parent kills it
// a few saves in, at a random point of the save then running (up to one save's length, measured
// in the same round), so the kills fall inside saves however fast the machine or emulator runs.
TEST_F(ParamFilesTest, KilledSaveLeavesOldOrNewArray)
{
    constexpr u32 kRecords = 156;
    std::vector<KeyVal> first(kRecords);
    std::vector<KeyVal> second(kRecords);
    for (u32 i = 0; i < kRecords; ++i) {
        // Both arrays have the same keys and length but differ in the value of every record, so a
        // mix of the two equals neither.
        first[i] = {i, 1000 + i};
        second[i] = {i, 5000 + i};
    }
    ASSERT_EQ(0, keyValToFile(kScheme0, first.data(), kRecords));
    const std::string firstBytes = readFile(kScheme0);
    // The second array must be saved last, because the child's save 0 writes the first one and the
    // old content has to differ from it.
    ASSERT_EQ(0, keyValToFile(kScheme0, second.data(), kRecords));
    const std::string secondBytes = readFile(kScheme0);
    // Save n of the child writes the first array when n is even; before save 0 the file holds the second.
    auto contentAfter = [&](int nSaves) { return nSaves % 2 == 1 ? firstBytes : secondBytes; };

    std::mt19937 random(20240611);
    // At least two saves are awaited because the first interval also includes the child's start;
    // from the second on, the time between reports is that of one save. The varying count also
    // changes which array is current at the kill.
    std::uniform_int_distribution<int> savesBeforeKill(2, 4);
    int sawFirst = 0;
    int sawSecond = 0;
    int sawOld = 0;
    int sawNew = 0;
    for (int round = 0; round < 300; ++round) {
        // Each round has a new pipe, made before the fork so that both processes share it, and no
        // report of an earlier child can be counted.
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            for (u32 n = 0;; ++n) {
                keyValToFile(kScheme0, (n % 2 == 0 ? first : second).data(), kRecords);
                if (write(fds[1], "s", 1) != 1) {
                    // _exit ends the child without running the exit handlers and stream flushes it
                    // inherited from the test process.
                    _exit(1);
                }
            }
        }
        // The parent must give up its own write end. Otherwise readReport would never see the end
        // of the pipe, and the loop that counts the remaining reports would hang.
        close(fds[1]);
        const int nWanted = savesBeforeKill(random);
        auto lastReport = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration saveLength{};
        int nReported = 0;
        while (nReported < nWanted && readReport(fds[0])) {
            const auto now = std::chrono::steady_clock::now();
            saveLength = now - lastReport;
            lastReport = now;
            ++nReported;
        }
        const long nSaveUs =
            static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(saveLength).count());
        // The pause is drawn between 0 and the last measured save length: with 400 microseconds
        // the kill comes 0 to 400 after the report. The lower bound of 1 keeps the range from
        // shrinking to zero alone.
        usleep(
            static_cast<useconds_t>(std::uniform_int_distribution<long>(0, std::max(nSaveUs, 1L))(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Once the child has been waited for, it can send no more reports, so the count that
        // follows is final.
        waitpid(child, &status, 0);
        int nFinished = nReported;
        // Reports sent before the kill stay in the pipe and are counted here. With 3 awaited and 1
        // left over, nFinished is 4.
        while (readReport(fds[0])) {
            ++nFinished;
        }
        close(fds[0]);
        // Checked only after the child has been reaped and the pipe closed, so a failure here
        // leaves neither behind.
        ASSERT_EQ(nWanted, nReported) << "round " << round << ": the child stopped saving on its own";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;

        // The last finished save's array, or the one of the save the kill interrupted.
        const std::string now = readFile(kScheme0);
        // With nFinished = 4 the file holds the second array, or the first if save 4 had already
        // replaced it. That also covers a kill between the replacement and its report.
        ASSERT_TRUE(now == contentAfter(nFinished) || now == contentAfter(nFinished + 1))
            << "round " << round << ": " << now.size() << " bytes after " << nFinished << " saves";
        (now == firstBytes ? sawFirst : sawSecond)++;
        (now == contentAfter(nFinished) ? sawOld : sawNew)++;
    }
    // How the kills fell: which array stayed, and whether the interrupted save had already replaced it.
    RecordProperty("sawFirst", sawFirst);
    // These counts go into the test's result file. sawOld and sawNew are recorded but not checked,
    // since the moment of the kill decides them.
    RecordProperty("sawSecond", sawSecond);
    RecordProperty("sawOld", sawOld);
    RecordProperty("sawNew", sawNew);
    // Both contents were caught, so the kills did land inside the save loop.
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
}

} // namespace
