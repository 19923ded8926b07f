// Host module configuration and the module-list parser.
#pragma once

#include <list>
#include <string>

// Carries one module's id with its parameter and detail texts; the parser takes the caller's list
// by reference for such records and answers a bool, so both the answer and an empty list need
// checking.
class ModuleConfigure
{
  public:
    ModuleConfigure();
    ModuleConfigure(const ModuleConfigure& other);
    ModuleConfigure& operator=(const ModuleConfigure& other);
    ~ModuleConfigure();
    int getModuleId() const;
    void setModuleId(int id);
    const std::string& getParameters() const;
    void setParameters(const std::string& text);
    const std::string& getDetail() const;
    void setDetail(const std::string& text);
};

class ModuleConfigureParser
{
  public:
    static bool parse(const std::string& xmlPath, const std::string& model, const std::string& code,
                      std::list<ModuleConfigure>& list);
};
