// Fuzz target: the field-of-view table read by sync_fov.
#include "FuzzSupport.h"
#include "ISensorController.h"
#include "ispsim.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ISensorController& controller = fuzzsupport::controller();
    fuzzsupport::writeFile("/mnt/mtd/hd1/program/config/sync_fov.ini",
                           std::string(reinterpret_cast<const char*>(data), size));
    ispsim::clearCalls();
    if (controller.sync_fov() != 1) {
        std::abort();
    }
    // Only a positive zoom position is ever sent, and at most once.
    int sent = 0;
    for (const ispsim::Call& call : ispsim::sets(0)) {
        if (call.cmd == 1568) {
            if (call.value <= 0 || ++sent > 1) {
                std::abort();
            }
        }
    }
    return 0;
}
