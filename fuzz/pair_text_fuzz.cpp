// Fuzz target: the pair-text converters (keyval_str2st, keyval_st2str) at every small capacity.
#include "FuzzSupport.h"
#include "SensorKeyVal.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // Exactly sized array, so a pair stored past the capacity is a heap overrun ASan reports.
    const u32 capacity = data[0] % 40;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::unique_ptr<KeyVal[]> pairs(new KeyVal[capacity]);
    u32 count = 12345;
    keyval_str2st(text, pairs.get(), &count, capacity);
    if (count > capacity) {
        std::abort();
    }

    // What the library writes it must read back unchanged.
    std::string written = "x";
    keyval_st2str(written, pairs.get(), count);
    std::unique_ptr<KeyVal[]> again(new KeyVal[capacity]);
    u32 againCount = 0;
    keyval_str2st(written, again.get(), &againCount, capacity);
    if (againCount != count) {
        std::abort();
    }
    for (u32 i = 0; i < count; ++i) {
        if (again[i].key != pairs[i].key || again[i].value != pairs[i].value) {
            std::abort();
        }
    }
    return 0;
}
