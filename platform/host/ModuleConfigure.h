// Host module configuration of one channel, and the parser of the module list XML.
#pragma once

#include <list>
#include <string>

class ModuleConfigure
{
  public:
    int getModuleId() const { return m_nModuleId; }
    void setModuleId(int id) { m_nModuleId = id; }
    const std::string& getParameters() const { return m_strParameters; }
    void setParameters(const std::string& text) { m_strParameters = text; }
    const std::string& getDetail() const { return m_strDetail; }
    void setDetail(const std::string& text) { m_strDetail = text; }

  private:
    int m_nModuleId = 0;
    std::string m_strParameters;
    std::string m_strDetail;
};

class ModuleConfigureParser
{
  public:
    // Reads <moduleConfig><module hardwareModel= hardwareCode= id= parameters= detail=/>...
    // and appends the modules whose model and code match; false when the file does not parse.
    static bool parse(const std::string& xmlPath, const std::string& model, const std::string& code,
                      std::list<ModuleConfigure>& list);
};
