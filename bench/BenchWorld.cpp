// Benchmark set-up: the temporary device root, the sample device, controllers and the floors' tools.
#include "BenchWorld.h"

#include "BenchHooks.h"

#include "VelmarTime.h"
#include "ispsim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <unistd.h>

namespace testsupport
{
// A set-up step that fails returns false to its caller, which gives up; the reason goes here.
void fail(const std::string& what)
{
    std::fprintf(stderr, "sensorbench: %s\n", what.c_str());
}
} // namespace testsupport

namespace bench
{
namespace
{

constexpr char kFlagFile[] = "/tmp/Debug.sign";
constexpr size_t kReplayBufferBytes = 512; // larger than every ISP record

// Stays empty until a root has been made, which is how removeRoot knows whether there is anything
// to delete.
std::string g_strRoot;

} // namespace

bool setUpRoot(const std::string& p_strKind)
{
    if (!testsupport::makeTemporaryRoot("sensorbench")) {
        return false;
    }
    // Remembered before the sample device is installed, so removeRoot can still delete the
    // directory when that step fails.
    g_strRoot = root();
    if (!testsupport::installSampleDevice(p_strKind)) {
        return false;
    }
    // The hooks get mapped host paths, because flagTests passes the flag path straight to access
    // with no mapping of its own.
    benchhooks::setFlagPath(hostPath(kFlagFile).c_str());
    benchhooks::setStoragePath(hostPath("/mnt/mtd/").c_str());
    return true;
}

void removeRoot()
{
    if (!g_strRoot.empty()) {
        // With an error code remove_all reports trouble here instead of throwing; the code is
        // ignored, so clean-up is best effort.
        std::error_code ec;
        std::filesystem::remove_all(g_strRoot, ec);
    }
}

// A file that cannot be opened gives an empty string, the same result as an empty file.
std::string readHostFile(const std::string& p_strHostPath)
{
    std::ifstream in(p_strHostPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeHostFile(const std::string& p_strHostPath, const std::string& p_strContent)
{
    std::ofstream out(p_strHostPath, std::ios::binary | std::ios::trunc);
    out << p_strContent;
    return static_cast<bool>(out);
}

const testsupport::RecordingVideo g_objQuietVideo(false);

void setUpQuiet(ISensorController& p_objController, int p_nChannel)
{
    p_objController.setChannelID(p_nChannel);
    p_objController.setVideoStreamModule(&g_objQuietVideo);
}

void startController(ISensorController& p_objController, int p_nChannel)
{
    // Channel and video side must be in place before init runs.
    setUpQuiet(p_objController, p_nChannel);
    VelmarTime::setTimeScale(0);
    p_objController.init(firstModule());
    p_objController.setParamMode(0);
    VelmarTime::setTimeScale(1);
}

std::vector<IspCall> captureIsp(const std::function<void()>& op)
{
    // Drops what earlier work logged, so the copy below starts with op's first call; callers lose
    // any older log.
    ispsim::clearCalls();
    op();
    std::vector<IspCall> out;
    for (const ispsim::Call& call : ispsim::calls()) {
        // Each buffer has the full fixed size and starts as zeros, so a call that sent nothing,
        // such as a GET, is replayed with a zeroed buffer.
        IspCall replay{call.channel, call.cmd, call.option, std::vector<uint8_t>(kReplayBufferBytes, 0)};
        // Logged bytes win over the single value. A 20-byte record fills bytes 0 to 19 and leaves
        // the other 492 zero; anything past 512 bytes would be cut off.
        if (!call.sentBytes.empty()) {
            std::memcpy(replay.data.data(), call.sentBytes.data(),
                        std::min(call.sentBytes.size(), kReplayBufferBytes));
        } else if (call.option == IA_CMD_OPT_SET || call.option == IA_CMD_OPT_CORRECT_PARAM) {
            std::memcpy(replay.data.data(), &call.sentValue, sizeof(call.sentValue));
        }
        out.push_back(std::move(replay));
    }
    ispsim::clearCalls();
    return out;
}

void replayIsp(const std::vector<IspCall>& p_vecCalls)
{
    alignas(8) uint8_t buffer[kReplayBufferBytes];
    for (const IspCall& call : p_vecCalls) {
        // Copied afresh for each call because the ISP may write its answer into the buffer; the
        // capture stays unchanged and can be replayed any number of times. The copy relies on
        // captureIsp having sized data to kReplayBufferBytes.
        std::memcpy(buffer, call.data.data(), sizeof(buffer));
        ia_ioctrl_v2(call.channel, call.cmd, call.option, buffer);
    }
}

void flagTests(uint64_t n)
{
    // Fetched once, so the loop costs little beyond the access calls.
    const char* path = benchhooks::flagPath();
    for (uint64_t i = 0; i < n; ++i) {
        access(path, F_OK);
    }
}

std::vector<KeyVal> activeRecord(ISensorController& p_objController)
{
    const int scheme = Peer::curScheme(p_objController);
    const u32 n = p_objController.keyValSum();
    // A negative scheme must not reach Peer::record; callers see an empty vector as no active
    // record.
    if (scheme < 0 || n == 0) {
        return {};
    }
    const KeyVal* record = Peer::record(p_objController, scheme);
    return std::vector<KeyVal>(record, record + n);
}

std::vector<KeyVal> flipped(const std::vector<KeyVal>& p_vecPairs)
{
    std::vector<KeyVal> out = p_vecPairs;
    for (KeyVal& kv : out) {
        // 40 becomes 41 and 41 becomes 40, so flipping twice gives the original back and no value
        // moves by more than one.
        kv.value ^= 1u;
    }
    return out;
}

Resident resident()
{
    Resident out{0, 0};
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) {
        return out;
    }
    unsigned long size = 0;
    unsigned long residentPages = 0;
    unsigned long sharedPages = 0;
    // The first three fields are total, resident and shared size in pages, hence the scaling: 250
    // pages of 4096 bytes are 1024000 bytes. If opening or parsing fails, both results stay zero.
    if (std::fscanf(file, "%lu %lu %lu", &size, &residentPages, &sharedPages) == 3) {
        const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        out.residentBytes = residentPages * page;
        out.sharedBytes = sharedPages * page;
    }
    std::fclose(file);
    return out;
}

uint64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps directly are counted in hblkhd, not in uordblks, so the sum is
    // needed to see them.
    return info.uordblks + info.hblkhd;
}

} // namespace bench
