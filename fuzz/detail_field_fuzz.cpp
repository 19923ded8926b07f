// Fuzz target: the detail-field readers getDetailFieldToStr and getDetailFieldTou32.
#include "FuzzSupport.h"
#include "SensorFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzzsupport::split(data, size, 2);
    const std::string& name = parts[0];
    const std::string& detail = parts[1];

    // The documented output buffer: 10 zero-filled bytes, heap-allocated so an eleventh byte
    // written is an overrun.
    std::unique_ptr<char[]> text(new char[10]());
    const int textResult = getDetailFieldToStr(detail.c_str(), name.c_str(), text.get());
    u32 number = 0xdeadbeef;
    const int numberResult = getDetailFieldTou32(detail.c_str(), name.c_str(), &number);
    if (textResult != numberResult || (textResult != 0 && textResult != -1)) {
        std::abort();
    }
    if (numberResult == -1 && number != 0xdeadbeef) {
        std::abort(); // an absent field leaves the output untouched
    }
    if (textResult == 0) {
        // The number is the text's leading decimal value, as atoi reads it.
        char copy[11] = {};
        std::memcpy(copy, text.get(), 10);
        if (number != static_cast<u32>(std::atoi(copy))) {
            std::abort();
        }
    }
    return 0;
}
