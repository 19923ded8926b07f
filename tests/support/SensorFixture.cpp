// Shared test fixture: a clean device root per test, the simulated ISP reset, a fake video side.
#include "SensorFixture.h"

#include "ISensorController.h"
#include "SampleDevice.h"
#include "QeDeviceTime.h"
#include "VelmarTime.h"
#include "ispsim.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

std::string root()
{
    const char* value = std::getenv("SENSOR_ROOT");
    if (value == nullptr || *value == '\0') {
        // Never touch the real device folders from a test.
        std::fprintf(stderr, "SENSOR_ROOT is not set; run the tests through ctest\n");
        std::abort();
    }
    return value;
}

std::string hostPath(const std::string& devicePath)
{
    return root() + devicePath;
}

void cleanRoot()
{
    std::error_code ec;
    fs::create_directories(root(), ec);
    for (const auto& entry : fs::directory_iterator(root(), ec)) {
        fs::remove_all(entry.path(), ec);
    }
    std::string why;
    if (!sampledevice::createDeviceFolders(root(), why)) {
        ADD_FAILURE() << why;
    }
}

void writeFile(const std::string& devicePath, const std::string& content)
{
    std::error_code ec;
    fs::create_directories(fs::path(hostPath(devicePath)).parent_path(), ec);
    std::ofstream out(hostPath(devicePath), std::ios::binary | std::ios::trunc);
    out << content;
}

std::string readFile(const std::string& devicePath)
{
    std::ifstream in(hostPath(devicePath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& devicePath)
{
    return fs::exists(hostPath(devicePath));
}

void removeFile(const std::string& devicePath)
{
    std::error_code ec;
    fs::remove(hostPath(devicePath), ec);
}

void installSampleDevice(const std::string& kind)
{
    std::string why;
    if (!sampledevice::install(SENSOR_SOURCE_DIR "/device", root(), kind, why)) {
        ADD_FAILURE() << why;
    }
}

void setDebugFlags(const std::string& content)
{
    if (content.empty()) {
        removeFile("/tmp/Debug.sign");
    } else {
        writeFile("/tmp/Debug.sign", content);
    }
}

std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    return os << "(" << s.cmd << "," << s.value << ")";
}

std::vector<Sent> sentOn(int channel)
{
    std::vector<Sent> out;
    for (const ispsim::Call& call : ispsim::sets(channel)) {
        out.push_back({call.cmd, call.value});
    }
    return out;
}

int FakeVideo::getAVStreamParams(std::vector<AVStreamParam>& params) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    params = m_streams;
    return 0;
}

int FakeVideo::notifySensorParam(int channel, int key, int value) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_notifications.push_back({channel, key, value});
    return m_nNotifyResult;
}

int FakeVideo::getLimitedFramesWDRModeParam(int, LimitedFramesWDRModeParam& param) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    param = m_wdr;
    return 0;
}

bool FakeVideo::isStreamBusy() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_nBusyQueries;
    if (m_nBusyLeft > 0) {
        --m_nBusyLeft;
        return true;
    }
    return false;
}

std::vector<Notification> FakeVideo::notifications() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_notifications;
}

void FakeVideo::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_notifications.clear();
    m_nBusyQueries = 0;
}

void FakeVideo::setNotifyResult(int result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nNotifyResult = result;
}

void FakeVideo::setStreams(const std::vector<AVStreamParam>& streams)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_streams = streams;
}

void FakeVideo::setWdrLimit(const LimitedFramesWDRModeParam& param)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_wdr = param;
}

void FakeVideo::setBusyAnswers(int count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nBusyLeft = count;
}

int FakeVideo::busyQueries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nBusyQueries;
}

void SensorTest::SetUp()
{
    cleanRoot();
    ispsim::reset();
    VelmarTime::setTimeScale(0);
    VelmarTime::setWaitHook({});
    QeDeviceTime::clearFixedTime();
    setDebugFlags("");
    setshowBeawayFalg(true);
    ISensorController::m_nPassKeycmd = -1;
    ISensorController::m_nChanneldDosomething = -1;
}

void SensorTest::TearDown()
{
    QeDeviceTime::clearFixedTime();
    VelmarTime::setWaitHook({});
    VelmarTime::setTimeScale(1);
}

} // namespace testsupport
