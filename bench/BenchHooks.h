// Counting hooks of the benchmark binary: heap allocations, flag-file tests, ISP calls, syncs and
// renames per thread.
#pragma once

#include <cstdint>

namespace benchhooks
{

// What the calling thread did while counting was on. Allocations made inside the simulated ISP
// are not counted: the simulator's call log is not the library's cost.
struct Counts {
    uint64_t allocations = 0;
    uint64_t allocatedBytes = 0;
    uint64_t accessCalls = 0;
    uint64_t flagTests = 0; // access() on the debug flag file
    uint64_t ispCalls = 0;
    uint64_t syncs = 0;          // fsync and fdatasync: what makes a write durable
    uint64_t storageRenames = 0; // rename into the parameter storage (/mnt/mtd)
    uint64_t otherRenames = 0;   // any other rename (the merged style in /tmp)
};

// Starts counting on this thread from zero.
void start();
// Stops counting and returns what was counted since start().
Counts stop();

// Device path of the debug flag file under the bench root, set once before any counting.
void setFlagPath(const char* path);
const char* flagPath();
// Device path of the parameter storage (/mnt/mtd/) under the bench root, set once likewise.
void setStoragePath(const char* path);

} // namespace benchhooks
