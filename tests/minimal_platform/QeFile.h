// Host file class: whole reads and writes with byte counts, and line reading.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "QeTypes.h"

class QeFile
{
  public:
    enum Mode {
        modeRead = 1,
        modeWrite = 2,
        modeTruncate = 64,
    };
    QeFile();
    ~QeFile();
    QeFile(const QeFile&) = delete;
    QeFile& operator=(const QeFile&) = delete;
    bool open(const std::string& path, int mode);
    int read(void* data, u32 len);
    int write(const void* data, u32 len);
    INT64 getLength();
    bool ReadLines(std::vector<std::string>& lines);
    static std::string ReadOneLine(FILE* handle);
    FILE* getFileHandle() const;
    void close();
};
