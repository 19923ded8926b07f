// Style merge, dynamic style, factory set and the parameter and version files.
#pragma once

#include <string>

#include "ISensorTypes.h"
#include "isp.h"

class TiXmlDocument;
class TiXmlElement;
struct ModuleConfig;

// Style merge
int getDetailFieldToStr(const char* p_szDetail, const char* p_szField, char* p_szOut);
int getDetailFieldTou32(const char* p_szDetail, const char* p_szField, u32* p_pnOut);
int mergeStyle(int p_nChannelID, const ModuleConfig* moduleConfig, char** ui_style, const char* ui_styleDiversity);
int updateStyleTab(TiXmlDocument* doc_style, const char* p_szOperation, const char* p_szTabKey,
                   const TiXmlElement* p_pContent);

// Dynamic style
int getDnaStyle(int p_channelID, const char* szStyle, std::string& p_strOut, bool p_bShowWDRFalg);
int doDnaStyle(TiXmlElement* p_pRoot, int p_nCmdId, const ia_dynamic_params_attr_st* p_pParam);
int doCustomizeStyle(TiXmlElement* p_pRoot, int p_nCmdId, ia_dynamic_params_attr_st* p_pParam);
int getNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, TiXmlElement*& p_pFound);
int getDnaValbyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, int& p_nVal);
int DeleteNode(TiXmlElement* p_pRoot, TiXmlElement* p_pNode);
int ModifyNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId);

// Factory set. p_nCapacity bounds the output array; parameter elements beyond it are refused
// with a report.
int style2KeyVal(TiXmlElement* p_pRoot, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity);
int getFctData(int p_channelID, const char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
               bool p_bShowWDRFalg, u32 p_nCapacity);

// Whole files and parameter files. Paths are device paths ("/mnt/mtd/..."), mapped inside.
INT64 getFileLen(const char* file_name);
int loadFromFile(const char* file_name, char* data, INT64 file_len);
int saveToFile(const char* file_name, const char* data, INT64 file_len);
// p_pnRead, when given, receives the number of whole records read.
int keyValFromFile(const char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum, u32* p_pnRead = nullptr);
int keyValToFile(const char* file_name, const KeyVal* p_pKeyVal, u32 p_nKeyValSum);
int getVersion(u32* p_nVersion);
int setVersion(u32 version);

