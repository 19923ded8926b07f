// Host file class: byte-counted reads and writes, length and line reading.
#include "QeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{

constexpr int kKnownModes = QeFile::modeRead | QeFile::modeWrite | QeFile::modeAppend | QeFile::modeTruncate;

// Reads the next line into line without its "\n" or "\r\n"; false at the end or on an error.
bool nextLine(FILE* handle, std::string& line)
{
    line.clear();
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t got = getline(&buffer, &capacity, handle);
    if (got < 0) {
        std::free(buffer);
        return false;
    }
    size_t len = static_cast<size_t>(got);
    if (len > 0 && buffer[len - 1] == '\n') {
        --len;
        if (len > 0 && buffer[len - 1] == '\r') {
            --len;
        }
    }
    line.assign(buffer, len);
    std::free(buffer);
    return true;
}

} // namespace

QeFile::QeFile() : m_pFile(nullptr) {}

QeFile::~QeFile()
{
    close();
}

// Opens path in mode (see the header); false for an unknown or contradictory mode or when the
// system refuses. Descriptors are not inherited by commands the process runs.
bool QeFile::open(const std::string& path, int mode)
{
    close();
    bool read = (mode & modeRead) != 0;
    bool append = (mode & modeAppend) != 0;
    bool write = (mode & modeWrite) != 0 || append;
    bool truncate = (mode & modeTruncate) != 0;
    if ((mode & ~kKnownModes) != 0 || (!read && !write) || (truncate && !write) || path.empty()) {
        return false;
    }

    int flags = O_CLOEXEC;
    flags |= read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    if (write) {
        flags |= O_CREAT;
    }
    if (append) {
        flags |= O_APPEND;
    }
    if (truncate) {
        flags |= O_TRUNC;
    }
    const char* streamMode = "rb";
    if (append) {
        streamMode = read ? "a+b" : "ab";
    } else if (write) {
        streamMode = read ? "r+b" : "wb"; // fdopen never truncates; O_TRUNC above decides that
    }

    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        return false;
    }
    struct stat st = {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) { // a directory opens read-only but reads fail
        ::close(fd);
        return false;
    }
    m_pFile = fdopen(fd, streamMode);
    if (m_pFile == nullptr) {
        ::close(fd);
        return false;
    }
    m_bWritable = write;
    return true;
}

bool QeFile::isOpen() const
{
    return m_pFile != nullptr;
}

// Bytes read, 0 at the end, -1 when not open or on an error before any byte. At most INT_MAX
// bytes are read in one call.
int QeFile::read(void* data, u32 len)
{
    if (m_pFile == nullptr || (data == nullptr && len > 0)) {
        return -1;
    }
    size_t want = len > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX) : len;
    size_t got = std::fread(data, 1, want, m_pFile);
    if (got == 0 && std::ferror(m_pFile)) {
        std::clearerr(m_pFile);
        return -1;
    }
    return static_cast<int>(got);
}

// Bytes written, -1 when not open or when nothing could be written. The stream is flushed so
// that a full disk shows in this count, not later in a close nobody checks.
int QeFile::write(const void* data, u32 len)
{
    if (m_pFile == nullptr || (data == nullptr && len > 0)) {
        return -1;
    }
    size_t want = len > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX) : len;
    size_t done = std::fwrite(data, 1, want, m_pFile);
    if (std::fflush(m_pFile) != 0) {
        std::clearerr(m_pFile);
        return -1; // how much of the buffered part reached the file is unknown
    }
    if (done == 0 && want > 0) {
        std::clearerr(m_pFile);
        return -1;
    }
    return static_cast<int>(done);
}

// Size of the file in bytes, -1 when not open. Written bytes are counted (writes are flushed).
INT64 QeFile::getLength()
{
    if (m_pFile == nullptr) {
        return -1;
    }
    struct stat st = {};
    if (fstat(fileno(m_pFile), &st) != 0) {
        return -1;
    }
    return static_cast<INT64>(st.st_size);
}

// Replaces lines with every remaining line; false (lines empty) when not open or on a read error.
bool QeFile::ReadLines(std::vector<std::string>& lines)
{
    lines.clear();
    if (m_pFile == nullptr) {
        return false;
    }
    std::string line;
    while (nextLine(m_pFile, line)) {
        lines.push_back(line);
    }
    if (std::ferror(m_pFile)) {
        std::clearerr(m_pFile);
        return false;
    }
    return true;
}

// The next line without its line end; empty text at the end, on an error or for a null handle.
std::string QeFile::ReadOneLine(FILE* handle)
{
    std::string line;
    if (handle == nullptr) {
        return line;
    }
    if (!nextLine(handle, line)) {
        std::clearerr(handle);
        line.clear();
    }
    return line;
}

FILE* QeFile::getFileHandle() const
{
    return m_pFile;
}

void QeFile::close()
{
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_bWritable = false;
}
