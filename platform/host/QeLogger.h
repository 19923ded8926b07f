// Host log writer: appends "tag text" lines and rotates the file at a size limit.
#pragma once

#include <string>

class QeLogger
{
  public:
    QeLogger() = default;
    // maxBytes: size the file may reach; backups: rotated copies kept as path.1 .. path.<backups>.
    bool init(const std::string& path, long maxBytes, int backups);
    // Appends one line: the tag, a blank, then the text (a trailing line end of the text is dropped).
    bool writeLog(const std::string& tag, const std::string& text);

  private:
    void rotate();

    std::string m_strPath;
    long m_nMaxBytes = 0;
    int m_nBackups = 0;
};
