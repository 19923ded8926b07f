// Set-up of the fuzz targets on the shared test support: a private device root, the flag file,
// the process's controller, input splitting.
#pragma once

#include "TestDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ISensorController;

namespace fuzzsupport
{

// Separator between the parts of one input ("\n----\n"); seeds carry it, mutations may drop it.
extern const char kPartSeparator[];

// Once per process, before any library call: points SENSOR_ROOT at a private folder when unset,
// creates the device folders, writes the flag file (reports formatted, assertions not aborting)
// and makes every host wait return at once.
void initialise();
using testsupport::hostPath;
using testsupport::installSampleDevice;
using testsupport::removeFile;
using testsupport::writeFile;
// The one controller of the process, never started: made at the first call (after initialise) and
// kept for the whole run.
ISensorController& controller();
// Splits the input at kPartSeparator into exactly `parts` texts (missing ones empty, the last
// keeps any further separators).
std::vector<std::string> split(const uint8_t* data, size_t size, size_t parts);

} // namespace fuzzsupport
