// Host log writer: appends tagged entries to a rotated log file.
#pragma once

#include <string>

class QeLogger
{
  public:
    QeLogger();
    ~QeLogger();
    bool init(const std::string& path, long maxBytes, int backups);
    bool writeLog(const std::string& tag, const std::string& text);
};
