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
        modeAppend = 4,
        modeTruncate = 64,
    };

    QeFile();
    ~QeFile();
    QeFile(const QeFile&) = delete;
    QeFile& operator=(const QeFile&) = delete;

    // mode 1 reads an existing file; 66 (modeWrite | modeTruncate) creates or empties it for writing.
    // modeWrite alone writes from the start without emptying (creating a missing file); modeAppend
    // adds at the end. An open file is closed first.
    bool open(const std::string& path, int mode);
    bool isOpen() const;
    // Byte counts; -1 on a file that is not open or an I/O failure.
    int read(void* data, u32 len);
    int write(const void* data, u32 len);
    // Length in bytes, -1 when the file is not open.
    INT64 getLength();
    // Every remaining line without its line end; empty when the file is not open.
    bool ReadLines(std::vector<std::string>& lines);
    // The next line without its line end; empty text at the end or on a closed file.
    static std::string ReadOneLine(FILE* handle);
    FILE* getFileHandle() const;
    void close();

  private:
    FILE* m_pFile;
    bool m_bWritable = false;
};
