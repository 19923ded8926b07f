// A scratch copy of a device root for checks and inspection.
#include "ScratchRoot.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace ctl
{

namespace
{

// A device root is a few hundred kilobytes; a root far above that is not copied whole.
constexpr long long kMostCopiedBytes = 64LL * 1024 * 1024;
// Deeper trees than a device's are not followed.
constexpr int kMostDepth = 32;

// Returns true for a file that is skipped and false only when the copy itself fails, which ends
// the whole tree. The type is tested again on the open descriptor, as the path may have changed
// since copyTree looked at it.
bool copyRegular(const std::string& from, const std::string& to, long long& budget)
{
    const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        return true; // unreadable: left out, as the start would find no usable file
    }
    struct stat info = {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(in);
        return true;
    }
    // O_EXCL insists on a new file, so nothing already there is overwritten. Copies are created
    // with mode 0644, whatever the source had.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // The budget is charged before the write. With 10 bytes left and 100 read it drops to -90
        // and nothing is written; make() tells this case by the negative number.
        budget -= got;
        ok = budget >= 0 && write(out, buffer, static_cast<std::size_t>(got)) == got;
    }
    close(in);
    // close comes first in the expression so that it runs even after a failure, and an error it
    // reports fails the copy as well.
    return close(out) == 0 && ok;
}

bool copyTree(const std::string& from, const std::string& to, int depth, long long& budget)
{
    // The root is depth 0, so folders down to depth 32 are copied. Deeper ones are left empty
    // without an error.
    if (depth > kMostDepth) {
        return true;
    }
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string source = it->path().string();
        const std::string target = to + "/" + it->path().filename().string();
        struct stat info = {};
        // lstat looks at a link itself, so a link to a folder is neither entered nor copied.
        if (lstat(source.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (mkdir(target.c_str(), 0755) != 0 || !copyTree(source, target, depth + 1, budget)) {
                return false;
            }
        } else if (S_ISREG(info.st_mode) && !copyRegular(source, target, budget)) {
            return false;
        }
    }
    // An error while listing ends the loop through ec and is reported here.
    return !ec;
}

std::string temporaryFolder()
{
    const char* dir = std::getenv("TMPDIR");
    // TMPDIR counts only when it is an absolute path without a single quote; otherwise /tmp is
    // used.
    const std::string base =
        dir != nullptr && *dir == '/' && std::strchr(dir, '\'') == nullptr ? dir : "/tmp";
    return base + "/sensorctl-scratch-XXXXXX";
}

} // namespace

ScratchRoot::~ScratchRoot()
{
    if (!m_strPath.empty()) {
        std::error_code ec;
        fs::remove_all(m_strPath, ec);
    }
}

bool ScratchRoot::make(const std::string& from, std::string& why)
{
    std::string name = temporaryFolder();
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer with its own
    // ending zero.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        why = "cannot make a scratch folder in " + fs::path(name).parent_path().string() + ": " +
              std::strerror(errno);
        return false;
    }
    // Set before the copy starts, so that the destructor also removes a half-filled folder.
    m_strPath = buffer.data();
    long long budget = kMostCopiedBytes;
    if (!from.empty() && !copyTree(from, m_strPath, 0, budget)) {
        why = budget < 0 ? "the root " + from + " holds more than 64 MB; it is not copied for the check"
                         : "cannot copy the root " + from + " to " + m_strPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace ctl
