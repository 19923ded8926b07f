// Shared set-up of the fuzz targets: a private device root, the flag file, input splitting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport
{

// Separator between the parts of one input ("\n----\n"); seeds carry it, mutations may drop it.
extern const char kPartSeparator[];

// Once per process, before any library call: points SENSOR_ROOT at a private folder when unset,
// creates the device folders, writes the flag file (reports formatted, assertions not aborting)
// and makes every host wait return at once.
void initialise();
// Host path of a device path under the root.
std::string hostPath(const std::string& devicePath);
void writeFile(const std::string& devicePath, const std::string& content);
void removeFile(const std::string& devicePath);
// Copies device/tree and device/machines/<kind> of the source tree into the root; false when the
// sample device is not there.
bool installSampleDevice(const std::string& kind);
// Splits the input at kPartSeparator into exactly `parts` texts (missing ones empty, the last
// keeps any further separators).
std::vector<std::string> split(const uint8_t* data, size_t size, size_t parts);

} // namespace fuzzsupport
