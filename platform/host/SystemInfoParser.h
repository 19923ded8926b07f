// Host machine information: key=value lines with deviceType, hardwareModel, hardwareCode.
#pragma once

#include <string>

class MachineInfo
{
  public:
    int getDeviceType() const { return m_nDeviceType; }
    const std::string& getHardwareModel() const { return m_strHardwareModel; }
    const std::string& getHardwareCode() const { return m_strHardwareCode; }
    void setDeviceType(int type) { m_nDeviceType = type; }
    void setHardwareModel(const std::string& model) { m_strHardwareModel = model; }
    void setHardwareCode(const std::string& code) { m_strHardwareCode = code; }

  private:
    int m_nDeviceType = 0;
    std::string m_strHardwareModel;
    std::string m_strHardwareCode;
};

class SystemInfoParser
{
  public:
    // Blank lines and lines starting with '#' are ignored; false when the file is missing or has
    // no deviceType.
    static bool parseMachineInfo(const std::string& path, MachineInfo& info);
};
