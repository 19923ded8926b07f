// Private: what start-up, shut-down and the factory reset share: the functions their parts report
// as, whichever unit holds the part, and the module fields of the configuration as text.
#pragma once

#include "SensorReport.h"

#include <cstring>
#include <string>

namespace lifecycle
{

constexpr report::Origin kInitOrigin{"init", "bool ISensorController::init(const ModuleConfigure&)"};
constexpr report::Origin kUinitOrigin{"uinit", "void ISensorController::uinit()"};

// A fixed-size text field of the configuration, which need not hold a terminator.
inline std::string fieldText(const char* p_szText, size_t p_nSize)
{
    return std::string(p_szText, strnlen(p_szText, p_nSize));
}

} // namespace lifecycle
