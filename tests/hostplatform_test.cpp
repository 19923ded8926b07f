// Tests of the host platform layer: files, logger, thread, pointer, clocks, parsers, text, shell.
#include "GThread.h"
#include "ModuleConfigure.h"
#include "QeDeviceTime.h"
#include "QeFile.h"
#include "QeLogger.h"
#include "QeMutex.h"
#include "QeRuntimeError.h"
#include "SafePointer.h"
#include "StringHandler.h"
#include "SysCommand.h"
#include "SystemInfoParser.h"
#include "VelmarTime.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A folder of its own under the binary's root (or a fresh temporary one), emptied for each test.
class HostTest : public ::testing::Test
{
  protected:
    // With SENSOR_ROOT set, the tests on this fixture share one folder, so they must run one after
    // another: each SetUp deletes what another test left there. Without it, each test gets a new
    // folder.
    void SetUp() override
    {
        const char* root = std::getenv("SENSOR_ROOT");
        if (root != nullptr && *root != '\0') {
            m_dir = std::string(root) + "/hostplatform";
        } else {
            // mkdtemp replaces the X characters in place, so the pattern has to be a writable
            // array, not a pointer to a literal. If it fails, the fatal assertion leaves SetUp and
            // the test body is skipped.
            char pattern[] = "/tmp/hostplatform-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_dir = pattern;
        }
        // A run that was cut short may have left files under SENSOR_ROOT, and checks such as "init
        // creates nothing" need an empty start. create_directories also makes missing parents.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        // The error_code overload reports a failed cleanup through ec instead of throwing, so it
        // can't fail a test that has already passed.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    void put(const std::string& name, const std::string& content) const
    {
        // An earlier file of the same name is replaced. The stream closes when put returns, so the
        // content is complete before the code under test opens the file.
        std::ofstream out(path(name), std::ios::binary);
        out << content;
    }
    // A missing file gives an empty string, just like an empty one. Tests that care about the
    // difference call exists.
    std::string get(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& name) const { return fs::exists(path(name)); }

    std::string m_dir;
};

// ---- QeFile ----

using QeFileTest = HostTest;

TEST_F(QeFileTest, WriteThenReadGivesByteCounts)
{
    QeFile file;
    ASSERT_TRUE(file.open(path("a.bin"), QeFile::modeWrite | QeFile::modeTruncate));
    EXPECT_EQ(file.write("hello", 5), 5);
    // Writing nothing succeeds with 0, which has to stay distinct from the -1 of a failure.
    EXPECT_EQ(file.write("", 0), 0);
    // The length is asked while the file is still open for writing, so it has to include bytes
    // written a moment ago, not only those present after close.
    EXPECT_EQ(file.getLength(), 5);
    file.close();

    ASSERT_TRUE(file.open(path("a.bin"), QeFile::modeRead));
    EXPECT_EQ(file.getLength(), 5);
    char buffer[16] = {};
    // The buffer holds 16 bytes and the file 5: a short read returns the real count. The next
    // read, at the end of the file, gives 0 and not -1.
    EXPECT_EQ(file.read(buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file.read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(file.write("x", 1), -1) << "a read-only file must not report written bytes";
}

TEST_F(QeFileTest, ClosedOrFailedFileReportsMinusOne)
{
    QeFile file;
    char buffer[4] = {};
    // The old entry shows that ReadLines empties its output even when it fails, so a caller can't
    // mistake earlier lines for new ones.
    std::vector<std::string> lines{"stale"};
    EXPECT_EQ(file.read(buffer, sizeof(buffer)), -1);
    EXPECT_EQ(file.write("abc", 3), -1);
    EXPECT_EQ(file.getLength(), -1);
    EXPECT_FALSE(file.ReadLines(lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(file.getFileHandle(), nullptr);

    EXPECT_FALSE(file.open(path("missing.txt"), QeFile::modeRead));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.read(buffer, sizeof(buffer)), -1);
    EXPECT_FALSE(file.open(m_dir, QeFile::modeRead)) << "a directory is not a readable file";
    // Neither mode asks for reading or writing, so open has to refuse before it touches the disk.
    // The exists check below catches a file created on the way to the refusal.
    EXPECT_FALSE(file.open(path("x"), 0));
    EXPECT_FALSE(file.open(path("x"), QeFile::modeTruncate)) << "truncate without write";
    EXPECT_FALSE(exists("x"));

    // 66 is the number that the table in OpenModesTruncateKeepOrAppend gives to modeWrite |
    // modeTruncate. The second close has to be harmless, and write has to notice that the file is
    // gone.
    ASSERT_TRUE(file.open(path("b.txt"), 66));
    file.close();
    file.close();
    EXPECT_EQ(file.write("abc", 3), -1);
}

// On Linux, /dev/full opens normally but fails each write with "no space left". A buffered write
// could accept the 6 bytes and fail only at flush time, so write must find the error before it
// returns a count.
TEST_F(QeFileTest, WriteToFullDeviceIsNotReportedAsDone)
{
    QeFile file;
    if (!file.open("/dev/full", QeFile::modeWrite)) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    EXPECT_EQ(file.write("abcdef", 6), -1);
}

TEST_F(QeFileTest, OpenModesTruncateKeepOrAppend)
{
    // Each row writes "XY" to a file holding before. In place, "abcdef" becomes "XYcdef": the
    // first two bytes change and the tail stays. With append the old content comes first, and with
    // truncate it's gone.
    struct Case {
        const char* name;
        int mode;
        const char* before; // nullptr: no file
        const char* after;
    };
    const Case cases[] = {
        {"66 empties a longer file", QeFile::modeWrite | QeFile::modeTruncate, "abcdefgh", "XY"},
        {"66 creates a missing file", 66, nullptr, "XY"},
        {"write alone overwrites in place", QeFile::modeWrite, "abcdef", "XYcdef"},
        {"write alone creates a missing file", QeFile::modeWrite, nullptr, "XY"},
        {"append adds at the end", QeFile::modeAppend, "abc", "abcXY"},
        {"write and append adds at the end", QeFile::modeWrite | QeFile::modeAppend, "abc", "abcXY"},
    };
    for (const Case& c : cases) {
        // The file of the previous row has to go, or the rows with a null before would not test
        // creation.
        fs::remove(path("m.txt"));
        if (c.before != nullptr) {
            put("m.txt", c.before);
        }
        QeFile file;
        ASSERT_TRUE(file.open(path("m.txt"), c.mode)) << c.name;
        EXPECT_EQ(file.write("XY", 2), 2) << c.name;
        // Closing before get keeps the comparison independent of any buffering in QeFile.
        file.close();
        EXPECT_EQ(get("m.txt"), c.after) << c.name;
    }
}

TEST_F(QeFileTest, LinesLoseTheirLineEnds)
{
    // Both kinds of line end are mixed here. The "\n\n" after "two" yields an empty line that must
    // be kept, and "last" counts as a line although no line end follows it.
    put("lines.txt", "one\r\ntwo\n\nthree\r\nlast");
    QeFile file;
    ASSERT_TRUE(file.open(path("lines.txt"), QeFile::modeRead));
    std::vector<std::string> lines{"stale"};
    EXPECT_TRUE(file.ReadLines(lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three", "last"}));

    put("end.txt", "a\nb\n");
    // The object still holds lines.txt, so this also checks that open can switch to another file
    // without a close in between.
    ASSERT_TRUE(file.open(path("end.txt"), QeFile::modeRead));
    EXPECT_TRUE(file.ReadLines(lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"})) << "a final line end adds no empty line";

    put("one.txt", "6\r\n1\n");
    ASSERT_TRUE(file.open(path("one.txt"), QeFile::modeRead));
    EXPECT_EQ(QeFile::ReadOneLine(file.getFileHandle()), "6");
    EXPECT_EQ(QeFile::ReadOneLine(file.getFileHandle()), "1");
    // At the end of the file ReadOneLine returns an empty string, again and again. An empty line
    // looks the same, so callers can't use the result alone to detect the end.
    EXPECT_EQ(QeFile::ReadOneLine(file.getFileHandle()), "");
    EXPECT_EQ(QeFile::ReadOneLine(file.getFileHandle()), "");
    EXPECT_EQ(QeFile::ReadOneLine(nullptr), "");
}

// ---- QeMutex ----

TEST(QeMutexTest, GuardHoldsTheLockForItsScope)
{
    QeMutex mutex;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto worker = [&] {
        for (int i = 0; i < 2000; ++i) {
            QeMutexManager guard(mutex, "worker", 7);
            // fetch_add returns the value before the addition, so anything but 0 means that the
            // other thread is inside the guarded part. The counters are atomic so that they stay
            // reliable even if the mutex fails.
            if (inside.fetch_add(1) != 0) {
                ++overlaps;
            }
            inside.fetch_sub(1);
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);

    {
        // The guard stores the given name and number in the mutex, where they tell who holds it.
        // Releasing the lock resets the name to null, as the check after this block shows.
        QeMutexManager guard(mutex, "ISensorController", 42);
        EXPECT_STREQ(mutex.lockedAtFile(), "ISensorController");
        EXPECT_EQ(mutex.lockedAtLine(), 42);
    }
    EXPECT_EQ(mutex.lockedAtFile(), nullptr);
}

TEST(QeMutexTest, TryLockRefusesAHeldLockAndItsOwnHolder)
{
    QeMutex mutex;
    {
        QeMutexTryManager first(mutex, "first", 1);
        ASSERT_TRUE(first.owns());
        // The holder itself is refused instead of deadlocking or corrupting the lock.
        QeMutexTryManager again(mutex, "again", 2);
        EXPECT_FALSE(again.owns());
        // Starting with true makes the test fail if the thread never stores its answer. A plain
        // bool is enough because it's read only after join.
        bool otherGot = true;
        std::thread other([&] {
            QeMutexTryManager attempt(mutex, "other", 3);
            otherGot = attempt.owns();
        });
        other.join();
        EXPECT_FALSE(otherGot);
        // The two refused attempts must not overwrite the holder's name with their own.
        EXPECT_STREQ(mutex.lockedAtFile(), "first");
    }
    // The refused guard "again" is destroyed before "first" and owns nothing, so only "first" may
    // unlock. Success here shows that the lock really was released at the end of the block.
    QeMutexTryManager free(mutex, "free", 4);
    EXPECT_TRUE(free.owns());
}

// ---- QeLogger ----

using QeLoggerTest = HostTest;

TEST_F(QeLoggerTest, RotatesBeforePassingTheLimit)
{
    QeLogger logger;
    // Each entry is "T line-N\n", 9 bytes: two fit in 20 bytes, a third would pass the limit.
    ASSERT_TRUE(logger.init(path("err.log"), 20, 2));
    EXPECT_FALSE(exists("err.log")) << "init creates nothing";
    for (int i = 1; i <= 7; ++i) {
        ASSERT_TRUE(logger.writeLog("T", "line-" + std::to_string(i) + "\n")) << i;
    }
    EXPECT_EQ(get("err.log"), "T line-7\n");
    EXPECT_EQ(get("err.log.1"), "T line-5\nT line-6\n");
    EXPECT_EQ(get("err.log.2"), "T line-3\nT line-4\n");
    EXPECT_FALSE(exists("err.log.3"));
}

TEST_F(QeLoggerTest, LineFormatAndNoBackups)
{
    QeLogger logger;
    ASSERT_TRUE(logger.init(path("plain.log"), 10240, 3));
    EXPECT_TRUE(logger.writeLog("[sensor assert]", "file:sensor fun:init line:12\n"));
    // A text that already ends in a line end is written unchanged, even with two of them. A text
    // without one, such as the empty text below, gets one added.
    EXPECT_TRUE(logger.writeLog("[sensor assert]", "two ends\n\n"));
    EXPECT_TRUE(logger.writeLog("[sensor assert]", ""));
    EXPECT_EQ(get("plain.log"),
              "[sensor assert] file:sensor fun:init line:12\n[sensor assert] two ends\n\n[sensor assert] \n");

    QeLogger single;
    ASSERT_TRUE(single.init(path("single.log"), 12, 0));
    EXPECT_TRUE(single.writeLog("a", "12345")); // 8 bytes
    EXPECT_TRUE(single.writeLog("b", "67890")); // 16 would pass 12: the old file is dropped
    EXPECT_EQ(get("single.log"), "b 67890\n");
    EXPECT_FALSE(exists("single.log.1"));
}

TEST_F(QeLoggerTest, FailuresReturnFalse)
{
    QeLogger unset;
    EXPECT_FALSE(unset.writeLog("T", "x"));

    QeLogger logger;
    EXPECT_FALSE(logger.init("", 100, 3));
    EXPECT_FALSE(logger.init(path("a.log"), 0, 3));
    EXPECT_FALSE(logger.init(path("a.log"), 100, -1));
    // init succeeds although the folder doesn't exist, because it doesn't touch the disk. The
    // error appears only at the first writeLog, so callers have to check that result too.
    ASSERT_TRUE(logger.init(path("no/such/folder/a.log"), 100, 3));
    EXPECT_FALSE(logger.writeLog("T", "x"));
}

// ---- SafePointer and QeRuntimeError ----

struct Counted {
    // The counter belongs to the test and must outlive each Counted that points to it.
    explicit Counted(int* deaths) : m_pDeaths(deaths) {}
    // Counting rather than setting a flag makes a double delete visible as 2.
    ~Counted() { ++*m_pDeaths; }
    int* m_pDeaths;
};

TEST(SafePointerTest, NullConstructionPrintsAndThrows)
{
    const std::string expected =
        std::string("SafePointer Report:") + typeid(int).name() + " Construct from NULL original pointer";
    // The report goes to standard output as well as into the exception, so capturing has to begin
    // before the constructor runs.
    testing::internal::CaptureStdout();
    std::string what;
    try {
        SafePointer<int> p(nullptr);
    } catch (const QeRuntimeError& e) {
        // The text is copied because the exception object, and with it the pointer from what(),
        // ends with this handler.
        what = e.what();
    }
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(what, expected);
    EXPECT_EQ(printed, expected + "\n");
}

TEST(SafePointerTest, EmptyPointerUseThrowsItsReason)
{
    SafePointer<int> empty;
    // Only access to the target counts as use: copying or testing an empty pointer must not throw.
    SafePointer<int> copy(empty); // copying an empty pointer is allowed
    EXPECT_FALSE(copy.valid());
    const std::string prefix = std::string("SafePointer Report:") + typeid(int).name() + " ";
    struct Case {
        const char* reason;
        // The lambdas in the table capture nothing, so they convert to plain function pointers.
        void (*use)(const SafePointer<int>&);
    };
    const Case cases[] = {
        {"Already destructed 1", [](const SafePointer<int>& p) { (void)p.operator->(); }},
        {"Already destructed 2", [](const SafePointer<int>& p) { (void)*p; }},
        {"Already destructed 3", [](const SafePointer<int>& p) { (void)p.raw(); }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // If use returns normally, this text stays in place and the comparison below fails with a
        // readable message.
        std::string what = "nothing thrown";
        try {
            c.use(empty);
        } catch (const QeRuntimeError& e) {
            what = e.what();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), prefix + c.reason + "\n") << c.reason;
        EXPECT_EQ(what, prefix + c.reason) << c.reason;
    }
}

TEST(SafePointerTest, LastCopyDeletesOnce)
{
    int deaths = 0;
    {
        // Owners of the object over time: first makes 1, third 2, second 3. When third leaves its
        // scope 2 remain, clearing first leaves 1, and second.reset() drops the last one and
        // deletes.
        SafePointer<Counted> first(new Counted(&deaths));
        SafePointer<Counted> second;
        {
            SafePointer<Counted> third(first);
            second = third;
            // Self-assignment must leave the number of owners unchanged. One owner lost would
            // delete the object when first is cleared; one too many would keep it alive after
            // second.reset().
            second = second;
        }
        EXPECT_EQ(deaths, 0);
        first = SafePointer<Counted>();
        EXPECT_EQ(deaths, 0);
        EXPECT_TRUE(second.valid());
        second.reset();
        EXPECT_EQ(deaths, 1);
        EXPECT_FALSE(second.valid());
    }
    // Both pointers were empty when their scope ended, so their destructors must not delete a
    // second time.
    EXPECT_EQ(deaths, 1);
}

TEST(QeRuntimeErrorTest, TextFromStringOrPointer)
{
    const char* none = nullptr;
    const char* text = "not valid pointer in inc_reference ";
    // A std::string must not be built from a null pointer, so the class has to handle this case
    // itself, and it turns null into an empty text.
    EXPECT_STREQ(QeRuntimeError(none).what(), "");
    EXPECT_STREQ(QeRuntimeError(text).what(), "not valid pointer in inc_reference ");
    EXPECT_STREQ(QeRuntimeError(std::string("abc")).what(), "abc");
}

// ---- GThread ----

std::atomic<int> g_starts{0};
std::atomic<int> g_stops{0};
// GThread receives this as its start hook. A plain function can't capture locals, so it counts in
// a global, which the test sets to zero first.
void countStart()
{
    ++g_starts;
}
void countStop()
{
    ++g_stops;
}

// Waits for cond for at most 10 s of real time; the bound only keeps a broken thread from hanging.
template <typename Cond> bool eventually(Cond cond)
{
    for (int i = 0; i < 10000; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the final sleep, so a condition that became true during it still counts.
    return cond();
}

TEST(GThreadTest, StartStopAndStartAgain)
{
    g_starts = 0;
    g_stops = 0;
    std::atomic<int> calls{0};
    std::atomic<bool> inBody{false};
    // The body uses calls and inBody by reference. thread is declared after them and is therefore
    // destroyed first, so the loop can't run on with dead locals even if an assertion leaves the
    // test early.
    SafePointer<GThread::Body> body(new GThread::Body([&] {
        inBody = true;
        // The pause makes it likely that stop arrives in the middle of a call, which is the case
        // that the inBody check is about.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++calls;
        inBody = false;
        return 0;
    }));
    GThread thread(body, "SensorThread", countStart, countStop);
    EXPECT_FALSE(thread.stop()) << "not running yet";

    ASSERT_TRUE(thread.start());
    EXPECT_FALSE(thread.start()) << "already running";
    EXPECT_TRUE(thread.isRunning());
    ASSERT_TRUE(eventually([&] { return calls >= 3; })) << "the body runs again and again";
    EXPECT_TRUE(thread.stop());
    EXPECT_FALSE(inBody) << "stop returns after the running call ended";
    int afterStop = calls;
    // 20 ms would be enough for several more calls of 2 ms each, so a loop that survived stop
    // would show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, afterStop) << "no call after stop";
    // The hooks run once for each start and stop, not once per call of the body, which has run at
    // least three times by now.
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(g_stops, 1);
    EXPECT_FALSE(thread.stop());

    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(eventually([&] { return calls > afterStop; }));
    EXPECT_TRUE(thread.stop());
    EXPECT_EQ(g_starts, 2);
    EXPECT_EQ(g_stops, 2);
}

TEST(GThreadTest, StopFromInsideTheBodyIsRefused)
{
    // The body is built before the thread it has to call, so it goes through this pointer. It's
    // set before start, which means the body never sees it null.
    GThread* self = nullptr;
    std::atomic<int> answers{0};
    // It starts as true so that only real refusals can turn it false.
    std::atomic<bool> answer{true};
    std::string name;
    SafePointer<GThread::Body> body(new GThread::Body([&] {
        if (answers == 0) {
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
            name = buffer;
            answer = self->stop();
            bool restarted = self->start();
            // Combines both results: answer ends up false only if stop and start were both
            // refused.
            answer = answer || restarted;
            // Counted last, because the test waits for this number: once it's above 0, name and
            // answer are complete.
            ++answers;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }));
    GThread thread(body, "SensorThreadWithALongName", GThread::emptyFun, GThread::emptyFun);
    self = &thread;
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(eventually([&] { return answers > 0; }));
    EXPECT_FALSE(answer) << "stop and start from the thread itself return false";
    EXPECT_TRUE(thread.isRunning()) << "a refused stop leaves the thread running";
    EXPECT_TRUE(thread.stop());
    // Linux allows 16 bytes for a thread name including the closing zero, so longer names have to
    // be shortened before they are set.
    EXPECT_EQ(name, "SensorThreadWit") << "names are cut to 15 characters";
}

TEST(GThreadTest, ThrowingBodyEndsOnlyItsLoop)
{
    std::atomic<int> calls{0};
    SafePointer<GThread::Body> body(new GThread::Body([&]() -> int {
        // The first call returns normally and the second throws. The comparison is with exactly 2,
        // so calls after the restart, from 3 on, succeed.
        if (++calls == 2) {
            throw QeRuntimeError("body failed");
        }
        return 0;
    }));
    GThread thread(body, "Thrower", nullptr, nullptr);
    ASSERT_TRUE(thread.start());
    // Nobody calls stop here: the thread has to catch the exception, which would otherwise end the
    // whole process, and mark itself as not running.
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(thread.stop());
    ASSERT_TRUE(thread.start()) << "a failed loop can be started again";
    ASSERT_TRUE(eventually([&] { return calls > 2; }));
    thread.stop();
}

TEST(GThreadTest, EmptyBodyIsNotStartedAndDestructorStops)
{
    GThread idle(SafePointer<GThread::Body>(), "Idle", nullptr, nullptr);
    EXPECT_FALSE(idle.start());
    // Unlike idle, this pointer is valid, but the body it points to holds no function. start has
    // to check both levels.
    GThread blank(SafePointer<GThread::Body>(new GThread::Body()), "Blank", nullptr, nullptr);
    EXPECT_FALSE(blank.start());

    // Declared outside the block so that it can still be read after the thread has been destroyed.
    std::atomic<bool> inBody{false};
    {
        SafePointer<GThread::Body> body(new GThread::Body([&] {
            inBody = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            inBody = false;
            return 0;
        }));
        GThread thread(body, "Scoped", nullptr, nullptr);
        ASSERT_TRUE(thread.start());
        // Waiting until a call is in progress makes the destructor meet a busy thread and not an
        // idle one.
        ASSERT_TRUE(eventually([&] { return inBody.load(); }));
    }
    EXPECT_FALSE(inBody) << "the destructor stops and joins";
}

// ---- Time ----

TEST(VelmarTimeTest, ZeroScaleReturnsAtOnce)
{
    VelmarTime::setTimeScale(0);
    VelmarTime::wait(VelmarTime(3600, 0)); // would hang the test for an hour if the scale were ignored
    // The scale is shared by the whole process, so it has to be back at 1 before the test ends, or
    // later waits would be skipped too.
    VelmarTime::setTimeScale(1);
    VelmarTime::wait(VelmarTime(0, 1000));
    // A negative span has to return at once instead of blocking.
    VelmarTime::wait(VelmarTime(-5, 0));
    EXPECT_EQ(VelmarTime::getTimeScale(), 1.0);
}

TEST(VelmarTimeTest, WaitHookSeesEachUnscaledSpanUntilRemoved)
{
    VelmarTime::setTimeScale(0);
    std::vector<std::pair<long, long>> seen;
    // The hook writes to a local vector, so it must be removed before seen goes out of scope.
    VelmarTime::setWaitHook(
        [&seen](const VelmarTime& t) { seen.emplace_back(t.seconds(), t.microseconds()); });
    VelmarTime::wait(VelmarTime(1, 0));
    VelmarTime::wait(VelmarTime(0, 500000));
    // An empty function removes the hook; the wait of 2 s that follows must not appear in seen.
    // The recorded spans are the full 1 s and 0.5 s although the scale is 0.
    VelmarTime::setWaitHook({});
    VelmarTime::wait(VelmarTime(2, 0));
    VelmarTime::setTimeScale(1);
    EXPECT_EQ((std::vector<std::pair<long, long>>{{1, 0}, {0, 500000}}), seen);
}

TEST(QeDeviceTimeTest, FixedHourAndMinute)
{
    QeDeviceTime::setFixedTime(7, 45);
    QeDateTime fixed = QeDeviceTime::getCurrentTime();
    EXPECT_EQ(fixed.hour, 7);
    EXPECT_EQ(fixed.minute, 45);
    QeDeviceTime::setFixedTime(24, 0); // refused: the previous setting stays
    EXPECT_EQ(QeDeviceTime::getCurrentTime().hour, 7);
    // The fixed time is shared state as well: without this call the comparison with the real clock
    // below would still get 7:45.
    QeDeviceTime::clearFixedTime();

    // The clock may pass a minute, hour or year between two calls, so it's sampled on both sides
    // and either value is accepted. With 10:59 before and 11:00 after, both hours and both minutes
    // are fine.
    time_t before = time(nullptr);
    QeDateTime now = QeDeviceTime::getCurrentTime();
    time_t after = time(nullptr);
    tm a{};
    tm b{};
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    EXPECT_TRUE(now.hour == a.tm_hour || now.hour == b.tm_hour);
    EXPECT_TRUE(now.minute == a.tm_min || now.minute == b.tm_min);
    // tm counts years from 1900 and months from 0, while the record holds the calendar year and
    // months from 1.
    EXPECT_TRUE(now.year == a.tm_year + 1900 || now.year == b.tm_year + 1900);
    EXPECT_TRUE(now.month == a.tm_mon + 1 || now.month == b.tm_mon + 1);
    EXPECT_LT(now.millisecond, 1000);
    // The record's 5th and 6th 16-bit fields are hour and minute.
    const uint16_t* fields = reinterpret_cast<const uint16_t*>(&now);
    // Pins the memory layout: a field added or moved ahead of these two would shift them and fail
    // here.
    EXPECT_EQ(fields[4], now.hour);
    EXPECT_EQ(fields[5], now.minute);
}

// ---- Machine information ----

using MachineInfoTest = HostTest;

TEST_F(MachineInfoTest, TableOfFiles)
{
    // type, model and code are compared only when ok is true. In "bad lines ignored" the value x1
    // is skipped and the later 19 is taken. A file without a usable deviceType fails as a whole,
    // while the other two keys may be missing.
    struct Case {
        const char* name;
        const char* content;
        bool ok;
        int type;
        const char* model;
        const char* code;
    };
    const Case cases[] = {
        {"plain", "deviceType=13\nhardwareModel=Hi3516AV200\nhardwareCode=C01\n", true, 13, "Hi3516AV200",
         "C01"},
        {"comments, blanks and spaces",
         "# machine\n\n  deviceType = 8 \n\thardwareModel=  M1\t\n#hardwareCode=X\n", true, 8, "M1", ""},
        {"crlf lines", "deviceType=4\r\nhardwareCode=K9\r\n", true, 4, "", "K9"},
        {"value holding '='", "deviceType=1\nhardwareCode=a=b\n", true, 1, "", "a=b"},
        {"bad lines ignored", "garbage\n=5\nunknown=3\ndeviceType=x1\ndeviceType=19\n", true, 19, "", ""},
        {"no deviceType", "hardwareModel=M\nhardwareCode=C\n", false, 0, "", ""},
        {"deviceType not a number", "deviceType=thermal\n", false, 0, "", ""},
        {"deviceType commented out", "# deviceType=13\n", false, 0, "", ""},
        {"empty file", "", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        put("machineinfo.ini", c.content);
        MachineInfo info;
        // Marker values that no file in the table contains. After a failure they must still be
        // there; after a success a key missing from the file must read as empty, not as "before".
        info.setDeviceType(-7);
        info.setHardwareModel("before");
        bool ok = SystemInfoParser::parseMachineInfo(path("machineinfo.ini"), info);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(info.getDeviceType(), c.type) << c.name;
            EXPECT_EQ(info.getHardwareModel(), c.model) << c.name;
            EXPECT_EQ(info.getHardwareCode(), c.code) << c.name;
        } else {
            EXPECT_EQ(info.getDeviceType(), -7) << c.name << ": a failed parse leaves the record";
            EXPECT_EQ(info.getHardwareModel(), "before") << c.name;
        }
    }
    MachineInfo info;
    EXPECT_FALSE(SystemInfoParser::parseMachineInfo(path("absent.ini"), info));
}

// ---- Module list ----

using ModuleParserTest = HostTest;

TEST_F(ModuleParserTest, AppendsTheModulesOfThisHardware)
{
    // Only ids 3 and 6 fit model Hi3516 with code C1. The others differ in model, code or element
    // name, lack the model, or have an id that isn't a number. Such an entry is skipped without
    // failing the parse, and the spaces around 6 are accepted.
    put("moduleConfig.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<moduleConfig>\n"
        "  <module hardwareModel=\"Hi3516\" hardwareCode=\"C1\" id=\"3\" parameters=\"p3\" "
        "detail=\"(max_scheme,4)(isInfrared,1)\"/>\n"
        "  <module hardwareModel=\"Hi3516\" hardwareCode=\"C2\" id=\"4\" parameters=\"other code\"/>\n"
        "  <module hardwareModel=\"Hi3519\" hardwareCode=\"C1\" id=\"5\" parameters=\"other model\"/>\n"
        "  <module hardwareModel=\"Hi3516\" hardwareCode=\"C1\" id=\"x7\" parameters=\"bad id\"/>\n"
        "  <module hardwareCode=\"C1\" id=\"8\" parameters=\"no model\"/>\n"
        "  <other hardwareModel=\"Hi3516\" hardwareCode=\"C1\" id=\"9\"/>\n"
        "  <module hardwareModel=\"Hi3516\" hardwareCode=\"C1\" id=\" 6 \"/>\n"
        "</moduleConfig>\n");
    std::list<ModuleConfigure> list(1);
    list.front().setModuleId(99);
    ASSERT_TRUE(ModuleConfigureParser::parse(path("moduleConfig.xml"), "Hi3516", "C1", list));
    // One entry from before plus two matches. This has to be a fatal check, because the iterator
    // below would otherwise run past the end of a shorter list.
    ASSERT_EQ(list.size(), 3u);
    auto it = list.begin();
    EXPECT_EQ(it->getModuleId(), 99) << "existing entries stay first";
    ++it;
    EXPECT_EQ(it->getModuleId(), 3);
    EXPECT_EQ(it->getParameters(), "p3");
    EXPECT_EQ(it->getDetail(), "(max_scheme,4)(isInfrared,1)");
    ++it;
    EXPECT_EQ(it->getModuleId(), 6);
    EXPECT_EQ(it->getParameters(), "");
    EXPECT_EQ(it->getDetail(), "");

    std::list<ModuleConfigure> none;
    // A readable file without a match is a success with nothing added, unlike a file that can't be
    // parsed.
    EXPECT_TRUE(ModuleConfigureParser::parse(path("moduleConfig.xml"), "Hi3516", "C9", none));
    EXPECT_TRUE(none.empty());
}

TEST_F(ModuleParserTest, UnreadableFilesFailAndLeaveTheList)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
    };
    const Case cases[] = {
        {"missing file", nullptr},
        {"not XML", "this is not xml <"},
        {"unclosed element", "<moduleConfig><module hardwareModel=\"M\" hardwareCode=\"C\" id=\"1\">"},
        {"other root", "<modules><module hardwareModel=\"M\" hardwareCode=\"C\" id=\"1\"/></modules>"},
    };
    // TinyXML parses recursively: a list nested this deep would overflow the stack.
    std::string deep = "<moduleConfig>";
    // Adds 600,000 bytes of elements that are never closed. The point is that parse returns false
    // at all instead of crashing.
    for (int i = 0; i < 200000; ++i) {
        deep += "<a>";
    }
    for (const Case& c : cases) {
        fs::remove(path("m.xml"));
        if (c.content != nullptr) {
            put("m.xml", c.content);
        }
        // The two default entries reveal a partial result: the unclosed file holds a complete
        // matching module before its error, and that module must not reach the list.
        std::list<ModuleConfigure> list(2);
        EXPECT_FALSE(ModuleConfigureParser::parse(path("m.xml"), "M", "C", list)) << c.name;
        EXPECT_EQ(list.size(), 2u) << c.name;
    }
    put("m.xml", deep);
    std::list<ModuleConfigure> list(2);
    EXPECT_FALSE(ModuleConfigureParser::parse(path("m.xml"), "M", "C", list)) << "nested 200000 deep";
    EXPECT_EQ(list.size(), 2u);
}

// ---- Text helpers ----

TEST(StringHandlerTest, SplitKeepsEmptyPieces)
{
    // The delimiter is matched as a whole, so "1::2:3" splits at "::" and keeps the single colon.
    // An empty text gives no pieces at all, while an empty delimiter gives the whole text as one
    // piece.
    struct Case {
        const char* text;
        const char* delimiter;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a,", ",", {"", "a", ""}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"1::2:3", "::", {"1", "2:3"}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) {
        // split has to replace the old content, not append to it.
        std::vector<std::string> parts{"stale"};
        StringHandler::split(c.text, parts, c.delimiter);
        EXPECT_EQ(parts, c.parts) << '"' << c.text << "\" by \"" << c.delimiter << '"';
    }
}

TEST(StringHandlerTest, Str2IntTable)
{
    // text is a std::string so that the last row can carry a zero byte: its 4 bytes are 5, zero,
    // space and 9. A parser that stops at the zero would wrongly accept it as 5.
    struct Case {
        std::string text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"42", true, 42},
        {"  -17\t", true, -17},
        {"+8", true, 8},
        {"0010", true, 10},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"12abc", false, 0},
        {"1 2", false, 0},
        {"0x10", false, 0},
        {std::string("5\0 9", 4), false, 0},
    };
    for (const Case& c : cases) {
        int n = 12345;
        EXPECT_EQ(StringHandler::str2type<int>(c.text, n), c.ok) << '"' << c.text << '"';
        // A refused text must leave n alone, and no accepted row has the value 12345. "0010" gives
        // 10, so a leading zero doesn't mean octal.
        EXPECT_EQ(n, c.ok ? c.value : 12345) << '"' << c.text << '"';
    }
}

// ---- Shell commands ----

using SysCommandTest = HostTest;

TEST_F(SysCommandTest, ExitStatusIsReturned)
{
    // 127 is the shell's own status for a program it can't find. In the last row the shell kills
    // itself with a signal, so there is no exit status to return and the result is -1.
    struct Case {
        const char* command;
        int result;
    };
    const Case cases[] = {
        {"true", 0},
        {"exit 3", 3},
        {"/no/such/program 2>/dev/null", 127},
        {"kill -9 $$", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sy_system(c.command, 30), c.result) << c.command;
    }
    EXPECT_EQ(sy_system(nullptr, 30), -1);
    // The single quotes keep a folder name with spaces in one piece for the shell.
    EXPECT_EQ(sy_system(("echo done > '" + path("out.txt") + "'").c_str(), 30), 0);
    EXPECT_EQ(get("out.txt"), "done\n");
}

// True once pid is gone or only a zombie waiting for its (other) parent.
bool ended(pid_t pid)
{
    // On Linux this line reads "pid (name) state ...", and the file is missing once the process
    // has been reaped.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return true;
    }
    // The name may itself contain ")" or spaces, so the search runs from the end. In "123 (sleep)
    // Z 1" the bracket is at 10 and the state at 12.
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST_F(SysCommandTest, TimeoutKillsTheWholeGroup)
{
    // The shell starts one sleep in the background and notes its pid, then notes its own and turns
    // into the second sleep through exec. So sh.pid names the direct child and bg.pid a process
    // that only a kill of the whole group reaches.
    std::string command =
        "sleep 30 & echo $! > '" + path("bg.pid") + "'; echo $$ > '" + path("sh.pid") + "'; exec sleep 30";
    EXPECT_EQ(sy_system(command.c_str(), 1), -1);

    pid_t shell = static_cast<pid_t>(std::atoi(get("sh.pid").c_str()));
    pid_t background = static_cast<pid_t>(std::atoi(get("bg.pid").c_str()));
    // A missing pid file would give 0, and kill with pid 0 addresses the test's own process group,
    // so the checks below would mean nothing.
    ASSERT_GT(shell, 0);
    ASSERT_GT(background, 0);
    errno = 0;
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still counts as
    // existing, so ESRCH shows that sy_system also waited for its child.
    EXPECT_EQ(kill(shell, 0), -1) << "the command was killed and reaped";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no child of ours is left, zombie or not";
    EXPECT_EQ(errno, ECHILD);
    // The background job is not a child of the test, so the test can't wait for it. Another
    // process reaps it at its own time, which is why this polls and accepts a zombie.
    EXPECT_TRUE(eventually([&] { return ended(background); })) << "its background job died with it";
}

} // namespace
