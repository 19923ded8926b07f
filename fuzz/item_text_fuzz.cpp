// Fuzz target: the item-text parser and the sensor check built on it.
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> items{"stale"};
    const bool ok = controller.parseSensorParameter(text, items);
    if (ok) {
        // Accepted only in the documented shape: "(" first, and the first ")" last.
        if (items.empty() || text.size() < 3 || text.front() != '(' || text.find(')') != text.size() - 1) {
            std::abort();
        }
    }
    std::string check = text;
    controller.SensorCheck(check);
    ispsim::clearCalls();
    return 0;
}
