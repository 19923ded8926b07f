// The host side: every channel's controller, the video side they talk to, and key names from the map.
#include "Host.h"

#include "DeviceRoot.h"
#include "Signals.h"
#include "Suggest.h"

#include "SensorFile.h"
#include "ToolInternals.h"
#include "ispsim.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>

namespace ctl
{

namespace
{

// Turns the machine information and module list under a device root into one controller per
// module, and answers key-name questions from a table copied at construction. start() runs load(),
// then brings the controllers up in channel order, all sharing m_objVideo, which records the
// notifications they send. stop() takes them down in reverse, and also runs from the destructor
// and from a failed start. Key lookups need only m_keys, so they work before load(). style() needs
// started controllers and keeps what it reads until stop() or forgetStyles().
constexpr char kHandlerPrefix[] = "&ISensorController::";
constexpr char kKeyPrefix[] = "KEY_";

std::string upper(const std::string& text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

KeyRow toKeyRow(const KeyCmdRowView& row)
{
    KeyRow out;
    out.key = row.key;
    out.ispCmd = row.ia_cmd;
    out.name = row.name;
    std::string handler = row.handler;
    // A handler without the prefix is kept as it stands. That matters for "NULL", the text
    // findIspCommand() tests to skip rows without a handler.
    if (handler.compare(0, std::strlen(kHandlerPrefix), kHandlerPrefix) == 0) {
        handler = handler.substr(std::strlen(kHandlerPrefix));
    }
    out.handler = handler;
    return out;
}

} // namespace

int RecordingVideo::getAVStreamParams(std::vector<AVStreamParam>& params) const
{
    params.clear();
    return 0;
}

int RecordingVideo::notifySensorParam(int channel, int key, int value) const
{
    // The method is const in the interface, so the lock and the list are mutable. The lock keeps
    // an append from another thread from colliding with notifications() or count().
    std::lock_guard<std::mutex> guard(m_lock);
    m_notifications.push_back({channel, key, value});
    return 0;
}

int RecordingVideo::getLimitedFramesWDRModeParam(int, LimitedFramesWDRModeParam& param) const
{
    param = LimitedFramesWDRModeParam();
    return 0;
}

bool RecordingVideo::isStreamBusy() const
{
    return false;
}

std::vector<Notification> RecordingVideo::notifications() const
{
    // The copy is made under the lock, so the caller can walk it while controllers go on
    // appending.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_notifications;
}

std::size_t RecordingVideo::count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_notifications.size();
}

Host::Host(std::string root) : m_strRoot(std::move(root))
{
    KeyCmdRowView row;
    // The table has no separate size: the first index that keyCmdRow refuses ends it.
    for (int i = 0; keyCmdRow(i, row); ++i) {
        m_keys.push_back(toKeyRow(row));
    }
}

Host::~Host()
{
    stop();
}

bool Host::load(std::string& why)
{
    // A filled module list marks a finished load. Every failure below leaves it empty, so a later
    // call tries again from the start.
    if (!m_modules.empty()) {
        return true;
    }
    const std::string infoPath = hostPath(m_strRoot, machinefiles::kMachineInfoFile);
    if (!SystemInfoParser::parseMachineInfo(infoPath, m_objMachine)) {
        why = "cannot read the machine information " + infoPath;
        return false;
    }
    std::list<ModuleConfigure> modules;
    const std::string listPath = hostPath(m_strRoot, machinefiles::kModuleListFile);
    if (!ModuleConfigureParser::parse(listPath, m_objMachine.getHardwareModel(),
                                      m_objMachine.getHardwareCode(), modules)) {
        why = "cannot read the module list " + listPath;
        return false;
    }
    if (modules.empty()) {
        why = "the module list " + listPath + " has no module for hardware model \"" +
              m_objMachine.getHardwareModel() + "\" code \"" + m_objMachine.getHardwareCode() + "\"";
        return false;
    }
    // The vector gives access by index: channel n is element n - 1, as controller() and module()
    // expect.
    m_modules.assign(modules.begin(), modules.end());
    return true;
}

bool Host::start(std::string& why)
{
    if (started()) {
        return true;
    }
    if (!load(why)) {
        return false;
    }
    if (m_controllers.empty() && m_nLibraryVersion < 0) {
        u32 version = 0;
        const bool known =
            fileExists(hostPath(m_strRoot, schemefiles::kVersionFile)) && getVersion(&version) == SNS_SUCCESS;
        m_nVersionBefore = known ? static_cast<long long>(version) : -1;
    }
    // init starts the channel's scheduler thread.
    const SignalsStayOnMainThread signals;
    // The order a camera's main application follows: channel, video side, init.
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        auto controller = std::make_unique<ISensorController>();
        controller->setChannelID(static_cast<int>(i) + 1);
        controller->setVideoStreamModule(&m_objVideo);
        controller->init(m_modules[i]);
        const bool ready = controller->getSensorStatus();
        m_controllers.push_back(std::move(controller));
        if (!ready) {
            why = "channel " + std::to_string(i + 1) + " did not start (see the library's report above)";
            stop();
            return false;
        }
    }
    u32 version = 0;
    if (getVersion(&version) == SNS_SUCCESS) {
        m_nLibraryVersion = version;
    }
    m_nStartLogEnd = ispsim::callCount();
    return true;
}

void Host::stop()
{
    // The cached styles were read from the controllers about to go; after a restart style() must
    // read them again.
    m_styles.clear();
    // uinit has to run while the controller still exists; pop_back then destroys it. With no
    // controllers left, a repeated stop() does nothing here.
    while (!m_controllers.empty()) {
        m_controllers.back()->uinit();
        m_controllers.pop_back();
    }
}

// The pointer leads into m_keys, which is filled only in the constructor, so it stays valid as
// long as the Host does.
const KeyRow* Host::findKey(u32 key) const
{
    for (const KeyRow& row : m_keys) {
        if (row.key == key) {
            return &row;
        }
    }
    return nullptr;
}

const KeyRow* Host::findIspCommand(u32 cmd) const
{
    for (const KeyRow& row : m_keys) {
        // Rows without a handler are passed over, so a command that such a row shares with a
        // handled one gets the handled row's name.
        if (row.ispCmd == cmd && row.handler != "NULL") {
            return &row;
        }
    }
    return nullptr;
}

// key is written only on success; on false it keeps the caller's value.
bool Host::resolveKey(const std::string& word, u32& key) const
{
    if (word.empty()) {
        return false;
    }
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
        // The whole word must be digits: "12ab" stops at 'a' and is refused. 4294967295 is
        // accepted and 4294967296 is not; a number too long even for strtoull comes back as its
        // maximum and fails the same test.
        if (*end != '\0' || value > 0xffffffffULL) {
            return false;
        }
        key = static_cast<u32>(value);
        return true;
    }
    const std::string wanted = upper(word);
    for (const KeyRow& row : m_keys) {
        const std::string name = upper(row.name);
        // Both sides are upper case by now: "brightness" becomes "BRIGHTNESS" and matches
        // KEY_BRIGHTNESS through the second comparison.
        if (name == wanted || name == kKeyPrefix + wanted) {
            key = row.key;
            return true;
        }
    }
    return false;
}

std::string Host::suggestKey(const std::string& word) const
{
    std::string wanted = upper(word);
    if (wanted.compare(0, std::strlen(kKeyPrefix), kKeyPrefix) != 0) {
        wanted = kKeyPrefix + wanted;
    }
    return closestWord(wanted, namesOf(m_keys), true);
}

const controls::Description* Host::style(int channel, std::string& why)
{
    const auto known = m_styles.find(channel);
    if (known != m_styles.end()) {
        return &known->second;
    }
    controls::Description view;
    if (!view.read(controller(channel), why)) {
        return nullptr;
    }
    return &m_styles.emplace(channel, view).first->second;
}

std::string Host::keyName(u32 key) const
{
    const KeyRow* row = findKey(key);
    return row != nullptr ? row->name : std::string();
}

} // namespace ctl
