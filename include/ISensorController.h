// The per-channel sensor controller: parameter schemes, ISP dispatch, scheduler and UI style.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "ISensorTypes.h"
#include "sensor.h"

#include "GThread.h"
#include "ModuleConfigure.h"
#include "QeMutex.h"
#include "SystemInfoParser.h"
#include "VideoParams.h"
#include "VideoStreamModule.h"

class ISensorController;

// Handler of a key-command row: (ISP command, option, pointer to the 32-bit value) -> ISP-style result.
typedef int (ISensorController::*KeyCmdFunc)(u32 cmd, u32 option, void* value);

// One row of the key-command map.
struct keycmd {
    u32 key;
    u32 ia_cmd;
    KeyCmdFunc func;
    char name[32];      // cut to 32 characters; a name of 32 or more has no terminator
    char func_name[64]; // "&ISensorController::<handler>" or "NULL"
};

// State bits of m_nStateFlags.
enum : u8 {
    STATE_INITING = 0x01,
    STATE_UNINITING = 0x02,
    STATE_READY = 0x04,
    STATE_RESETTING = 0x08,
    STATE_RELOADING = 0x10,
    STATE_SWITCHING = 0x20,
    STATE_BUSY = STATE_RESETTING | STATE_RELOADING | STATE_SWITCHING,
    STATE_BULK_APPLY = STATE_BUSY | STATE_INITING,
};

// Channels are 1 to kMaxChannelID (setChannelID refuses others): one camera has far fewer.
constexpr int kMaxChannelID = 16;

// Capacity of the map allocation; the table itself has kKeyCmdRows rows.
constexpr int kKeyCmdCapacity = static_cast<int>(kKeyValSumMax);
constexpr int kKeyCmdRows = 156;

// Beaway offer flag, one for the whole process (true at load).
extern SNS_API std::atomic<bool> g_bShoWBeawayFalg;
SNS_API void setshowBeawayFalg(bool p_bShow);
SNS_API bool getshowBeawayFalg();

class SNS_API ISensorController
{
    friend class ISensorControllerTestPeer;

  public:
    ISensorController();
    ~ISensorController();
    ISensorController(const ISensorController&) = delete;
    ISensorController& operator=(const ISensorController&) = delete;

    // Object and records
    // Refused (with a report) while the controller is started or starting.
    void setChannelID(int p_nChannelID);
    // The video side stays the host's and may be swapped at any time; a swap reaches the next call
    // into it. Its notifySensorParam runs inside the operation that changed the value: on a host
    // thread inside that host call, on the scheduler thread inside a switch (never under the
    // controller's mutex there; host calls of other threads wait until the switch ends). From a
    // notification, on either thread, a video side may call the members that read: getParameter,
    // getParameters, getAllParameters, getParamScheme, getParamMode, getSensorStatus,
    // getSensorType, getUIStyleFile and the read-only views below; they answer at once. The members
    // that change the controller (setParameter, setParameters with text, setParamScheme,
    // setParamMode, restore, restoreAeMode, flush, resetToLastParameters, resetParameters, init,
    // uinit) are refused there with a report and their failure result, since they would run
    // inside, or wait for, the operation that notifies.
    void setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule);
    // The module id of the channel's module configuration.
    int getSensorType();
    bool getSensorStatus();
    void printDebugMsg();
    // Checks the active scheme's time window: 0 when valid, 505 start after 24:00, 506 end after
    // 24:00, 507 a window that does not end after it starts (a window over midnight included).
    // Without an active record that holds a window there is nothing valid to save: 507.
    int paramCheck();
    int setKeyValToCache(u32 scheme, u32 key, u32 value, bool bAnyScheme);
    int getKeyValFromCache(u32 scheme, u32 key, u32& value);
    // Scheme file of user scheme k for this channel (device path).
    std::string schemeFileName(int p_nScheme) const;
    // Removal shell command for this channel's scheme files (device paths mapped and quoted).
    void removeSchemeFiles();

    // State bits: each set or clear is one atomic read-modify-write.
    void setState(u8 bits);
    void clearState(u8 bits);
    bool hasState(u8 bits) const;
    // Sets bits only when no STATE_BUSY bit is set, in one atomic step; false when busy.
    bool setStateIfIdle(u8 bits);

    // Key-command map and dispatch
    // Builds this controller's own map: kKeyCmdCapacity zeroed rows, the table copied into the first
    // kKeyCmdRows, then m_nKeyCmdSum = kKeyCmdRows. The map is one new[] block owned by m_pKeyCmdMap
    // and released with delete[] (uinit); a map left from an earlier build is released here first.
    void buildKeyCmdMap();
    int findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out);
    // The one path to the ISP, on channel m_nCameraID - 1; the ISP's result unchanged. While the lens
    // is locked its commands succeed without reaching the ISP.
    int doIaCmd(u32 cmd, u32 option, void* data);
    int doIaCmd_User(u32 cmd, u32 option, void* data);
    // Shutter adjustment: held back during bulk applies, except once after uinit so that the first
    // adjustment of the next start's apply still reaches the ISP.
    int doIaCmdShutter(u32 cmd, u32 option, void* data);
    int doIoCrtl(u32 cmd, u32 option, void* data);

    // Feature handlers
    // Tells the video side that a parameter changed. 0 without a video side, else its answer. The
    // pointer is read once: the host may swap the video side meanwhile.
    int notifyToVideo(int key, int value);
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    // Offset adjustment: ISP first, then the video side, whose answer is the result.
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);
    // Panorama stitching and mixed-stream offsets live in the video side only; never the ISP.
    int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);
    // Beaway: not offered in this process, the value becomes 0, nothing is sent, 0. Otherwise the
    // video side first, then the ISP with a copy.
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    // Day/night switching times: the whole record, the key's field new, the others from the active
    // record (0 when absent). A key that is not one of the record's is taken as its last field.
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int test_debugParam(u32 p_nKey, u32 p_nDir, void* p_pVal);

    // Parameter engine
    // Takes no lock: the library's own operations call it holding the controller. A host calls it
    // only while no other thread uses the controller and its scheduler cannot switch (before init,
    // or with the parameter mode manual); otherwise it uses setParameter or the text form.
    int setParameters(KeyVal* p_pKeyval, u32 count, bool p_bRecord);
    // Applies one pair through the engine (as setParameters on pairs), under the controller's mutex; waits,
    // holding it, until no switch, reset or reload runs. Returns the engine's result: 0, or the negated key
    // of a pair the ISP refused. Refused (-1) from a video side's notification.
    int setParameter(int key, int value, bool p_bRecord);
    // The current value of one key: the active record's, -1 for the IR keys that are never read, else the
    // ISP's (a translated key read with its row's command). Under the mutex. False, p_nVal untouched,
    // when the ISP fails.
    bool getParameter(int p_nKey, int& p_nVal);
    // Whether the pair's value equals the recorded one: the previous scheme's record during a switch, else
    // the active one. No such scheme, or a key it does not hold, compares as different. Takes no lock.
    bool isKeyValSame(const KeyVal& kv);
    // Saves the active user scheme to its file, crash-safe, under the mutex. 0 without writing when no user
    // scheme is active; paramCheck's code for an invalid time window; -1 without writing while the style of
    // this start is damaged; else the save's result. Refused (-1) from a notification.
    int flush();

    // Text interface
    // Applies a pair text "(key,value)..." under the mutex; the engine's result (0 for a text without
    // groups). Refused (-1) from a notification.
    int setParameters(const std::string& p_strParameters, bool p_bRecord);
    // Reads the keys of an item text "(a,b,...)" into a pair text in out, each through getParameter; keys
    // that cannot be read are left out. False, out untouched, for a text that does not parse.
    bool getParameters(const std::string& p_strIds, std::string& out);
    // Appends the active record as a pair text to out, under the mutex: ISP-corrected, or, when the style
    // carries its own shutter list, as the active scheme's file holds it. False, out untouched, before init.
    bool getAllParameters(std::string& out);
    // Sends "(a,b,c)" to the ISP's sensor check: a read when b is 2 (text then becomes the reply word),
    // a write otherwise. The ISP's result; 0 without an ISP call for a text that does not parse or
    // has fewer than three items.
    int SensorCheck(std::string& text);
    bool parseSensorParameter(const std::string& text, std::vector<std::string>& items);

    // Ranges
    // Default and allowed values of one of the four range commands: range gets the items appended as
    // "%d" separated by single blanks. False (outputs untouched) when the ISP does not list the command,
    // it is not one of the four, or its range record cannot be read; true with outputs untouched when the
    // record's item list is not valid (attr_type not 0).
    bool getSensorParamRange(int p_nCmd, int& def, std::string& range);

    // Schemes and modes
    // Makes p_nScheme active and applies it: p_bAll sends every entry and records nothing; else only
    // the entries that differ from the previous scheme's are sent and recorded. Takes no lock: it runs
    // inside its caller's STATE_SWITCHING claim (the scheduler, setParamScheme), or claims the bit
    // itself for a direct caller that nothing can race (init, the reset's own switch). Returns 0; -1
    // without change when the index or the arrays are not usable.
    int switch_to(int p_nScheme, bool p_bAll = false);
    int LPR_switch_to(int p_nScheme);
    // Makes scheme p_nScheme (0 to nSchemeSum, the factory set) active and applies what differs. Under the
    // mutex, waiting until no switch, reset or reload runs, inside a STATE_SWITCHING claim. False for an
    // index out of range, a switch that was refused, or a call from a notification.
    bool setParamScheme(int p_nScheme);
    // The active scheme (-1 while none), under the mutex. Returns true.
    bool getParamScheme(int& p_nScheme);
    // Sets the parameter mode: 0 manual, 1 automatic (another value is reported, stored, and acts as
    // automatic). Under the mutex and a STATE_SWITCHING claim. True; false from a notification.
    bool setParamMode(int p_nMode);
    // The parameter mode, under the mutex. Returns true.
    bool getParamMode(int& p_nMode);
    // Sends the active scheme's stored value of p_nKey again, recording nothing, under the mutex. The
    // engine's result, or -1 when the key is not in the active scheme (also before init, while no scheme is
    // active, and from a notification).
    int restore(int p_nKey);
    // Reapplies the focus mode (with a lens) and the exposure mode (not on a thermal channel).
    bool restoreAeMode();
    // Discards unsaved changes of the active user scheme: the values of its file that differ are sent and
    // recorded again, under the mutex and a STATE_RELOADING claim. True when nothing is to be done or all was
    // reapplied; false when the engine stopped, or from a notification.
    bool resetToLastParameters();

    // Scheduler
    // One scheduler cycle: the pause (skipped during a factory reset), the field-of-view request of this
    // channel, then in automatic parameter mode the scheme decision of the scheme mode and a switch when it
    // differs. No switch starts while a switch, reload or reset runs: the busy test and the setting of
    // STATE_SWITCHING are one atomic step (BusyClaim::tryClaim), and the switch_to that follows runs
    // inside that claim, which the planned switch holds until it is done. Returns 0.
    int sensorThread();
    int judgeCurScheme(int& nScheme, int& nSchedule);

    // Start-up and shut-down
    // Starts the controller for its channel: configuration and merged style, factory set, scheme arrays and
    // files, key-command map, first scheme, one scheduler cycle, the scheduler thread. Failed steps are
    // reported and passed over; returns true. Takes the mutex for its locked part (host calls overlapping
    // it wait); a second init first releases what the first built; refused while another thread's init is
    // still finishing, and from a notification.
    bool init(const ModuleConfigure& p_objModuleConfigure);
    // Stops the scheduler thread and releases what init allocated, under the mutex; nothing unless the
    // controller is started. Waits for an init still finishing on another thread, then stops it: once uinit
    // returns the controller is stopped. Refused from a notification.
    void uinit();
    // Factory reset under the mutex and a STATE_RESETTING claim: the factory values are applied, the
    // channel's scheme files removed and the controller restarted with scheme 0 active. True; false, with a
    // report and nothing done, when the controller is not started or from a notification.
    bool resetParameters();

    // UI resources
    // The dynamic style document of the channel as XML text, built from the merged style at the call
    // (combo items and defaults as the ISP allows). Waits briefly for a busy video side, then takes the
    // mutex. Empty before init.
    std::string getUIStyleFile();
    std::string getUICommonFile(int p_nId);
    std::string getUILanguageFile(int p_nId);

    // Lens, iris, illumination and shutter
    // Each returns true when the ISP accepted every command it sent. Commands go straight to doIaCmd,
    // which takes no lock and waits for nothing, and are not recorded; while the lens is locked
    // (setSensorZoomFocusParam) the focus and zoom commands succeed without reaching the ISP. Only the
    // members said to record go through setParameter: they record the value in the active scheme (not
    // flushed), take the mutex, wait until no switch, reset or reload runs, and refuse from a
    // notification of the video side.
    // Lens: focusFar and focusNear hand auto focus to the host first (its answer ignored), then step
    // once; zoomIn and zoomOut step once. setZoomValue and setFocusValue move to a position;
    // setPTZRunState tells the lens whether the pan/tilt/zoom unit is moving. Without a lens the
    // focus steps, setZoomValue, setPTZRunState and setFocusValue send nothing and return true.
    bool focusFar();
    bool focusNear();
    bool zoomIn();
    bool zoomOut();
    bool setZoomValue(int position);
    // Lens: zoom position and its ratio x 1000, interpolated on the lens's table of positions. Without a
    // lens position is 0, ratio untouched, true; a position above the table leaves ratio untouched.
    bool getZoomValue(int& position, int& ratio);
    bool setPTZRunState(int state);
    bool setFocusValue(int position);
    // Lens: focus position; 0 and true without a lens.
    bool getFocusValue(int& position);
    // Lens: focus mode and auto-focus statistic, sent with or without a lens.
    bool setFocusMode(int mode);
    bool getFocusMode(int& mode);
    bool getAFStatistic(u32& value);
    // Iris: irisUp and irisDown step once open or closed; setIrisValue moves to a position, raised to 256
    // below it and sent as "fully open" above 25600. Each first hands the iris to the host (exposure mode
    // 3) and sends nothing more, false, when that is refused.
    bool irisUp();
    bool irisDown();
    bool getIrisValue(int& value);
    bool setIrisValue(int value);
    // Day/night state of the ISP: 0 day, any other value night.
    bool setDNState(int state);
    bool getDNState(int& state);
    // Illumination: the ISP's infrared and white light switches, white light mode and light type, read
    // from the ISP rather than the record.
    bool getIRSwitch(int& on);
    bool getWhiteSwitch(int& on);
    // Infrared on or off, recorded in the active scheme. Infrared and white light are never on together:
    // switching infrared on (1) first switches white light off, and fails when white light cannot be read
    // or switched off. The mutex is taken per engine call, not around the exchange. setWhiteSwitch is the
    // mirror image.
    bool setIRSwitch(int on);
    bool setWhiteSwitch(int on);
    // White light mode, recorded in the active scheme.
    bool setWhiteMode(int mode);
    bool getWhiteMode(int& mode);
    // Light type 0 to 3, recorded in the active scheme; any other value is refused.
    bool setLightType(int type);
    bool getLightType(int& type);
    // Heater status. The ISP writes a 32-bit word; it starts as the caller's value so that a GET held
    // back by the lens lock leaves the out parameter as it was.
    bool getHeatStatus(bool& on);
    // The sensor's temperature as the ISP gives it.
    bool getTempValue(int& value);
    // Camera version text, at most 50 characters; text untouched on failure.
    bool getCameraVerInf(std::string& text);
    // Shutter: the ladder is the maximum shutter values the sensor allows now (getSensorParamRange),
    // at most 30. getShutterValue gives the ladder index of the current maximum shutter; false, index
    // untouched, when it cannot be read or is not on the ladder.
    bool getShutterValue(int& index);
    // Shutter: sets the maximum shutter to ladder step index, recorded in the active scheme; an index off
    // the ladder is refused.
    bool setShutterValue(int index);
    // Shutter: one step up or down the ladder, recorded in the active scheme; at the end the current
    // value is handed to the engine again. False when the current value is not on the ladder.
    bool shutterUp();
    bool shutterDown();

    // Feature accessors
    // One key each. A getter reads its key as getParameter does (the active record, else the ISP, under
    // the mutex): false, value untouched, when the ISP fails. A setter applies the value and records it in
    // the active scheme through setParameter (not flushed), so it takes the mutex, waits until no switch,
    // reset or reload runs, and refuses from a notification of the video side; true when the engine
    // returned 0. A setter only reads its value.
    bool getWDRSwitch(int& value);
    bool getWDRStrength(int& value);
    bool getHLCSwitch(int& value);
    bool getHLCStrength(int& value);
    bool getBLCSwitch(int& value);
    bool getBLCStrength(int& value);
    bool getDefogSwitch(int& value);
    bool getDefogStrength(int& value);
    bool get2DSwitch(int& value);
    bool get2DMode(int& value);
    bool get2DAutoMaxStrength(int& value);
    bool get2DManualMaxStrength(int& value);
    bool get3DSwitch(int& value);
    bool get3DMode(int& value);
    bool get3DAutoMaxStrength(int& value);
    bool get3DManualMaxStrength(int& value);
    bool getMirrorValue(int& value);
    bool getBeaway(int& value);
    // Day/night mode: true whatever the read gave; value untouched when it failed.
    bool getDNMode(int& value);
    bool setWDRSwitch(int& value);
    bool setWDRStrength(int& value);
    bool setHLCSwitch(int& value);
    bool setHLCStrength(int& value);
    bool setBLCSwitch(int& value);
    bool setBLCStrength(int& value);
    bool setDefogSwitch(int& value);
    bool setDefogStrength(int& value);
    bool set2DSwitch(int& value);
    bool set2DMode(int& value);
    bool set2DAutoMaxStrength(int& value);
    bool set2DManualMaxStrength(int& value);
    bool set3DSwitch(int& value);
    bool set3DMode(int& value);
    bool set3DAutoMaxStrength(int& value);
    bool set3DManualMaxStrength(int& value);
    bool setDNMode(int value);
    // A setter as above that also saves: a successful set flushes the active scheme (the flush's result is
    // not part of the answer); false, nothing written, when the set failed.
    bool setMirrorMode(int value);
    // A setter as above (nothing is sent while beaway is not offered in this process) that returns false
    // in every case.
    bool setBeaway(int& value);
    // Straight to the ISP, unrecorded and without a lock: the ISP's current WDR mode (not the recorded
    // one), the exposure strategy, and the execution status of any command.
    bool getWDR(int& value);
    bool setExposureStrategy(int& strategy);
    bool getCmdExecStatus(int cmd, int& status);
    // Whether WDR items are offered; the next init builds the style and factory set from it. The getter
    // is always true. No lock.
    void setShowWDRFalg(bool flag);
    bool getShowWDRFalg(bool& flag);
    // The beaway offer flag, one for the whole process: setting it sets it for every channel. The getter
    // is always true.
    void setShowBeawayFalg(bool flag);
    bool getShowBeawayFalg(bool& flag);
    // The lens lock record; both return 0. While the lock is enabled, focus and zoom commands succeed
    // without reaching the ISP, from any member on either thread. No lock.
    int getSensorZoomFocusParam(SensorZoomFocusParam& out);
    int setSensorZoomFocusParam(SensorZoomFocusParam& in);

    // Field-of-view sync
    // Reads the table's zoom and focus entries of this channel line by line and moves the zoom to the
    // zoom entry once both are positive (or, after the last line, when the zoom is). The focus entry only
    // ends the search. A missing file moves nothing. Returns 1.
    int sync_fov();

    // Field-of-view request shared by every controller of the process: channel and key, -1 = none.
    static std::atomic<int> m_nPassKeycmd;
    static std::atomic<int> m_nChanneldDosomething;

    // ---- Read-only views for hosts that display a controller (the command-line host). ----
    // They read what init decided; call them between init and uinit, from a host thread.
    // The key-command map (keyCmdRows() rows, null before init and after uinit).
    const keycmd* keyCmdMap() const { return m_pKeyCmdMap; }
    int keyCmdRows() const { return m_pKeyCmdMap != nullptr ? m_nKeyCmdSum : 0; }
    // User schemes; scheme schemeSum() is the factory set.
    u32 schemeSum() const { return m_stSysConf.nSchemeSum; }
    // Pairs in every parameter array (8 bytes each in a scheme file).
    u32 keyValSum() const { return m_nKeyValSum; }
    // 1-based channel after setChannelID; the ISP channel is one less.
    int cameraID() const { return m_nCameraID; }
    bool isThermal() const { return m_bThermal; }
    bool hasLens() const { return m_bHasLens; }
    bool isLPRMode() const { return m_bLPRMode; }

    // ---- Record lookups with a position hint. ----
    // The same answers as the forms without a hint (the first entry holding the key); hint is the
    // entry expected to hold it (the pair's index in an array of the records' layout), tried first;
    // a hint beyond the last entry tries nothing.
    int setKeyValToCache(u32 scheme, u32 key, u32 value, bool bAnyScheme, u32 hint);
    int getKeyValFromCache(u32 scheme, u32 key, u32& value, u32 hint);
    bool isKeyValSame(const KeyVal& kv, u32 hint);

  private:
    SysConfig m_stSysConf;
    int m_nCameraID;
    QeMutex m_objMutex;
    GThread* m_pSensorThread; // owned
    std::atomic<int> m_nLastScheme;
    std::atomic<int> m_nCurScheme;
    std::atomic<int> m_nParamMode;
    KeyVal** m_ppUserKeyVal; // owned: table of nSchemeSum + 1 arrays in one block
    KeyVal* m_pstKeyValTmp;  // owned
    KeyVal* m_pFctKeyVal;    // the last array of m_ppUserKeyVal after init
    u32 m_nKeyValSum;
    KeyVal* m_pstKeyValLpr; // owned
    keycmd* m_pKeyCmdMap;   // owned, unless it is the shared map a start uses
    u32 m_nVersion;
    // Borrowed from the host; atomic, as a host may swap it while notifications run.
    std::atomic<const VideoStreamModule*> m_pVideoStreamModule;
    MachineInfo m_objMachineInfo;
    std::atomic<u8> m_nStateFlags;
    // Who holds m_objMutex: a host operation, or the scheduler's try-lock (src/ControllerLock.h).
    // In the padding before m_nKeyCmdSum, so no other member moves.
    std::atomic<u8> m_nLockState{0};
    int m_nKeyCmdSum;
    std::atomic<int> m_nLastSchedule;
    std::atomic<bool> m_bLPRMode;
    std::atomic<bool> m_bShowWDRFalg;
    std::atomic<bool> m_bTimeScheme;
    std::atomic<bool> m_bDNScheme;
    std::atomic<bool> m_bisLimitedIrPower;
    std::atomic<bool> m_bHasLens;
    std::atomic<bool> m_bShutterPass;
    std::atomic<bool> m_bThermal;
    SensorZoomFocusParam m_objZoomFocusParam;
    // The lock record is copied by host threads and read by scheduler switches.
    std::atomic<bool> m_bZoomFocusLocked;

    // No parameter array holds a key twice, so an entry holding the key is its first: set by init
    // once the scheme files are loaded (keys never change afterwards), false before and after.
    std::atomic<bool> m_bLayoutKeysUnique{false};

    // The style of this start did not parse whole (or gave no parameters): the layout may lack keys
    // the scheme files hold, so flush refuses until a start with a whole style. Set by init.
    std::atomic<bool> m_bStyleDamaged{false};

    // init and uinit in two parts: what must not overlap a host call runs under m_objMutex (taken
    // by init and uinit, already held by resetParameters); init's scheduler cycle, thread start and
    // offer flags run after it.
    SNS_LOCAL bool startLocked(const ModuleConfigure& p_objModuleConfigure, MachineInfo& p_objMachineInfo);
    SNS_LOCAL void finishStart(const MachineInfo& p_objMachineInfo);
    SNS_LOCAL void releaseLocked();
    // init's steps in the order it takes them (a missing scheme file is created while the files are
    // loaded; the offer flags come last, in finishStart). What they report, they report as init.
    SNS_LOCAL void deriveFactorySet(bool p_bStyleWhole);
    SNS_LOCAL bool removeStaleSchemeFiles();
    SNS_LOCAL void readMachineTraits(const MachineInfo& p_objMachineInfo);
    SNS_LOCAL void loadSchemeFiles();
    SNS_LOCAL void createSchemeFile(u32 p_nScheme, const std::string& p_strName);
    SNS_LOCAL void storeSchemeVersion(bool p_bStored);
    SNS_LOCAL void deriveOfferFlags(const MachineInfo& p_objMachineInfo);
    // A start's key-command map is the one every controller shares (KeyCmdMap.cpp); a map the
    // controller built itself with buildKeyCmdMap is its own and released with delete[].
    SNS_LOCAL void useSharedKeyCmdMap();
    SNS_LOCAL void releaseKeyCmdMap();
};
