// Fuzz target: the style merge (style text, diversity text and module detail text).
#include "FuzzSupport.h"
#include "SensorFile.h"
#include "sensor.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzzsupport::split(data, size, 3);
    const std::string& style = parts[0];
    const std::string& diversity = parts[1];

    ModuleConfig module = {};
    std::strncpy(module.szDetail, parts[2].c_str(), sizeof(module.szDetail) - 1);

    // The style is a malloc-family block the merge may move and replace.
    char* text = static_cast<char*>(std::malloc(style.size() + 1));
    std::memcpy(text, style.c_str(), style.size() + 1);
    mergeStyle(1, &module, &text, diversity.c_str());
    if (text == nullptr) {
        std::abort();
    }
    // The result must be a terminated text; strlen walks it under ASan. The controller parses it
    // again without a padded copy: it must be empty or end with ">" and a newline.
    const size_t length = std::strlen(text);
    if (length > 0 && (length < 2 || text[length - 2] != '>' || text[length - 1] != '\n')) {
        std::abort();
    }
    std::free(text);
    return 0;
}
