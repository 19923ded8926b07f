// Maps the library's absolute device paths under the folder named by SENSOR_ROOT.
#pragma once

#include <string>

namespace devpath
{

// The root read once per process from SENSOR_ROOT; empty on a device.
const std::string& root();

// path prefixed with the root; unchanged when there is no root.
std::string map(const std::string& path);

// For shell commands: the root single-quoted and followed by path, which may hold shell globs.
// False (out untouched) when the root contains a quote, since it could then change the command.
bool mapForShell(const std::string& path, std::string& out);

} // namespace devpath
