// Style merge: detail-field readers and the diversity rules that replace, insert or delete tabs.
#include "SensorFile.h"

#include "ParamFiles.h"
#include "SensorReport.h"
#include "StyleLoad.h"
#include "StyleXml.h"
#include "sensor.h"

#include "StringHandler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr char kReportUnit[] = "SensorFile";

// A detail value is copied into a 10-byte zero-filled buffer, so it holds at most 9 characters.
constexpr size_t kDetailValueMax = 9;
// Two selector texts agree when equal or when their first five characters are.
constexpr size_t kAgreeChars = 5;

bool agree(const char* a, const char* b)
{
    return std::strncmp(a, b, kAgreeChars) == 0;
}

// Whether the module's value of this selector's field is one of the selector's items.
bool attributeMatches(const ModuleConfig* moduleConfig, const TiXmlAttribute* attr,
                      const report::Origin& reportOrigin)
{
    SNS_DBG_AT(kReportUnit, reportOrigin, "modi_attr->Name()(%s), modi_attr->Value()(%s)\n", attr->Name(),
               attr->Value());
    char nVal[kDetailValueMax + 1] = {};
    bool matched = false;
    if (getDetailFieldToStr(moduleConfig->szDetail, attr->Name(), nVal) == 0) {
        std::vector<std::string> items;
        StringHandler::split(attr->Value(), items, ",");
        for (const std::string& item : items) {
            if (agree(item.c_str(), nVal)) {
                matched = true;
                break;
            }
        }
        matched = matched || agree(attr->Value(), nVal);
    }
    if (!matched) {
        SNS_DBG_AT(kReportUnit, reportOrigin, "modi_attr->Name()(%s), modi_attr->Value()(%s) nVal(%s)\n",
                   attr->Name(), attr->Value(), nVal);
    }
    return matched;
}

// Runs every operation of a matched rule on the style, each seeing the result of the ones before.
void applyRule(TiXmlDocument* doc_style, TiXmlElement* node_first, const TiXmlAttribute* matched,
               const report::Origin& reportOrigin)
{
    TiXmlElement* node_second = nullptr;
    if (!SNS_ASSERT_AT(kReportUnit, reportOrigin, nullptr != (node_second = node_first->FirstChildElement()),
                       "NULL != (node_second = node_first->FirstChildElement())")) {
        return;
    }
    for (TiXmlElement* op = node_second; op != nullptr; op = op->NextSiblingElement()) {
        SNS_DBG_AT(kReportUnit, reportOrigin, "modi_attr->Name()(%s), modi_attr->Value()(%s)\n",
                   matched->Name(), matched->Value());
        const char* tabKey = op->Attribute("tab_key");
        if (tabKey == nullptr) {
            SNS_WARN_AT(kReportUnit, reportOrigin, "operation %s without tab_key ignored\n", op->Value());
            continue;
        }
        updateStyleTab(doc_style, op->Value(), tabKey, op->FirstChildElement());
    }
}

} // namespace

// Copies the value of the detail field p_szField ("(name=value)") into p_szOut, which the caller
// zero-fills and sizes for at least 10 bytes; no terminator is written. The field is the first
// occurrence of the name, its value the text between the next "=" and the ")" after that; a value
// longer than 9 characters is cut to 9 and reported. Returns 0, or -1 when the field is absent.
int getDetailFieldToStr(const char* p_szDetail, const char* p_szField, char* p_szOut)
{
    if (p_szDetail == nullptr || p_szField == nullptr || p_szOut == nullptr) {
        return -1;
    }
    const char* name = std::strstr(p_szDetail, p_szField);
    const char* equals = name != nullptr ? std::strchr(name, '=') : nullptr;
    const char* close = equals != nullptr ? std::strchr(equals, ')') : nullptr;
    if (close == nullptr) {
        return -1;
    }
    size_t length = static_cast<size_t>(close - equals - 1);
    if (length > kDetailValueMax) {
        SNS_WARN("detail field %s: value of %zu characters cut to %zu\n", p_szField, length, kDetailValueMax);
        length = kDetailValueMax;
    }
    std::memcpy(p_szOut, equals + 1, length);
    return 0;
}

// The detail field p_szField read as a decimal number (atoi: sign and leading blanks accepted,
// 0 without digits). Returns 0, or -1 with *p_pnOut untouched when the field is absent.
int getDetailFieldTou32(const char* p_szDetail, const char* p_szField, u32* p_pnOut)
{
    char szVal[kDetailValueMax + 1] = {};
    if (p_pnOut == nullptr || getDetailFieldToStr(p_szDetail, p_szField, szVal) != 0) {
        return -1;
    }
    *p_pnOut = static_cast<u32>(std::atoi(szVal));
    return 0;
}

// Applies one diversity operation to the first tab (child of the style's root) whose "key" is
// p_szTabKey: "Modify" puts a copy of p_pContent in its place, "AddAfter" inserts a copy after it,
// "Delete" removes it; other names change nothing. Returns 0.
int updateStyleTab(TiXmlDocument* doc_style, const char* p_szOperation, const char* p_szTabKey,
                   const TiXmlElement* p_pContent)
{
    if (doc_style == nullptr || p_szOperation == nullptr || p_szTabKey == nullptr) {
        return 0;
    }
    TiXmlElement* root = doc_style->RootElement();
    TiXmlElement* tab_node = nullptr;
    if (!SNS_ASSERT(root != nullptr && nullptr != (tab_node = root->FirstChildElement()),
                    "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())")) {
        return 0;
    }
    for (; tab_node != nullptr; tab_node = tab_node->NextSiblingElement()) {
        const char* key = tab_node->Attribute("key");
        if (key != nullptr && std::strcmp(key, p_szTabKey) == 0) {
            break;
        }
    }
    if (tab_node == nullptr) {
        return 0;
    }
    const bool modify = std::strcmp(p_szOperation, "Modify") == 0;
    const bool addAfter = std::strcmp(p_szOperation, "AddAfter") == 0;
    if (modify || addAfter) {
        if (p_pContent == nullptr) {
            SNS_WARN("%s of tab %s without content ignored\n", p_szOperation, p_szTabKey);
            return 0;
        }
        root->InsertAfterChild(tab_node, *p_pContent);
    }
    if (modify || std::strcmp(p_szOperation, "Delete") == 0) {
        root->RemoveChild(tab_node);
    }
    return 0;
}

namespace
{

// Puts the merged text into *ui_style (reallocated). It is taken from memory, not read back from
// the file just written: /tmp may be full, or the file changed under it, and a short text would
// shrink the layout.
void takeMergedText(const char* text, size_t length, char** ui_style, const report::Origin& reportOrigin)
{
    char* buffer = static_cast<char*>(std::realloc(*ui_style, length + 1));
    if (buffer == nullptr) {
        // The old block stays the caller's; it is emptied so no stale base style passes as merged.
        SNS_WARN_AT(kReportUnit, reportOrigin, "no memory for a merged style of %zu bytes\n", length);
        if (*ui_style != nullptr) {
            (*ui_style)[0] = '\0';
        }
        return;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    *ui_style = buffer;
}

// A diversity text without any content means no rules; only a text that breaks off is damage.
bool parsedWholeOrEmpty(const TiXmlDocument& doc, bool parsed)
{
    return parsed || doc.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY;
}

} // namespace

std::string mergedStyleFile(int p_nChannelID)
{
    return "/tmp/merge_style_ch" + std::to_string(p_nChannelID) + ".xml";
}

// Merges the diversity rules into the base style *ui_style for the module's detail text, writes
// the result to "/tmp/merge_style_ch<channel>.xml" and puts it into *ui_style (reallocated; the
// caller's pointer may move). Failures are reported; returns SNS_SUCCESS.
int mergeStyle(int p_nChannelID, ModuleConfig* moduleConfig, char** ui_style, const char* ui_styleDiversity)
{
    bool bWhole = true;
    return mergeStyle(p_nChannelID, moduleConfig, ui_style, ui_styleDiversity, bWhole);
}

int mergeStyle(int p_nChannelID, const ModuleConfig* moduleConfig, char** ui_style,
               const char* ui_styleDiversity, bool& p_bWhole)
{
    p_bWhole = false;
    if (moduleConfig == nullptr || ui_style == nullptr) {
        SNS_WARN("mergeStyle without module configuration or style buffer\n");
        return SNS_SUCCESS;
    }
    TiXmlDocument doc_style;
    TiXmlDocument doc_style_div;
    const bool bStyleParsed = SNS_ASSERT(stylexml::parse(doc_style, *ui_style, SNS_HERE),
                                         "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)");
    const bool bDivParsed = SNS_ASSERT(stylexml::parse(doc_style_div, ui_styleDiversity, SNS_HERE),
                                       "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)");
    p_bWhole = bStyleParsed && parsedWholeOrEmpty(doc_style_div, bDivParsed);

    TiXmlElement* node_first = nullptr;
    if (SNS_ASSERT(nullptr != (node_first = doc_style_div.RootElement()),
                   "NULL != (node_first = doc_style_div.RootElement())")) {
        for (; node_first != nullptr; node_first = node_first->NextSiblingElement()) {
            for (const TiXmlAttribute* attr = node_first->FirstAttribute(); attr != nullptr;
                 attr = attr->Next()) {
                if (attributeMatches(moduleConfig, attr, SNS_HERE)) {
                    applyRule(&doc_style, node_first, attr, SNS_HERE);
                    break;
                }
            }
        }
    }

    // Serialised once. The file is for the text interface, which reads it later: it is saved
    // through the exclusive no-follow temporary file and the rename (never through a link in /tmp),
    // without syncs, since /tmp is RAM on a camera and a start must not cost a flash write.
    TiXmlPrinter printer;
    doc_style.Accept(&printer);
    const size_t nLength = printer.Size();
    const std::string strFile = mergedStyleFile(p_nChannelID);
    const char* filename = strFile.c_str();
    if (saveToFile(filename, printer.CStr(), static_cast<INT64>(nLength),
                   regularfile::Save::Durability::Volatile) != static_cast<int>(nLength)) {
        SNS_WARN("merged style not written to %s\n", filename);
    }
    if (report::enabled(report::Kind::Info)) {
        SNS_INFO("%s\n", printer.CStr());
    }
    takeMergedText(printer.CStr(), nLength, ui_style, SNS_HERE);
    return SNS_SUCCESS;
}
