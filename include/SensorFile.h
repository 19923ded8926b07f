// Style merge, dynamic style, factory set and the parameter and version files.
#pragma once

#include <string>

#include "ISensorTypes.h"
#include "isp.h"

class TiXmlDocument;
class TiXmlElement;
struct ModuleConfig;

// Style merge
SNS_API int getDetailFieldToStr(const char* p_szDetail, const char* p_szField, char* p_szOut);
SNS_API int getDetailFieldTou32(const char* p_szDetail, const char* p_szField, u32* p_pnOut);
SNS_API int mergeStyle(int p_nChannelID, ModuleConfig* moduleConfig, char** ui_style,
                       const char* ui_styleDiversity);
SNS_API int updateStyleTab(TiXmlDocument* doc_style, const char* p_szOperation, const char* p_szTabKey,
                           const TiXmlElement* p_pContent);

// Dynamic style
SNS_API int getDnaStyle(int p_channelID, const char* szStyle, std::string& p_strOut, bool p_bShowWDRFalg);
SNS_API int doDnaStyle(TiXmlElement* p_pRoot, int p_nCmdId, const ia_dynamic_params_attr_st* p_pParam);
SNS_API int doCustomizeStyle(TiXmlElement* p_pRoot, int p_nCmdId, ia_dynamic_params_attr_st* p_pParam);
SNS_API int getNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, TiXmlElement*& p_pFound);
SNS_API int getDnaValbyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, int& p_nVal);
SNS_API int DeleteNode(TiXmlElement* p_pRoot, TiXmlElement* p_pNode);
SNS_API int ModifyNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId);

// Factory set, at most kKeyValSumMax pairs; parameter elements beyond it are refused with a report.
SNS_API int style2KeyVal(TiXmlElement* p_pRoot, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);
SNS_API int getFctData(int p_channelID, const char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
                       bool p_bShowWDRFalg);
// The same with the capacity of the output array given as p_nCapacity.
SNS_API int style2KeyVal(TiXmlElement* p_pRoot, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity);
SNS_API int getFctData(int p_channelID, const char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
                       bool p_bShowWDRFalg, u32 p_nCapacity);

// Whole files and parameter files. Paths are device paths ("/mnt/mtd/..."), mapped inside.
SNS_API INT64 getFileLen(const char* file_name);
SNS_API int loadFromFile(const char* file_name, char* data, INT64 file_len);
SNS_API int saveToFile(char* file_name, char* data, INT64 file_len);
SNS_API int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
SNS_API int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum);
// The same with const inputs; p_pnRead, when given, receives the number of whole records read.
SNS_API int saveToFile(const char* file_name, const char* data, INT64 file_len);
SNS_API int keyValFromFile(const char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum,
                           u32* p_pnRead = nullptr);
SNS_API int keyValToFile(const char* file_name, const KeyVal* p_pKeyVal, u32 p_nKeyValSum);
SNS_API int getVersion(u32* p_nVersion);
SNS_API int setVersion(u32 version);
