// Non-blocking, regular-file-only opens and whole-file saves through a temporary file.
#include "RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regularfile
{

const char kTempSuffix[] = ".tmp";

namespace
{

// The open never waits: a FIFO without a writer, or a device, would otherwise block here.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t kCreateMode = 0666; // narrowed by the process's umask, as any created file

// Refuses anything but a regular file on an open descriptor, then makes it blocking again so that
// reads and writes are whole. The descriptor is closed on refusal.
int keepIfRegular(int fd)
{
    if (fd < 0) {
        return -1;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

u32 oneCall(u32 len)
{
    return len > static_cast<u32>(INT_MAX) ? static_cast<u32>(INT_MAX) : len;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Nothing there, or a regular file that is this process's own: in a folder others may write to
// (/tmp) that means a file of this process's user; in the library's own folders any regular file.
bool mayReplace(const std::string& path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISREG(st.st_mode)) {
        return false;
    }
    if (st.st_uid == ::geteuid()) {
        return true;
    }
    struct stat folder = {};
    return ::stat(folderOf(path).c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH) == 0;
}

bool syncFolder(const std::string& path)
{
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0) {
        ::close(folder);
    }
    return synced;
}

// A folder only its owner may write to: a link in it is the owner's choice.
bool ownerOnlyFolder(const std::string& path)
{
    struct stat folder = {};
    return ::stat(folderOf(path).c_str(), &folder) == 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

constexpr int kMaxLinkHops = 8;

// Where a save of path puts its file. A link in a folder only its owner may write to leads the save
// to its target (through at most kMaxLinkHops links, every one and the last target in such a
// folder), so that the link stays and its target changes; a dangling one gets its target created.
// Anywhere else the path itself, where commit refuses a link.
std::string saveTarget(const std::string& path)
{
    std::string target = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st = {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return ownerOnlyFolder(target) ? target : path;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof(link) - 1);
        if (n <= 0 || !ownerOnlyFolder(target)) {
            return path;
        }
        const std::string next(link, static_cast<size_t>(n));
        target = next[0] == '/' ? next : folderOf(target) + "/" + next;
    }
    return path;
}

std::mutex& saveTurn()
{
    static std::mutex turn;
    return turn;
}

} // namespace

File::~File()
{
    close();
}

bool File::openRead(const std::string& hostPath, Links links)
{
    close();
    const int flags = O_RDONLY | kOpenFlags | (links == Links::Refuse ? O_NOFOLLOW : 0);
    m_nFd = keepIfRegular(::open(hostPath.c_str(), flags));
    return m_nFd >= 0;
}

INT64 File::length() const
{
    struct stat st = {};
    if (m_nFd < 0 || ::fstat(m_nFd, &st) != 0) {
        return -1;
    }
    return static_cast<INT64>(st.st_size);
}

int File::read(void* data, u32 len)
{
    if (m_nFd < 0 || (data == nullptr && len > 0)) {
        return -1;
    }
    const size_t want = oneCall(len);
    size_t done = 0;
    while (done < want) {
        const ssize_t n = ::read(m_nFd, static_cast<char*>(data) + done, want - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return done > 0 ? static_cast<int>(done) : -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

int File::write(const void* data, u32 len)
{
    if (m_nFd < 0 || (data == nullptr && len > 0)) {
        return -1;
    }
    const size_t want = oneCall(len);
    size_t done = 0;
    while (done < want) {
        const ssize_t n = ::write(m_nFd, static_cast<const char*>(data) + done, want - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return done > 0 ? static_cast<int>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

bool File::sync()
{
    return m_nFd >= 0 && ::fsync(m_nFd) == 0;
}

void File::close()
{
    if (m_nFd >= 0) {
        ::close(m_nFd);
        m_nFd = -1;
    }
}

bool isRegular(const std::string& hostPath)
{
    File file;
    return file.openRead(hostPath);
}

bool isAbsentOrRegular(const std::string& hostPath)
{
    struct stat st = {};
    if (::stat(hostPath.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(st.st_mode);
}

bool readFirstLines(const std::string& hostPath, size_t maxLines, size_t maxBytes,
                    std::vector<std::string>& lines)
{
    lines.clear();
    File file;
    if (!file.openRead(hostPath)) {
        return false;
    }
    const INT64 length = file.length();
    const size_t want =
        length >= 0 && static_cast<uint64_t>(length) < maxBytes ? static_cast<size_t>(length) : maxBytes;
    std::string text(want, '\0');
    const int got = file.read(&text[0], static_cast<u32>(want));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    size_t start = 0;
    while (start < text.size() && lines.size() < maxLines) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start && text[end - 1] == '\r') {
            --end;
        }
        lines.push_back(text.substr(start, end - start));
        start = next;
    }
    return true;
}

bool removeLeftover(const std::string& hostPath)
{
    std::lock_guard<std::mutex> turn(saveTurn());
    const bool bBeside = ::unlink((hostPath + kTempSuffix).c_str()) == 0;
    const std::string target = saveTarget(hostPath);
    return (target != hostPath && ::unlink((target + kTempSuffix).c_str()) == 0) || bBeside;
}

bool removeDurably(const std::string& hostPath)
{
    if (::unlink(hostPath.c_str()) != 0) {
        return false;
    }
    syncFolder(hostPath);
    return true;
}

Save::Save(const std::string& hostPath, Durability durability)
    : m_objTurn(saveTurn()), m_strTarget(saveTarget(hostPath)), m_strTemp(m_strTarget + kTempSuffix),
      m_eDurability(durability)
{
}

Save::~Save()
{
    m_objFile.close();
    if (m_bCreated && !m_bCommitted) {
        ::unlink(m_strTemp.c_str());
    }
}

bool Save::open()
{
    // O_EXCL never opens through a link or into an existing file; a leftover temporary file (of a
    // save that was killed, or planted) is removed once, never written through.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags;
    int fd = ::open(m_strTemp.c_str(), flags, kCreateMode);
    if (fd < 0 && errno == EEXIST && ::unlink(m_strTemp.c_str()) == 0) {
        fd = ::open(m_strTemp.c_str(), flags, kCreateMode);
    }
    m_objFile.m_nFd = keepIfRegular(fd);
    m_bCreated = m_objFile.m_nFd >= 0;
    return m_bCreated;
}

bool Save::commit()
{
    const bool durable = m_eDurability == Durability::Durable;
    const bool synced = !durable || m_objFile.sync();
    m_objFile.close();
    if (!synced) {
        m_eFailed = Step::Sync;
        return false;
    }
    // The rename would not follow a link, but it must not replace anything but the file this save
    // is for either: a link, a FIFO or a folder in its place stays, and so does the old content.
    if (!mayReplace(m_strTarget)) {
        m_eFailed = Step::Target;
        return false;
    }
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        m_nErrno = errno;
        m_eFailed = Step::Rename;
        return false;
    }
    m_bCommitted = true;
    if (durable && !syncFolder(m_strTarget)) {
        m_eFailed = Step::FolderSync;
    }
    return true;
}

} // namespace regularfile
