// Host log writer: appends "tag text" lines and rotates the file before it passes its size limit.
#include "QeLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace
{

// Every logger of the process may write the same file (one per report statement, on any
// thread); one lock keeps a rotation and the appends around it whole.
std::mutex& logFileLock()
{
    static std::mutex lock;
    return lock;
}

bool fileExists(const std::string& path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0;
}

// Appends text in one descriptor, retrying short writes; false when any byte was refused.
bool appendText(const std::string& path, const std::string& text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    bool closed = ::close(fd) == 0;
    return done == text.size() && closed;
}

} // namespace

// Keeps the settings; nothing is created until the first entry. false for an empty path, a
// limit below one byte or a negative number of backups.
bool QeLogger::init(const std::string& path, long maxBytes, int backups)
{
    if (path.empty() || maxBytes <= 0 || backups < 0) {
        return false;
    }
    m_strPath = path;
    m_nMaxBytes = maxBytes;
    m_nBackups = backups;
    return true;
}

// Appends "tag text\n"; rotates first when the line would take the file past the limit. false
// when the logger has no settings or the line could not be written whole.
bool QeLogger::writeLog(const std::string& tag, const std::string& text)
{
    if (m_strPath.empty()) {
        return false;
    }
    std::string line = tag + " " + text;
    if (!text.empty() && text.back() == '\n') {
        line.pop_back();
    }
    line += '\n';

    std::lock_guard<std::mutex> guard(logFileLock());
    struct stat st = {};
    if (stat(m_strPath.c_str(), &st) == 0 && st.st_size > 0 &&
        st.st_size + static_cast<long long>(line.size()) > m_nMaxBytes) {
        rotate();
    }
    return appendText(m_strPath, line);
}

// path.<backups-1> -> path.<backups>, ..., path -> path.1; the oldest copy is overwritten. With
// no backups the file is simply dropped.
void QeLogger::rotate()
{
    if (m_nBackups == 0) {
        ::unlink(m_strPath.c_str());
        return;
    }
    for (int i = m_nBackups - 1; i >= 1; --i) {
        std::string from = m_strPath + "." + std::to_string(i);
        if (fileExists(from)) {
            std::rename(from.c_str(), (m_strPath + "." + std::to_string(i + 1)).c_str());
        }
    }
    std::rename(m_strPath.c_str(), (m_strPath + ".1").c_str());
}
