// The host side: every channel's controller, the video side they talk to, and key names from the map.
#pragma once

#include "Controls.h"
#include "ISensorController.h"

#include "ModuleConfigure.h"
#include "SystemInfoParser.h"
#include "VideoStreamModule.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ctl
{

struct Notification {
    int channel;
    int key;
    int value;
};

// The video side of a camera at rest: no streams, no WDR frame limit, never busy. It records every
// notification, from any thread.
class RecordingVideo : public VideoStreamModule
{
  public:
    int getAVStreamParams(std::vector<AVStreamParam>& params) const override;
    int notifySensorParam(int channel, int key, int value) const override;
    int getLimitedFramesWDRModeParam(int channel, LimitedFramesWDRModeParam& param) const override;
    bool isStreamBusy() const override;

    std::vector<Notification> notifications() const;
    std::size_t count() const;

  private:
    mutable std::mutex m_lock;
    mutable std::vector<Notification> m_notifications;
};

// One row of the key-command map as sensorctl shows it.
struct KeyRow {
    u32 key;
    u32 ispCmd;
    std::string name;    // the full name (the map's own field keeps 32 characters of it)
    std::string handler; // member name without the class, or "NULL"
};

class Host
{
  public:
    // The key-command table is read at once, from the library's own table: names can be checked
    // before the device root is touched.
    explicit Host(std::string root);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const std::string& root() const { return m_strRoot; }
    // Reads the machine information and the module list (once). False with a reason when the
    // device has no module for its hardware.
    bool load(std::string& why);
    // load, then one controller per module (channel 1 for the first). False with a reason when the
    // device cannot be started.
    bool start(std::string& why);
    bool started() const { return !m_controllers.empty(); }
    // uinit of every controller, the last channel first.
    void stop();

    // Channels of the module list, known after load.
    int channelSum() const { return static_cast<int>(m_modules.size()); }
    ISensorController& controller(int channel) { return *m_controllers[channel - 1]; }
    const ModuleConfigure& module(int channel) const { return m_modules[channel - 1]; }
    const MachineInfo& machine() const { return m_objMachine; }
    // Size of the ISP log when the last start ended, so a command's traffic excludes the start's.
    std::size_t startLogEnd() const { return m_nStartLogEnd; }

    // The library's key-command map.
    const std::vector<KeyRow>& keys() const { return m_keys; }
    const KeyRow* findKey(u32 key) const;
    // The row whose ISP command is cmd (the first), for naming ISP traffic.
    const KeyRow* findIspCommand(u32 cmd) const;
    // A key word: a decimal number, or a name from the map (case ignored, "KEY_" may be left out).
    bool resolveKey(const std::string& word, u32& key) const;
    // The map's name closest to a mistyped word ("KEY_BRIGHTNESS" for "brightnes"); empty when
    // none is near.
    std::string suggestKey(const std::string& word) const;
    // The key's name from the map; empty when the map has no such key.
    std::string keyName(u32 key) const;

    RecordingVideo& video() { return m_objVideo; }

    // The description of the channel's controls as read once after start (reset reads it again);
    // null with a reason when its style cannot be read.
    const controls::Description* style(int channel, std::string& why);
    // Forgets the styles read, after a command that restarts controllers.
    void forgetStyles() { m_styles.clear(); }

    // The version-file value before the first start (-1: no file) and the layout version the
    // library wrote at start (-1 before).
    long long versionBeforeStart() const { return m_nVersionBefore; }
    long long libraryVersion() const { return m_nLibraryVersion; }

  private:
    std::string m_strRoot;
    MachineInfo m_objMachine;
    std::vector<ModuleConfigure> m_modules;
    RecordingVideo m_objVideo; // declared first so it outlives the controllers, which borrow it
    std::vector<std::unique_ptr<ISensorController>> m_controllers;
    std::vector<KeyRow> m_keys;
    std::size_t m_nStartLogEnd = 0;
    std::map<int, controls::Description> m_styles;
    long long m_nVersionBefore = -1;
    long long m_nLibraryVersion = -1;
};

} // namespace ctl
