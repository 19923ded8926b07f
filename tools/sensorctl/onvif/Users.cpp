// Who may use sensorctl onvif: the users file, or one user with a password made for this run.
#include "Users.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ctl
{

namespace
{

// A users file is a few lines; anything far larger is not one.
constexpr off_t kMaxUsersBytes = 64 * 1024;
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kPasswordLength = 16;
constexpr char kPasswordAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned kAlphabetSize = sizeof kPasswordAlphabet - 1;

// Closes the descriptor on every path out.
class FileDescriptor
{
  public:
    explicit FileDescriptor(int fd) : m_nFd(fd) {}
    ~FileDescriptor()
    {
        if (m_nFd >= 0) {
            close(m_nFd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_nFd; }

  private:
    int m_nFd;
};

// The whole file, from a descriptor already known to name a small regular file.
bool readAll(int fd, std::string& out)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        out.append(buffer, static_cast<std::size_t>(got));
        if (out.size() > static_cast<std::size_t>(kMaxUsersBytes)) {
            return false; // it grew while read
        }
    }
}

bool hasControl(const std::string& text, bool blankToo)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || (blankToo && c == ' ')) {
            return true;
        }
    }
    return false;
}

// One line of the file; false with why when it is no "name:password" line.
bool readUserLine(const std::string& line, UserList& users, std::string& why)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == line.size()) {
        why = "is not name:password with both parts";
        return false;
    }
    const std::string name = line.substr(0, colon);
    const std::string password = line.substr(colon + 1);
    if (name.size() > kMaxNameBytes || hasControl(name, true)) {
        why = "has a name with a blank or control character, or longer than " + std::to_string(kMaxNameBytes);
        return false;
    }
    if (hasControl(password, false)) {
        why = "has a control character in the password";
        return false;
    }
    for (const auto& user : users) {
        if (user.first == name) {
            why = "names user " + name + " a second time";
            return false;
        }
    }
    users.emplace_back(name, password);
    return true;
}

bool readUsers(const std::string& text, UserList& users, std::string& why)
{
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::string problem;
        if (!readUserLine(line, users, problem)) {
            why = "line " + std::to_string(number) + " " + problem;
            return false;
        }
    }
    if (users.empty()) {
        why = "names no user";
        return false;
    }
    return true;
}

} // namespace

bool readUsersFile(const std::string& path, UserList& out, std::string& why)
{
    // Non-blocking, so a FIFO in its place cannot hold the start; fstat then refuses it.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {
    };
    if (file.get() < 0 || fstat(file.get(), &info) != 0) {
        why = "--users " + path + ": cannot be opened (" + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = "--users " + path + ": is not a regular file";
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        why = "--users " + path + ": its group or others may read or change it (mode " + mode +
              "); it holds passwords: chmod 600 " + path;
        return false;
    }
    std::string text;
    if (info.st_size > kMaxUsersBytes || !readAll(file.get(), text)) {
        why =
            "--users " + path + ": is larger than " + std::to_string(kMaxUsersBytes) + " bytes or unreadable";
        return false;
    }
    UserList users;
    if (!readUsers(text, users, why)) {
        why = "--users " + path + ": " + why;
        return false;
    }
    out = users;
    return true;
}

std::string randomPassword()
{
    std::random_device random;
    std::string password;
    while (password.size() < kPasswordLength) {
        // Bytes beyond the last whole round of the alphabet are dropped, so each letter is as likely.
        const unsigned byte = random() & 0xffu;
        if (byte < 256u - 256u % kAlphabetSize) {
            password += kPasswordAlphabet[byte % kAlphabetSize];
        }
    }
    return password;
}

} // namespace ctl
