// Test harness for the controller's start-up: a small style with a known layout, machine files,
// scheme-file helpers and a started controller on the simulated ISP and a fake video side.
#pragma once

#include "DevicePaths.h"
#include "ISensorController.h"
#include "KeyCodes.h"
#include "KeyText.h"
#include "SensorFixture.h"

#include "ModuleConfigure.h"

#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// KeyVal lives in the global namespace, so its comparison and printer do too (found by lookup).
inline bool operator==(const KeyVal& a, const KeyVal& b)
{
    return a.key == b.key && a.value == b.value;
}

inline void PrintTo(const KeyVal& kv, std::ostream* os)
{
    *os << "(" << static_cast<int>(kv.key) << "," << static_cast<int>(kv.value) << ")";
}

namespace lifetest
{

using namespace devicepaths;

// Every parameter element of kStyle in document order, as the factory set holds it while the WDR
// offer flag is set (element 10 removed). The maximum shutter and the WDR mode are ISP-ranged: their
// style values are the simulator's defaults, so they stay.
inline const std::vector<KeyVal> kLayout = {
    {KEY_SCHEME_MODE, 0},
    {KEY_SCHEME_START_HOUR, 0},
    {KEY_SCHEME_START_MIN, 0},
    {KEY_SCHEME_END_HOUR, 23},
    {KEY_SCHEME_END_MIN, 59},
    {KEY_BRIGHTNESS, 50},
    {KEY_DN_MODE, 1},
    {KEY_MAX_SHUTTER, 25},
    {KEY_METER_AREA, 0},
    {KEY_IR_MODE, 0},
    {KEY_IR_MANUAL_STRG_NEAR, 60},
    {KEY_HLC_SWITCH, 0},
    {KEY_HLC_STRG, 10},
    {KEY_BLC_SWITCH, 0},
    {KEY_BLC_STRG, 20},
    {KEY_DEFLG_SWITCH, 0},
    {KEY_DEFLG_STRG, 30},
    {KEY_2D_NR_SWITCH, 1},
    {KEY_2D_NR_MODE, 0},
    {KEY_2D_NR_STRG_A, 40},
    {KEY_2D_NR_STRG_M, 41},
    {KEY_3D_NR_SWITCH, 1},
    {KEY_3D_NR_MODE, 0},
    {KEY_3D_NR_STRG_A, 42},
    {KEY_3D_NR_STRG_M, 43},
    {KEY_WDR_MODE, 0},
    {KEY_WDR_STRG, 44},
    {KEY_MIRROR, 0},
    {KEY_BEAWAY, 0},
};
// Index of the first element after KEY_EMPTY1 (id 10), which the style places right after the window.
constexpr size_t kAfterEmpty1 = 5;

inline const char kStyle[] = R"(<style>
  <tab key="scheme">
    <item id="8000" value="0"/><item id="8001" value="0"/><item id="8002" value="0"/>
    <item id="8003" value="23"/><item id="8004" value="59"/>
  </tab>
  <tab key="wdrgate"><item id="10" value="7"/></tab>
  <tab key="image">
    <item id="34" value="50"/><item id="144" value="1"/><item id="49" value="25"/>
    <item id="96" value="0"/><item id="161" value="0"/><item id="163" value="60"/>
    <item id="112" value="0"/><item id="113" value="10"/><item id="128" value="0"/>
    <item id="130" value="20"/><item id="2400" value="0"/><item id="2401" value="30"/>
    <item id="2304" value="1"/><item id="2305" value="0"/><item id="2306" value="40"/>
    <item id="2307" value="41"/><item id="2308" value="1"/><item id="2309" value="0"/>
    <item id="2312" value="42"/><item id="2313" value="43"/><item id="2368" value="0"/>
    <item id="2369" value="44"/><item id="2384" value="0"/><item id="2385" value="0"/>
  </tab>
</style>
)";
// One rule without attributes: matches nothing, so the base style passes through.
inline const char kDiversity[] = "<rule/>\n";

// Replaces the ordinary family's style and diversity files (device types 1 and 8 use them).
inline void installStyle(const std::string& style = kStyle)
{
    testsupport::writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", style);
    testsupport::writeFile("/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml", kDiversity);
}

inline void writeMachine(int deviceType, const std::string& model = "Hi3516EV300",
                         const std::string& code = "C1")
{
    testsupport::writeFile(kMachineInfo, "deviceType=" + std::to_string(deviceType) +
                                             "\nhardwareModel=" + model + "\nhardwareCode=" + code + "\n");
}

// The sample device with the known style, an ordinary camera of model Hi3516EV300 / C1 and a module
// list that holds one module of id 55 for it.
inline void installKnownDevice()
{
    testsupport::installSampleDevice("ipc");
    installStyle();
    writeMachine(1);
    testsupport::writeFile(
        kModuleList,
        "<moduleConfig>\n"
        "  <module hardwareModel=\"Hi3516EV300\" hardwareCode=\"C1\" id=\"55\" parameters=\"p55\" "
        "detail=\"(lensId=2)\"/>\n"
        "</moduleConfig>\n");
}

// Fixture: a clean root holding the known device.
class KnownDeviceTest : public testsupport::SensorTest
{
  protected:
    void SetUp() override
    {
        testsupport::SensorTest::SetUp();
        installKnownDevice();
    }
};

inline ModuleConfigure module(const std::string& detail, int id = 7, const std::string& parameters = "p1")
{
    ModuleConfigure objModule;
    objModule.setModuleId(id);
    objModule.setParameters(parameters);
    objModule.setDetail(detail);
    return objModule;
}

inline std::string schemePath(int channel, int scheme)
{
    return "/mnt/mtd/code/config_file/sensor" + std::to_string(channel) + "_" + std::to_string(scheme) +
           ".cfg";
}

inline std::vector<KeyVal> toRecords(const std::string& bytes)
{
    std::vector<KeyVal> records(bytes.size() / sizeof(KeyVal));
    if (!records.empty()) {
        std::memcpy(records.data(), bytes.data(), records.size() * sizeof(KeyVal));
    }
    return records;
}

inline std::vector<KeyVal> readRecords(const std::string& devicePath)
{
    return toRecords(testsupport::readFile(devicePath));
}

inline void writeRecords(const std::string& devicePath, const std::vector<KeyVal>& records)
{
    testsupport::writeFile(devicePath, std::string(reinterpret_cast<const char*>(records.data()),
                                                   records.size() * sizeof(KeyVal)));
}

inline void writeVersion(u32 version)
{
    testsupport::writeFile(kVersionFile,
                           std::string(reinterpret_cast<const char*>(&version), sizeof(version)));
}

// The layout with some values replaced (first entry of each key).
inline std::vector<KeyVal> withValues(std::vector<KeyVal> records, const std::vector<KeyVal>& changes)
{
    for (const KeyVal& change : changes) {
        for (KeyVal& kv : records) {
            if (kv.key == change.key) {
                kv.value = change.value;
                break;
            }
        }
    }
    return records;
}

// What getParameters gives for the keys, or a text that says it refused them.
inline std::string readPairs(ISensorController& c, std::initializer_list<u32> keys)
{
    std::string text;
    return c.getParameters(testsupport::keys(keys), text)
               ? text
               : "getParameters refused " + testsupport::keys(keys);
}

// What an accessor of the form bool get(int&) gives, or kNotRead when it fails.
constexpr int kNotRead = INT_MIN;
inline int readBack(ISensorController& c, bool (ISensorController::*get)(int&))
{
    int value = kNotRead;
    return (c.*get)(value) ? value : kNotRead;
}

// A controller on channel 1 (or another), with the fake video side, started by start().
class Harness
{
  public:
    explicit Harness(int channel = 1) : m_pController(new ISensorController())
    {
        m_pController->setChannelID(channel);
        m_pController->setVideoStreamModule(&video);
    }
    ~Harness() { m_pController->uinit(); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    bool start(const std::string& detail = "(lensId=1)") { return m_pController->init(module(detail)); }
    ISensorController& operator*() { return *m_pController; }
    ISensorController* operator->() { return m_pController.get(); }

    testsupport::RecordingVideo video;

  private:
    std::unique_ptr<ISensorController> m_pController;
};

} // namespace lifetest
