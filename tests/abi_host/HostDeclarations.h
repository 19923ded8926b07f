// The library's exported free functions and globals as a host declares them from their written
// signatures alone, without the library's own headers: a host built this way must link.
#pragma once

#include <cstdint>
#include <string>

#include "ModuleConfigure.h"

typedef uint32_t u32;
typedef int32_t s32;
typedef int64_t INT64;

// Two 32-bit words leave no padding, so an array of n pairs takes 8n bytes. Parameter files use
// the same size: two pairs give a file of 16 bytes.
struct KeyVal {
    u32 key;
    u32 value;
};

// This structure crosses the library boundary by address. The linker matches function names and
// parameter types but not layouts, so field order and array sizes must agree with the library or
// fields are read at wrong offsets without any link error.
struct ModuleConfig {
    u32 nModuleId;
    char szReserved1[32];
    char szReserved2[10];
    char szParameters[256];
    char szDetail[512];
};

struct UIResourceEntry {
    s32 nId;
    char szReserved[32];
    char* szLanguageFile;
    char* szCommonFile;
};

struct SysConfig {
    ModuleConfig moduleConfig;
    u32 nSchemeSum;
    u32 nUIResourceSum;
    UIResourceEntry* pstUIResource;
    char* szUIStyle;
    s32 nDeviceType;
};

// items_cnt tells how many leading entries of item are in use; the array itself has room for 64.
struct ia_dynamic_params_attr_st {
    u32 attr_type;
    u32 def_val;
    u32 min_val;
    u32 max_val;
    u32 items_cnt;
    u32 item[64];
};

// Forward declarations suffice because the signatures below use these types only through pointers
// and references.
class TiXmlDocument;
class TiXmlElement;

// Diagnostics
extern int g_nDebugLevel;
extern bool g_bEnAssert;
void updateDebugLevel();

// Text parameters and correction
void keyval_str2st(const std::string& text, KeyVal* out, u32* count);
// Appends to out and keeps what it already holds: "x" with the pairs 34,50 and 7,50 becomes
// "x(34,50)(7,50)".
void keyval_st2str(std::string& out, KeyVal* kv, u32 count);
int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 count);

// System configuration
int initSysConf(int p_nChannelID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf);
void uinitSysConf(SysConfig* p_stSysConf);

// Style merge
int mergeStyle(int p_nChannelID, ModuleConfig* moduleConfig, char** ui_style, const char* ui_styleDiversity);
int updateStyleTab(TiXmlDocument* doc_style, const char* p_szOperation, const char* p_szTabKey,
                   const TiXmlElement* p_pContent);
// The signature carries no size for p_szOut, so the caller must provide room for the field's text
// and its terminator.
int getDetailFieldToStr(const char* p_szDetail, const char* p_szField, char* p_szOut);
int getDetailFieldTou32(const char* p_szDetail, const char* p_szField, u32* p_pnOut);

// Dynamic style
int getDnaStyle(int p_channelID, const char* szStyle, std::string& p_strOut, bool p_bShowWDRFalg);
int doDnaStyle(TiXmlElement* p_pRoot, int p_nCmdId, const ia_dynamic_params_attr_st* p_pParam);
int doCustomizeStyle(TiXmlElement* p_pRoot, int p_nCmdId, ia_dynamic_params_attr_st* p_pParam);
// The found element comes back through the pointer reference and still belongs to the document, so
// it must not be used once that node is deleted.
int getNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, TiXmlElement*& p_pFound);
int getDnaValbyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, int& p_nVal);
int DeleteNode(TiXmlElement* p_pRoot, TiXmlElement* p_pNode);
int ModifyNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId);

// Factory set
int style2KeyVal(TiXmlElement* p_pRoot, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);
int getFctData(int p_channelID, const char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
               bool p_bShowWDRFalg);

// Parameter files
INT64 getFileLen(const char* file_name);
int loadFromFile(const char* file_name, char* data, INT64 file_len);
int saveToFile(char* file_name, char* data, INT64 file_len);
int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum);
int getVersion(u32* p_nVersion);
int setVersion(u32 version);

// Beaway flag
extern bool g_bShoWBeawayFalg;
void setshowBeawayFalg(bool p_bShow);
bool getshowBeawayFalg();

// The class statics a host reads: the field-of-view request.
class ISensorController
{
  public:
    // A static member's linker name comes from the class and member names, so this cut-down class
    // binds to the library's variables. It must not be included together with the full class
    // definition, which would define the class twice.
    static int m_nPassKeycmd;
    static int m_nChanneldDosomething;
};
