// The device root sensorctl runs the library in: where it is, and making it from the sample device.
#include "DeviceRoot.h"

#include "SampleDevice.h"
#include "ToolInternals.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ctl
{

namespace
{

// Installed, the sample device sits in <prefix>/share/sensorcontroller beside the program's bin/
// folder, and the default root is in the user's home; in a checkout both are the checkout's.
fs::path installedShare()
{
    // Going up two levels from the program's own path turns /usr/bin/sensorctl into /usr, which
    // gives /usr/share/sensorcontroller.
    std::error_code ec;
    const fs::path share =
        fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "share" / "sensorcontroller";
    // The link error must be tested before is_directory reuses ec. After a failed read the path
    // would be the relative share/sensorcontroller, which could match a folder under the current
    // directory. An empty result means a checkout.
    return !ec && fs::is_directory(share / "device", ec) ? share : fs::path();
}

fs::path homeRoot()
{
    const char* home = std::getenv("HOME");
    // An unset and an empty HOME both lead to /tmp/.sensorctl/device.
    return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".sensorctl" / "device";
}

// These constants are initialised in the order written, and the next two read kShare, so it has to
// stay first.
const fs::path kShare = installedShare();
const fs::path kSampleDevice = kShare.empty() ? fs::path(SENSORCTL_SOURCE_DIR) / "device" : kShare / "device";
const fs::path kDefaultRoot = kShare.empty() ? fs::path(SENSORCTL_SOURCE_DIR) / "var" / "device" : homeRoot();

// Leaves text untouched when the file cannot be opened. An empty file succeeds with an empty text.
bool readWhole(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

bool isEmptyFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec) && fs::directory_iterator(path, ec) == fs::directory_iterator();
}

// The flag file is a few bytes; more than this of an old one is not kept.
constexpr std::size_t kMostFlagBytes = 65536;

// The flag file a signal handler puts back; set while a DebugFlagFile lives.
DebugFlagFile* volatile g_pLiveFlags = nullptr;

bool copySample(const fs::path& root, const std::string& kind, std::string& why)
{
    return sampledevice::install(kSampleDevice.string(), root.string(), kind, why);
}

} // namespace

// Normalised as text only, without resolving links. resolveRoot normalises the same way, so
// checkRoot can recognise the default root by comparing paths.
std::string defaultRoot()
{
    return kDefaultRoot.lexically_normal().string();
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// Returns 0 for an empty file, so callers must test for a negative result and not for zero.
long long regularFileSize(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return -1;
    }
    // The file can vanish between the two calls, so this one has its own error test.
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(size);
}

std::string hostPath(const std::string& root, const std::string& devicePath)
{
    // Plain concatenation is needed: device paths start with a slash, and the path operator /
    // would drop the root in front of an absolute path. The root must not end in a slash, which
    // resolveRoot sees to.
    return root + devicePath;
}

bool resolveRoot(const std::string& given, std::string& root, std::string& why)
{
    std::error_code ec;
    fs::path path = given.empty() ? kDefaultRoot : fs::path(given);
    path = fs::absolute(path, ec);
    if (ec) {
        why = "cannot resolve the root " + given + ": " + ec.message();
        return false;
    }
    std::string text = path.lexically_normal().string();
    // Normalising keeps a trailing slash, so /data/x/ is cut to /data/x here. The size test leaves
    // a lone / in place for the refusal below.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    if (text == "/") {
        why = "the root cannot be / itself: give a folder of its own";
        return false;
    }
    if (text.find_first_of("'\n") != std::string::npos) {
        why =
            "the root " + text + " holds a quote or a line end, which the library refuses in shell commands";
        return false;
    }
    // Set only once every check has passed, so a refused path leaves the caller's root unchanged.
    root = text;
    return true;
}

bool isDeviceRoot(const std::string& root)
{
    std::error_code ec;
    return fs::exists(hostPath(root, machinefiles::kMachineInfoFile), ec);
}

bool checkRoot(const std::string& root, const RootRequest& request, std::string& why)
{
    const fs::path base(root);
    std::error_code ec;
    // A missing folder is accepted when the request has create or fresh, or when it is the default
    // root.
    if (!fs::exists(base, ec) && !request.create && !request.fresh && base != fs::path(defaultRoot())) {
        why = "the root " + root + " does not exist; add --create to make a new device there";
        return false;
    }
    if (fs::exists(base, ec) && !fs::is_directory(base, ec)) {
        why = "the root " + root + " is not a folder";
        return false;
    }
    const bool isDevice = isDeviceRoot(root);
    if (!isDevice && fs::exists(base, ec) && !isEmptyFolder(base)) {
        // Never fill or wipe a folder that is not a device root.
        why = "the root " + root + " holds files but no device (" + machinefiles::kMachineInfoFile +
              "); give a new or empty folder";
        return false;
    }
    // The kind matters for an existing device only if it was given, since the request carries ipc
    // by default. With fresh the machine is replaced anyway. The comparison is of the whole file,
    // so an edited machineinfo.ini counts as another machine.
    if (isDevice && request.kindGiven && !request.fresh) {
        std::string have;
        std::string want;
        readWhole(hostPath(root, machinefiles::kMachineInfoFile), have);
        readWhole(kSampleDevice / "machines" / request.kind / "machineinfo.ini", want);
        if (have != want) {
            why = "the root " + root + " holds another machine than the " + request.kind +
                  " sample; add --fresh to rebuild it, or use --root for another folder";
            return false;
        }
    }
    return true;
}

bool prepareRoot(const std::string& root, const RootRequest& request, bool& created, std::string& why)
{
    created = false;
    // The refusals come before the first deletion or copy, so a refused root is left as it was.
    if (!checkRoot(root, request, why)) {
        return false;
    }
    const fs::path base(root);
    std::error_code ec;
    const bool isDevice = isDeviceRoot(root);
    if (isDevice && request.fresh) {
        // Empties the folder but keeps the folder itself. A link inside is removed without
        // touching its target.
        for (const auto& entry : fs::directory_iterator(base, ec)) {
            fs::remove_all(entry.path(), ec);
        }
    }
    if (!isDevice || request.fresh) {
        if (!copySample(base, request.kind, why)) {
            return false;
        }
        created = true;
    }
    return sampledevice::createDeviceFolders(root, why);
}

// Uses lstat so that a link shows up as a link and not as its target. A missing folder or file
// passes, since there is nothing there to refuse.
bool checkDebugFlagPath(const std::string& root, std::string& why)
{
    const std::string file = hostPath(root, kDebugFlagPath);
    const std::string folder = fs::path(file).parent_path().string();
    struct stat info = {};
    if (lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        why =
            "--debug: " + folder + " is not a folder (a link or a file); sensorctl writes no flag file there";
        return false;
    }
    if (lstat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        why = "--debug: " + file + " is " + (S_ISLNK(info.st_mode) ? "a link" : "not a regular file") +
              "; sensorctl writes the flag file only over a regular file";
        return false;
    }
    return true;
}

// Saves the old content, registers the object for the signal handler, then writes the level as the
// file's one line.
DebugFlagFile::DebugFlagFile(const std::string& root, int level) : m_strPath(hostPath(root, kDebugFlagPath))
{
    // Opened without following a link and without blocking on a FIFO; only a regular file is used.
    struct stat before = {};
    // Has to be asked before the open, whose O_CREAT would make a missing file look like one that
    // was there.
    const bool existed = lstat(m_strPath.c_str(), &before) == 0;
    const int fd = open(m_strPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat info = {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) {
            close(fd);
        }
        // Marking it as restored turns restore() into a no-op, so the destructor does not touch a
        // file this object never wrote; written() stays false.
        m_bRestored = 1; // nothing of ours to put back
        return;
    }
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && m_strPrevious.size() < kMostFlagBytes) {
        m_strPrevious.append(buffer, static_cast<std::size_t>(got));
    }
    m_bHadFile = existed;
    // Registered after the old content is saved and before the file is cut, so a signal during the
    // write finds all that restore() needs.
    g_pLiveFlags = this;
    const std::string text = std::to_string(level) + "\n";
    // The reads moved the file offset, hence the explicit offset 0. Level 3 gives the two bytes of
    // "3\n"; a short write counts as not written.
    m_bWritten =
        ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    close(fd);
}

DebugFlagFile::~DebugFlagFile()
{
    // Restores while the object is still registered; clearing the pointer afterwards keeps a later
    // signal from reaching a destroyed object.
    restore();
    g_pLiveFlags = nullptr;
}

void DebugFlagFile::restore()
{
    if (m_bRestored) {
        return;
    }
    // Set before the work, so a second call returns at once, even from a handler that interrupts
    // this one.
    m_bRestored = 1;
    // No file was there before the run, so putting things back means removing the one created.
    if (!m_bHadFile) {
        unlink(m_strPath.c_str());
        return;
    }
    const int fd =
        open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const char* data = m_strPrevious.data();
    std::size_t left = m_strPrevious.size();
    // write may take fewer bytes than asked: if 4 of 10 go out, the next round sends the remaining
    // 6. It works on the string's existing buffer, because allocating is not allowed in a signal
    // handler.
    while (left > 0) {
        const ssize_t done = write(fd, data, left);
        if (done <= 0) {
            break;
        }
        data += done;
        left -= static_cast<std::size_t>(done);
    }
    close(fd);
}

void restoreDebugFlagsNow()
{
    // One read of the volatile pointer, so the test and the call use the same value.
    DebugFlagFile* live = g_pLiveFlags;
    if (live != nullptr) {
        live->restore();
    }
}

} // namespace ctl
