// Host module list: reads <moduleConfig><module .../></moduleConfig> and keeps this hardware's modules.
#include "ModuleConfigure.h"

#include "StringHandler.h"
#include "XmlNesting.h"

#include <tinyxml.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

// A module list is two levels deep; TinyXML parses recursively, so deep texts are refused first.
constexpr int kMaxDepth = 64;

bool loadBounded(const std::string& path, TiXmlDocument& doc)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    if (xmlnesting::nestingDepth(text.c_str(), kMaxDepth) > kMaxDepth) {
        return false;
    }
    text.append(xmlnesting::kParsePadding, '\0');
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error();
}

const char* attributeOr(const TiXmlElement* element, const char* name, const char* fallback)
{
    const char* value = element->Attribute(name);
    return value != nullptr ? value : fallback;
}

} // namespace

// Appends to list every <module> whose hardwareModel and hardwareCode equal model and code. A
// module without those attributes, or without a decimal id, is skipped; missing parameters or
// detail read as empty. false, with list untouched, when the file is missing, does not parse or
// its root is not <moduleConfig>, or when it nests deeper than a module list can.
bool ModuleConfigureParser::parse(const std::string& xmlPath, const std::string& model,
                                  const std::string& code, std::list<ModuleConfigure>& list)
{
    TiXmlDocument doc;
    if (!loadBounded(xmlPath, doc)) {
        return false;
    }
    const TiXmlElement* root = doc.RootElement();
    if (root == nullptr || std::strcmp(root->Value(), "moduleConfig") != 0) {
        return false;
    }

    std::list<ModuleConfigure> found;
    for (const TiXmlElement* module = root->FirstChildElement("module"); module != nullptr;
         module = module->NextSiblingElement("module")) {
        const char* moduleModel = module->Attribute("hardwareModel");
        const char* moduleCode = module->Attribute("hardwareCode");
        if (moduleModel == nullptr || moduleCode == nullptr || model != moduleModel || code != moduleCode) {
            continue;
        }
        int id = 0;
        if (!StringHandler::str2type<int>(attributeOr(module, "id", ""), id)) {
            continue;
        }
        ModuleConfigure entry;
        entry.setModuleId(id);
        entry.setParameters(attributeOr(module, "parameters", ""));
        entry.setDetail(attributeOr(module, "detail", ""));
        found.push_back(entry);
    }
    list.splice(list.end(), found);
    return true;
}
