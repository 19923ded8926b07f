// The device root sensorctl runs the library in: where it is, and making it from the sample device.
#pragma once

#include <string>

namespace ctl
{

// Device paths the host reads itself (the library maps its own).
constexpr char kMachineInfoPath[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr char kModuleListPath[] = "/hd1/moduleConfig/moduleConfig.xml";
constexpr char kDebugFlagPath[] = "/tmp/Debug.sign";
constexpr char kVersionPath[] = "/mnt/mtd/code/config_file/snsversion.cfg";
constexpr char kErrorLogPath[] = "/mnt/mtd/log/SensorError.log";

// The root as an absolute, normalised path: the given folder or <checkout>/var/device. False
// with a reason when it cannot serve as a root (a quote in it would be refused by the library's
// shell commands).
bool resolveRoot(const std::string& given, std::string& root, std::string& why);

// Makes root usable: a missing or empty folder becomes a copy of the sample device of kind; an
// existing device root is kept (with fresh, it is emptied and made again); a folder that holds
// something else is refused. The device folders are created in every case. created tells whether
// the sample was copied. When kindGiven, an existing root must hold that kind's machine.
bool prepareRoot(const std::string& root, const std::string& kind, bool kindGiven, bool fresh, bool& created,
                 std::string& why);

// root + device path.
std::string hostPath(const std::string& root, const std::string& devicePath);

// Writes the debug flag file for this run and puts back what was there before when it goes.
class DebugFlagFile
{
  public:
    DebugFlagFile(const std::string& root, int level);
    ~DebugFlagFile();
    DebugFlagFile(const DebugFlagFile&) = delete;
    DebugFlagFile& operator=(const DebugFlagFile&) = delete;

    bool written() const { return m_bWritten; }

  private:
    std::string m_strPath;
    bool m_bHadFile = false;
    std::string m_strPrevious;
    bool m_bWritten = false;
};

} // namespace ctl
