// What a start writes to storage, counted at the system calls: the executable's own fsync,
// fdatasync and rename come before the C library's, so every sync and rename the library makes
// passes through the counters below.
#include "ControllerHarness.h"

#include "ISensorController.h"
#include "KeyCodes.h"
#include "KeyText.h"
#include "SensorFixture.h"

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace
{

struct Writes {
    int syncs = 0;                    // fsync and fdatasync calls
    std::vector<std::string> synced;  // the file or folder of every fsync, host path
    std::vector<std::string> renamed; // target of every rename, host path
};

std::mutex g_objWritesMutex;
Writes g_objWrites;

template <typename Fn> Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void noteSync()
{
    std::lock_guard<std::mutex> lock(g_objWritesMutex);
    ++g_objWrites.syncs;
}

Writes takeWrites()
{
    std::lock_guard<std::mutex> lock(g_objWritesMutex);
    Writes out = g_objWrites;
    g_objWrites = Writes();
    return out;
}

} // namespace

extern "C" int fsync(int fd)
{
    noteSync();
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof(path) - 1);
    {
        std::lock_guard<std::mutex> lock(g_objWritesMutex);
        g_objWrites.synced.push_back(n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string());
    }
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    noteSync();
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    {
        std::lock_guard<std::mutex> lock(g_objWritesMutex);
        g_objWrites.renamed.push_back(to != nullptr ? to : "");
    }
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

namespace
{

using namespace lifetest;
using testsupport::hostPath;

bool under(const std::string& path, const std::string& folder)
{
    return path.compare(0, folder.size(), folder) == 0;
}

// Renames into the parameter storage (everything under /mnt/mtd of the device root).
std::vector<std::string> storageRenames(const Writes& w)
{
    std::vector<std::string> out;
    for (const std::string& path : w.renamed) {
        if (under(path, hostPath("/mnt/mtd/"))) {
            out.push_back(path);
        }
    }
    return out;
}

class StartWritesTest : public KnownDeviceTest
{
};

TEST_F(StartWritesTest, FirstStartSavesSchemeFilesAndVersionDurably)
{
    Harness h;
    takeWrites();
    ASSERT_TRUE(h.start());
    const Writes w = takeWrites();
    const std::vector<std::string> renames = storageRenames(w);
    std::vector<std::string> expected;
    for (int k = 0; k < 4; ++k) {
        expected.push_back(hostPath(schemePath(1, k)));
    }
    expected.push_back(hostPath(kVersionFile));
    EXPECT_EQ(renames, expected);
    // Each save syncs its file and its folder.
    EXPECT_GE(w.syncs, 2 * static_cast<int>(expected.size()));
}

TEST_F(StartWritesTest, SecondStartOfUnchangedDeviceWritesNothingDurable)
{
    {
        Harness first;
        ASSERT_TRUE(first.start());
    }
    Harness h;
    takeWrites();
    ASSERT_TRUE(h.start());
    const Writes w = takeWrites();
    EXPECT_EQ(w.syncs, 0);
    EXPECT_TRUE(storageRenames(w).empty()) << storageRenames(w).front();
    // The merged style is still put in place for the text interface, in RAM.
    EXPECT_EQ(w.renamed, std::vector<std::string>{hostPath("/tmp/merge_style_ch1.xml")});
    EXPECT_EQ(readPairs(*h, {KEY_BRIGHTNESS}), testsupport::pairs({{KEY_BRIGHTNESS, 50}}));
}

// An error-log entry about replaced values is the only trail of them: it reaches storage before the
// start goes on.
TEST_F(StartWritesTest, ErrorLogEntryOfReplacedValuesIsSynced)
{
    {
        Harness first;
        ASSERT_TRUE(first.start());
    }
    const std::string whole = testsupport::readFile(schemePath(1, 1));
    testsupport::writeFile(schemePath(1, 1), whole.substr(0, whole.size() / 2));
    Harness h;
    takeWrites();
    ASSERT_TRUE(h.start());
    const Writes w = takeWrites();
    ASSERT_TRUE(testsupport::readFile(devicepaths::kErrorLog).find("completed from the factory set") !=
                std::string::npos);
    const std::string log = std::filesystem::canonical(hostPath(devicepaths::kErrorLog)).string();
    EXPECT_EQ(std::count(w.synced.begin(), w.synced.end(), log), 1) << "the error log was not synced";
}

// A version file that is not exactly this start's version is stored again, durably; the scheme
// files are rebuilt only when the version differs.
TEST_F(StartWritesTest, VersionFileThatDiffersIsStoredAgain)
{
    struct Case {
        const char* name;
        std::string stored;
        bool schemesRebuilt;
    };
    const Case cases[] = {
        {"older version", std::string("\x07\0\0\0", 4), true},
        {"version with a trailing byte", std::string("\x08\0\0\0\x01", 5), false},
    };
    for (const Case& c : cases) {
        {
            Harness first;
            ASSERT_TRUE(first.start()) << c.name;
        }
        testsupport::writeFile(kVersionFile, c.stored);
        Harness h;
        takeWrites();
        ASSERT_TRUE(h.start()) << c.name;
        const Writes w = takeWrites();
        const std::vector<std::string> renames = storageRenames(w);
        ASSERT_FALSE(renames.empty()) << c.name;
        EXPECT_EQ(renames.back(), hostPath(kVersionFile)) << c.name;
        EXPECT_EQ(renames.size(), c.schemesRebuilt ? 5u : 1u) << c.name;
        EXPECT_GE(w.syncs, 2) << c.name;
        EXPECT_EQ(testsupport::readFile(kVersionFile), std::string("\x08\0\0\0", 4)) << c.name;
    }
}

} // namespace
