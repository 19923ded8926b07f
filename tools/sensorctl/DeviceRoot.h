// The device root sensorctl runs the library in: where it is, and making it from the sample device.
#pragma once

#include <csignal>
#include <string>

namespace ctl
{

// Device paths the host reads itself (the library maps its own); the machine files and the version
// file are named by the library's headers.
constexpr char kDebugFlagPath[] = "/tmp/Debug.sign";
constexpr char kErrorLogPath[] = "/mnt/mtd/log/SensorError.log";

// The root as an absolute, normalised path: the given folder, else <checkout>/var/device (installed:
// ~/.sensorctl/device). False with a reason when it cannot serve as a root (a quote in it would be
// refused by the library's shell commands).
bool resolveRoot(const std::string& given, std::string& root, std::string& why);

// The checkout's own root, used when no --root is given.
std::string defaultRoot();

// How a root may be made ready.
struct RootRequest {
    std::string kind = "ipc"; // sample machine of a new root
    bool kindGiven = false;   // an existing root must hold that kind's machine
    bool fresh = false;       // empty a device root and copy the sample again
    bool create = false;      // a folder that does not exist may be made
};

// Whether root holds a device (its machine information).
bool isDeviceRoot(const std::string& root);

// The refusals of prepareRoot, without changing anything: a missing folder that may not be made, a
// file, a folder with other things in it, another machine than the one asked for.
bool checkRoot(const std::string& root, const RootRequest& request, std::string& why);

// Makes root usable: an empty folder (or a missing one, when the request allows creating it or
// root is the default root) becomes a copy of the sample device of kind; an existing device root
// is kept (with fresh, it is emptied and made again); a folder that holds something else is
// refused, and so is a missing folder otherwise (a mistyped path must not become a new device).
// The device folders are created in every case. created tells whether the sample was copied.
bool prepareRoot(const std::string& root, const RootRequest& request, bool& created, std::string& why);

bool fileExists(const std::string& path);
// The size of a regular file (a link to one counts); -1 for anything else: missing, a folder, a FIFO.
long long regularFileSize(const std::string& path);

// root + device path.
std::string hostPath(const std::string& root, const std::string& devicePath);

// Whether the debug flag file of root may be written: its folder is a folder and the file, if
// there, a regular file (a link or a FIFO there is refused, never followed or opened).
bool checkDebugFlagPath(const std::string& root, std::string& why);

// Writes the debug flag file for this run and puts back what was there before when it goes, or
// when a signal ends the process (restoreDebugFlagsNow). One at a time.
class DebugFlagFile
{
  public:
    DebugFlagFile(const std::string& root, int level);
    ~DebugFlagFile();
    DebugFlagFile(const DebugFlagFile&) = delete;
    DebugFlagFile& operator=(const DebugFlagFile&) = delete;

    bool written() const { return m_bWritten; }
    // Puts the previous file back with async-signal-safe calls only; once.
    void restore();

  private:
    std::string m_strPath;
    bool m_bHadFile = false;
    std::string m_strPrevious;
    bool m_bWritten = false;
    volatile sig_atomic_t m_bRestored = 0;
};

// Restores the flag file of the live DebugFlagFile, if any; safe in a signal handler.
void restoreDebugFlagsNow();

} // namespace ctl
