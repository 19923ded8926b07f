// Benchmark set-up: the temporary device root, the sample device, controllers and the floors' tools.
#pragma once

#include "ISensorController.h"
#include "RecordingVideo.h"
#include "TestDevice.h"
#include "TestPeer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench
{

// Creates a fresh root under $TMPDIR (or /tmp), sets SENSOR_ROOT and installs the sample device.
// Must run before the library first reads SENSOR_ROOT. False when the root cannot be made.
bool setUpRoot(const std::string& p_strKind);
void removeRoot();
using testsupport::hostPath;
using testsupport::root;
std::string readHostFile(const std::string& p_strHostPath);
bool writeHostFile(const std::string& p_strHostPath, const std::string& p_strContent);

// The module configuration a host would hand to init: the module list entry of this machine.
using testsupport::firstModule;

// A video side that accepts every notification, keeps none and reports no streams.
extern const testsupport::RecordingVideo g_objQuietVideo;

// Gives a controller its channel and the quiet video side, ready for init.
void setUpQuiet(ISensorController& p_objController, int p_nChannel);
// Starts a controller on a channel with waits removed, then lets the scheduler sleep and switch
// nothing (parameter mode 0), so it cannot disturb a measurement.
void startController(ISensorController& p_objController, int p_nChannel);

// One call of the ISP as the simulator logged it, ready to be made again.
struct IspCall {
    int channel;
    int cmd;
    int option;
    std::vector<uint8_t> data; // what the caller handed in (value or record); GET buffers zeroed
};
// Runs op once and returns the ISP calls it made on this process, in order.
std::vector<IspCall> captureIsp(const std::function<void()>& op);
// Makes the same calls again through the same entry: the floor of an operation's ISP traffic.
void replayIsp(const std::vector<IspCall>& p_vecCalls);
// n existence tests of the debug flag file: what the reports of an operation must cost at least.
void flagTests(uint64_t n);

// Pairs of the active record of a controller, copied.
std::vector<KeyVal> activeRecord(ISensorController& p_objController);
// The same keys with every value changed (lowest bit flipped).
std::vector<KeyVal> flipped(const std::vector<KeyVal>& p_vecPairs);

// Reads /proc/self/statm: resident and shared (file-backed) bytes.
struct Resident {
    uint64_t residentBytes;
    uint64_t sharedBytes;
};
Resident resident();
// Bytes the allocator has handed out and not yet had back.
uint64_t heapInUse();

} // namespace bench
