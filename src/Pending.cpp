// TEMPORARY weak placeholders so partial builds link while members are written; removed when all exist.
#include "ISensorController.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include <tinyxml.h>

// Gives every function and static object defined below a weak linker symbol, so a program links
// before the real definition exists and takes the ordinary, strong one once an object file brings
// it. No body reads its arguments or writes to an output, which is why the unused-parameter
// warning is switched off from here to the end. Results are value-initialised, so callers get 0,
// false or an empty string, with getshowBeawayFalg as the exception. Because outputs stay as the
// caller left them, a caller must initialise them before the call.
#define PENDING __attribute__((weak))
#pragma GCC diagnostic ignored "-Wunused-parameter"

// The empty body leaves the members to their default initialisers, if the class gives them, and to
// default construction. A strong constructor takes over independently of the destructor, so the
// two can come from different files during a partial build.
PENDING ISensorController::ISensorController() {}
PENDING ISensorController::~ISensorController() {}
// The start value -1 is a constant expression, so the atomic is set before any code runs and this
// file adds no start-up code for it. An initialiser computed at run time would still execute here
// and write into a strong definition chosen by the linker.
PENDING std::atomic<int> ISensorController::m_nPassKeycmd{-1};
PENDING std::atomic<int> ISensorController::m_nChanneldDosomething{-1};
// A namespace-scope object gets the same weak treatment as a function. No body in this file reads
// or writes it, so a change to it does not alter what the flag functions further down return.
PENDING std::atomic<bool> g_bShoWBeawayFalg{true};

PENDING void ISensorController::setChannelID(int p_nChannelID) { }
PENDING void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule) { }
PENDING int ISensorController::getSensorType() { return {}; }
PENDING bool ISensorController::getSensorStatus() { return {}; }
PENDING void ISensorController::printDebugMsg() { }
PENDING int ISensorController::paramCheck() { return {}; }
// Nothing is stored, so a following getKeyValFromCache cannot return this value: after a set of
// value 5, a caller's variable holding 9 still holds 9, although both calls return 0.
PENDING int ISensorController::setKeyValToCache(u32 scheme, u32 key, u32 value, bool bAnyScheme) { return {}; }
PENDING int ISensorController::getKeyValFromCache(u32 scheme, u32 key, u32& value) { return {}; }
PENDING void ISensorController::removeSchemeFiles() { }
PENDING void ISensorController::setState(u8 bits) { }
PENDING void ISensorController::clearState(u8 bits) { }
// False on every call tells the caller that the state was not taken, in step with setState and
// clearState, which change no bits.
PENDING bool ISensorController::setStateIfIdle(u8 bits) { return {}; }
PENDING void ISensorController::buildKeyCmdMap() { }
// The return of 0 comes without an entry in out. A caller that goes on to use out sees whatever it
// put there before the call.
PENDING int ISensorController::findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out) { return {}; }
// getSensorParamRange in ParamRange.cpp calls this with a zeroed record. With this body linked the
// record stays zero, so attr_type is 0 and items_cnt is 0; if SNS_SUCCESS is 0, that call yields
// def = 0, appends nothing to range and returns true.
PENDING int ISensorController::doIaCmd(u32 cmd, u32 option, void* data) { return {}; }
PENDING int ISensorController::doIaCmd_User(u32 cmd, u32 option, void* data) { return {}; }
PENDING int ISensorController::doIaCmdShutter(u32 cmd, u32 option, void* data) { return {}; }
PENDING int ISensorController::doIoCrtl(u32 cmd, u32 option, void* data) { return {}; }
PENDING int ISensorController::notifyToVideo(int key, int value) { return {}; }
// From here to test_debugParam the handlers share one signature. Since p_nDir is not looked at and
// p_pVal is not dereferenced, each returns 0 whichever direction is asked for, and a null p_pVal
// makes no difference.
PENDING int ISensorController::doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal) { return {}; }
PENDING int ISensorController::doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal) { return {}; }
PENDING int ISensorController::doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal) { return {}; }
PENDING int ISensorController::doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void* p_pVal) { return {}; }
PENDING int ISensorController::doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal) { return {}; }
PENDING int ISensorController::doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal) { return {}; }
PENDING int ISensorController::doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal) { return {}; }
PENDING int ISensorController::doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal) { return {}; }
PENDING int ISensorController::test_debugParam(u32 p_nKey, u32 p_nDir, void* p_pVal) { return {}; }
// The overload taking a string, further down, is a separate symbol. A strong definition of one
// leaves the weak body of the other in place, so both need their own.
PENDING int ISensorController::setParameters(KeyVal* p_pKeyval, u32 count, bool p_bRecord) { return {}; }
PENDING int ISensorController::setParameter(int key, int value, bool p_bRecord) { return {}; }
PENDING bool ISensorController::getParameter(int p_nKey, int& p_nVal) { return {}; }
// False means that even a pair equal to the stored one counts as different here.
PENDING bool ISensorController::isKeyValSame(const KeyVal& kv) { return {}; }
PENDING int ISensorController::flush() { return {}; }
PENDING int ISensorController::setParameters(const std::string& p_strParameters, bool p_bRecord) { return {}; }
// The text in out is neither cleared nor extended, so a string reused from an earlier call keeps
// its old content; the false result is the sign not to use it.
PENDING bool ISensorController::getParameters(const std::string& p_strIds, std::string& out) { return {}; }
PENDING bool ISensorController::getAllParameters(std::string& out) { return {}; }
PENDING int ISensorController::SensorCheck(std::string& text) { return {}; }
PENDING bool ISensorController::parseSensorParameter(const std::string& text, std::vector<std::string>& items) { return {}; }
// ParamRange.cpp holds a strong definition with the same signature, which wins when its object
// file is linked. Without it, false with def and range untouched reads the same as a command the
// ISP does not list.
PENDING bool ISensorController::getSensorParamRange(int p_nCmd, int& def, std::string& range) { return {}; }
PENDING int ISensorController::switch_to(int p_nScheme, bool p_bAll) { return {}; }
PENDING int ISensorController::LPR_switch_to(int p_nScheme) { return {}; }
PENDING bool ISensorController::setParamScheme(int p_nScheme) { return {}; }
PENDING bool ISensorController::getParamScheme(int& p_nScheme) { return {}; }
PENDING bool ISensorController::setParamMode(int p_nMode) { return {}; }
PENDING bool ISensorController::getParamMode(int& p_nMode) { return {}; }
PENDING int ISensorController::restore(int p_nKey) { return {}; }
PENDING bool ISensorController::restoreAeMode() { return {}; }
PENDING bool ISensorController::resetToLastParameters() { return {}; }
// Returns at once instead of looping, so a thread started on it ends immediately.
PENDING int ISensorController::sensorThread() { return {}; }
PENDING int ISensorController::judgeCurScheme(int& nScheme, int& nSchedule) { return {}; }
// False reports a failed start to the caller, and uinit has nothing to undo.
PENDING bool ISensorController::init(const ModuleConfigure& p_objModuleConfigure) { return {}; }
PENDING void ISensorController::uinit() { }
PENDING bool ISensorController::resetParameters() { return {}; }
// The braces build an empty std::string, so the caller receives a valid object but no usable path.
// The two functions after it do the same whatever p_nId is.
PENDING std::string ISensorController::getUIStyleFile() { return {}; }
PENDING std::string ISensorController::getUICommonFile(int p_nId) { return {}; }
PENDING std::string ISensorController::getUILanguageFile(int p_nId) { return {}; }
PENDING bool ISensorController::focusFar() { return {}; }
PENDING bool ISensorController::focusNear() { return {}; }
PENDING bool ISensorController::zoomIn() { return {}; }
PENDING bool ISensorController::zoomOut() { return {}; }
PENDING bool ISensorController::setZoomValue(int position) { return {}; }
PENDING bool ISensorController::getZoomValue(int& position, int& ratio) { return {}; }
PENDING bool ISensorController::setPTZRunState(int state) { return {}; }
PENDING bool ISensorController::setFocusValue(int position) { return {}; }
PENDING bool ISensorController::getFocusValue(int& position) { return {}; }
PENDING bool ISensorController::setFocusMode(int mode) { return {}; }
PENDING bool ISensorController::getFocusMode(int& mode) { return {}; }
// A reading of 0 cannot come from here: value is not assigned, and false is all the caller learns.
PENDING bool ISensorController::getAFStatistic(u32& value) { return {}; }
PENDING bool ISensorController::irisUp() { return {}; }
PENDING bool ISensorController::irisDown() { return {}; }
PENDING bool ISensorController::getIrisValue(int& value) { return {}; }
PENDING bool ISensorController::setIrisValue(int value) { return {}; }
PENDING bool ISensorController::setDNState(int state) { return {}; }
PENDING bool ISensorController::getDNState(int& state) { return {}; }
PENDING bool ISensorController::getIRSwitch(int& on) { return {}; }
PENDING bool ISensorController::getWhiteSwitch(int& on) { return {}; }
PENDING bool ISensorController::setIRSwitch(int on) { return {}; }
PENDING bool ISensorController::setWhiteSwitch(int on) { return {}; }
PENDING bool ISensorController::setWhiteMode(int mode) { return {}; }
PENDING bool ISensorController::getWhiteMode(int& mode) { return {}; }
PENDING bool ISensorController::setLightType(int type) { return {}; }
PENDING bool ISensorController::getLightType(int& type) { return {}; }
PENDING bool ISensorController::getHeatStatus(bool& on) { return {}; }
PENDING bool ISensorController::getTempValue(int& value) { return {}; }
PENDING bool ISensorController::getCameraVerInf(std::string& text) { return {}; }
PENDING bool ISensorController::getShutterValue(int& index) { return {}; }
PENDING bool ISensorController::setShutterValue(int index) { return {}; }
PENDING bool ISensorController::shutterUp() { return {}; }
PENDING bool ISensorController::shutterDown() { return {}; }
PENDING bool ISensorController::getWDRSwitch(int& value) { return {}; }
PENDING bool ISensorController::getWDRStrength(int& value) { return {}; }
PENDING bool ISensorController::getHLCSwitch(int& value) { return {}; }
PENDING bool ISensorController::getHLCStrength(int& value) { return {}; }
PENDING bool ISensorController::getBLCSwitch(int& value) { return {}; }
PENDING bool ISensorController::getBLCStrength(int& value) { return {}; }
PENDING bool ISensorController::getDefogSwitch(int& value) { return {}; }
PENDING bool ISensorController::getDefogStrength(int& value) { return {}; }
PENDING bool ISensorController::get2DSwitch(int& value) { return {}; }
PENDING bool ISensorController::get2DMode(int& value) { return {}; }
PENDING bool ISensorController::get2DAutoMaxStrength(int& value) { return {}; }
PENDING bool ISensorController::get2DManualMaxStrength(int& value) { return {}; }
PENDING bool ISensorController::get3DSwitch(int& value) { return {}; }
PENDING bool ISensorController::get3DMode(int& value) { return {}; }
PENDING bool ISensorController::get3DAutoMaxStrength(int& value) { return {}; }
PENDING bool ISensorController::get3DManualMaxStrength(int& value) { return {}; }
PENDING bool ISensorController::getMirrorValue(int& value) { return {}; }
PENDING bool ISensorController::getBeaway(int& value) { return {}; }
PENDING bool ISensorController::getDNMode(int& value) { return {}; }
// Many of the setters from here on take int& although they only need to receive a value, so a
// caller must pass a variable and not a literal. The definition has to repeat the reference
// exactly as the class declares it, or it does not compile.
PENDING bool ISensorController::setWDRSwitch(int& value) { return {}; }
PENDING bool ISensorController::setWDRStrength(int& value) { return {}; }
PENDING bool ISensorController::setHLCSwitch(int& value) { return {}; }
PENDING bool ISensorController::setHLCStrength(int& value) { return {}; }
PENDING bool ISensorController::setBLCSwitch(int& value) { return {}; }
PENDING bool ISensorController::setBLCStrength(int& value) { return {}; }
PENDING bool ISensorController::setDefogSwitch(int& value) { return {}; }
PENDING bool ISensorController::setDefogStrength(int& value) { return {}; }
PENDING bool ISensorController::set2DSwitch(int& value) { return {}; }
PENDING bool ISensorController::set2DMode(int& value) { return {}; }
PENDING bool ISensorController::set2DAutoMaxStrength(int& value) { return {}; }
PENDING bool ISensorController::set2DManualMaxStrength(int& value) { return {}; }
PENDING bool ISensorController::set3DSwitch(int& value) { return {}; }
PENDING bool ISensorController::set3DMode(int& value) { return {}; }
PENDING bool ISensorController::set3DAutoMaxStrength(int& value) { return {}; }
PENDING bool ISensorController::set3DManualMaxStrength(int& value) { return {}; }
// Takes its argument by value, unlike the setters around it, so a literal is accepted.
PENDING bool ISensorController::setDNMode(int value) { return {}; }
PENDING bool ISensorController::setMirrorMode(int value) { return {}; }
PENDING bool ISensorController::setBeaway(int& value) { return {}; }
PENDING bool ISensorController::getWDR(int& value) { return {}; }
PENDING bool ISensorController::setExposureStrategy(int& strategy) { return {}; }
PENDING bool ISensorController::getCmdExecStatus(int cmd, int& status) { return {}; }
PENDING void ISensorController::setShowWDRFalg(bool flag) { }
PENDING bool ISensorController::getShowWDRFalg(bool& flag) { return {}; }
// The flag is dropped and g_bShoWBeawayFalg is not updated. The getter below returns false and
// leaves its own flag argument alone.
PENDING void ISensorController::setShowBeawayFalg(bool flag) { }
PENDING bool ISensorController::getShowBeawayFalg(bool& flag) { return {}; }
PENDING int ISensorController::getSensorZoomFocusParam(SensorZoomFocusParam& out) { return {}; }
PENDING int ISensorController::setSensorZoomFocusParam(SensorZoomFocusParam& in) { return {}; }
PENDING int ISensorController::sync_fov() { return {}; }
// Free functions start here, and their parameter types are part of the symbol name. A strong
// definition with a different parameter list becomes another overload and does not replace the
// weak one, so the signature must match the header's. p_szOut is not even terminated, so the
// caller's buffer must already hold a valid string.
PENDING int getDetailFieldToStr(const char* p_szDetail, const char* p_szField, char* p_szOut) { return {}; }
PENDING int getDetailFieldTou32(const char* p_szDetail, const char* p_szField, u32* p_pnOut) { return {}; }
// The pointer behind ui_style is not set. A caller that prints or frees it afterwards must have
// set it to null first.
PENDING int mergeStyle(int p_nChannelID, const ModuleConfig* moduleConfig, char** ui_style, const char* ui_styleDiversity) { return {}; }
PENDING int updateStyleTab(TiXmlDocument* doc_style, const char* p_szOperation, const char* p_szTabKey, const TiXmlElement* p_pContent) { return {}; }
PENDING int getDnaStyle(int p_channelID, const char* szStyle, std::string& p_strOut, bool p_bShowWDRFalg) { return {}; }
PENDING int doDnaStyle(TiXmlElement* p_pRoot, int p_nCmdId, const ia_dynamic_params_attr_st* p_pParam) { return {}; }
// p_pParam is not const here, while doDnaStyle takes a const pointer. That difference belongs to
// the symbol name, so a strong definition has to keep it.
PENDING int doCustomizeStyle(TiXmlElement* p_pRoot, int p_nCmdId, ia_dynamic_params_attr_st* p_pParam) { return {}; }
// p_pFound is a reference to the caller's pointer and is not reset, so it is null after the call
// only if the caller made it null before.
PENDING int getNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, TiXmlElement*& p_pFound) { return {}; }
PENDING int getDnaValbyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, int& p_nVal) { return {}; }
PENDING int DeleteNode(TiXmlElement* p_pRoot, TiXmlElement* p_pNode) { return {}; }
PENDING int ModifyNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId) { return {}; }
// The count behind p_pnKeyValNum keeps its earlier value. If it held 10 on entry, a loop over the
// result would still run ten times over unchanged pairs.
PENDING int style2KeyVal(TiXmlElement* p_pRoot, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity) { return {}; }
PENDING int getFctData(int p_channelID, const char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg, u32 p_nCapacity) { return {}; }
// The braces give an INT64 of 0, so a file of any size, or one that does not exist, reports length
// 0.
PENDING INT64 getFileLen(const char* file_name) { return {}; }
PENDING int loadFromFile(const char* file_name, char* data, INT64 file_len) { return {}; }
PENDING int saveToFile(const char* file_name, const char* data, INT64 file_len) { return {}; }
// Neither the pairs nor the count behind p_pnRead is written, so 0 as a result does not mean that
// pairs were loaded.
PENDING int keyValFromFile(const char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum, u32* p_pnRead) { return {}; }
PENDING int keyValToFile(const char* file_name, const KeyVal* p_pKeyVal, u32 p_nKeyValSum) { return {}; }
PENDING int getVersion(u32* p_nVersion) { return {}; }
PENDING int setVersion(u32 version) { return {}; }
PENDING int initSysConf(int p_nChannelID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf) { return {}; }
PENDING void uinitSysConf(SysConfig* p_stSysConf) { }
// With no return value, a caller can notice the missing result only by presetting count, for
// example to 0, and finding it unchanged.
PENDING void keyval_str2st(const std::string& text, KeyVal* out, u32* count, u32 capacity) { }
PENDING void keyval_st2str(std::string& out, const KeyVal* kv, u32 count) { }
// ParamRange.cpp defines this strongly. The two differ for a null array, which gives -1 there and
// 0 here; here the stored values also stay uncorrected.
PENDING int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 count) { return {}; }
// The parameter has no name because the value is discarded.
PENDING void setshowBeawayFalg(bool) {}
// Returns a literal and does not consult g_bShoWBeawayFalg: after setshowBeawayFalg(false) the
// answer is still true. It differs from the member getShowBeawayFalg by one capital letter, and
// that one returns false, so take care which is called.
PENDING bool getshowBeawayFalg() { return true; }
