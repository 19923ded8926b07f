// Host machine information and its parser.
#pragma once

#include <string>

// Offers a machine's device type, hardware model and code through getters; the parser takes the
// caller's record by reference and answers a bool.
class MachineInfo
{
  public:
    MachineInfo();
    MachineInfo(const MachineInfo& other);
    MachineInfo& operator=(const MachineInfo& other);
    ~MachineInfo();
    int getDeviceType() const;
    const std::string& getHardwareModel() const;
    const std::string& getHardwareCode() const;
};

class SystemInfoParser
{
  public:
    static bool parseMachineInfo(const std::string& path, MachineInfo& info);
};
