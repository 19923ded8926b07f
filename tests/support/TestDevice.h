// The device of a test, fuzz target or benchmark: its root, its files, the sample device, the module list.
#pragma once

#include "ModuleConfigure.h"

#include <string>
#include <vector>

namespace testsupport
{

// How a support helper reports a misuse or a broken set-up. Each harness defines it: the tests
// record a failure of the running test, fuzz targets and benchmarks print it and stop.
void fail(const std::string& what);

// The device root (SENSOR_ROOT); every helper takes device paths such as "/tmp/x".
std::string root();
std::string hostPath(const std::string& devicePath);
// Points SENSOR_ROOT at a new folder <prefix>-XXXXXX under $TMPDIR (or /tmp); call before the
// library first reads it. False when the folder cannot be made.
bool makeTemporaryRoot(const std::string& prefix);
// Empties the root and recreates the device folders the library expects to exist.
void cleanRoot();
// Creates the device folders the library expects under the root, keeping what is there.
bool createDeviceFolders();
// Writes the file, creating its folders.
void writeFile(const std::string& devicePath, const std::string& content);
std::string readFile(const std::string& devicePath);
bool fileExists(const std::string& devicePath);
void removeFile(const std::string& devicePath);
// Copies the sample device of this kind (ipc, dome, lpr, thermal) from device/ into the root.
bool installSampleDevice(const std::string& kind);
// Writes the debug flag file; an empty text removes it.
void setDebugFlags(const std::string& content);

// What a host hands to init: the module list's entries for the machine file's model and code, in
// the list's order, as the host's own parsers read them from the root.
std::vector<ModuleConfigure> modules();
// The first of them, or a default module when the list holds none for this machine.
ModuleConfigure firstModule();
// The same list; false when the machine file or the module list does not parse.
bool readModules(std::vector<ModuleConfigure>& out);

} // namespace testsupport
