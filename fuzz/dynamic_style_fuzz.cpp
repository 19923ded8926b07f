// Fuzz target: the dynamic style and the factory set, against fuzzed ISP ranges.
#include "FuzzSupport.h"
#include "ISensorController.h"
#include "SensorFile.h"
#include "ispsim.h"

#include <tinyxml.h>

#include <cstdlib>
#include <memory>

namespace
{
// Commands the library treats specially, plus an ordinary one.
const uint32_t kCommands[] = {49, 50, 1537, 2368, 34, 10, 11};

// First part: a few bytes describing the ISP's dynamic commands; the rest of the input is the style.
std::vector<ispsim::DynamicCmd> rangesFrom(const std::string& entry)
{
    std::vector<ispsim::DynamicCmd> cmds;
    size_t pos = 0;
    auto next = [&]() -> uint32_t { return pos < entry.size() ? static_cast<uint8_t>(entry[pos++]) : 0; };
    const uint32_t count = next() % 6;
    for (uint32_t i = 0; i < count; ++i) {
        ispsim::DynamicCmd cmd;
        cmd.cmd = kCommands[next() % (sizeof(kCommands) / sizeof(kCommands[0]))];
        cmd.def = next();
        cmd.attr_type = next() % 4 == 0 ? 1 : 0;
        const uint32_t items = next() % 70; // beyond the record's 64
        for (uint32_t k = 0; k < items; ++k) {
            cmd.items.push_back(next() * 3);
        }
        cmds.push_back(cmd);
    }
    return cmds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzzsupport::split(data, size, 2);
    const std::string& style = parts[1];
    const uint8_t flags = parts[0].empty() ? 0 : static_cast<uint8_t>(parts[0][0]);
    ispsim::reset();
    ispsim::setDynamicCommands(0, rangesFrom(parts[0].empty() ? parts[0] : parts[0].substr(1)));
    setshowBeawayFalg((flags & 2) != 0);
    const bool showWdr = (flags & 1) != 0;

    std::string out;
    getDnaStyle(1, style.c_str(), out, showWdr);

    // Exactly the documented capacity, so a pair past it is a heap overrun.
    const u32 capacity = kKeyCmdCapacity;
    std::unique_ptr<KeyVal[]> pairs(new KeyVal[capacity]);
    u32 count = 0;
    getFctData(1, style.c_str(), pairs.get(), &count, showWdr, capacity);
    if (count > capacity) {
        std::abort();
    }

    // The element operations on their own, on whatever the parser made of the text.
    // TinyXML steps over a UTF-8 sequence by its lead byte's length, past the terminator when the
    // text ends inside one; the library pads what it parses with NULs, and so does this.
    TiXmlDocument doc;
    const std::string padded = style + std::string(4, '\0');
    doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* root = doc.RootElement();
    ModifyNodebyCmdId(root, 112);
    ModifyNodebyCmdId(root, 128);
    int value = -7;
    getDnaValbyCmdId(root, 49, value);
    TiXmlElement* found = nullptr;
    getNodebyCmdId(root, 34, found);
    if (found != nullptr) {
        DeleteNode(root, found);
    }
    ia_dynamic_params_attr_st range = {};
    doCustomizeStyle(root, 49, &range);
    if (range.items_cnt > IA_DYNAMIC_ITEMS_MAX) {
        std::abort();
    }
    doDnaStyle(root, 49, &range);
    ispsim::clearCalls();
    return 0;
}
