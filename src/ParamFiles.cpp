// Whole-file reads and crash-safe whole-file saves of any file, and the files of 8-byte parameter records.
#include "SensorFile.h"

#include "DevicePath.h"
#include "ParamFiles.h"
#include "RegularFile.h"
#include "SensorReport.h"

#include <limits>
#include <string>

namespace
{
constexpr char kReportUnit[] = "SensorFile";

constexpr u32 kMaxRecords = std::numeric_limits<u32>::max() / sizeof(KeyVal);

using regularfile::File;

// A crash-safe save (see regularfile::Save) of a device path; each failed step is reported where
// it happens.
class SafeSave
{
  public:
    // Failures of the later steps are reported as the saving function, origin.
    SafeSave(const char* devicePath, const report::Origin& origin,
             regularfile::Save::Durability durability = regularfile::Save::Durability::Durable)
        : m_objOrigin(origin), m_objSave(devpath::map(devicePath), durability)
    {
    }

    bool open() { return m_objSave.open(); }
    int write(const void* data, u32 len) { return m_objSave.write(data, len); }

    bool commit()
    {
        using Step = regularfile::Save::Step;
        const bool committed = m_objSave.commit();
        const Step failed = m_objSave.failedStep();
        SNS_ASSERT_AT(kReportUnit, m_objOrigin, failed != Step::Sync, "file.sync()", "file_name(%s)\n",
                      m_objSave.temp().c_str());
        SNS_ASSERT_AT(kReportUnit, m_objOrigin, failed != Step::Target, "0 == rename(temp_name, file_name)",
                      "file_name(%s) is not a regular file of its own, not replaced\n",
                      m_objSave.target().c_str());
        SNS_ASSERT_AT(kReportUnit, m_objOrigin, failed != Step::Rename, "0 == rename(temp_name, file_name)",
                      "file_name(%s) errno(%d)\n", m_objSave.target().c_str(), m_objSave.failedErrno());
        // The new content is in place; only its durability across a power cut is in doubt.
        SNS_ASSERT_AT(kReportUnit, m_objOrigin, failed != Step::FolderSync, "fsync(folder)",
                      "file_name(%s)\n", m_objSave.target().c_str());
        return committed;
    }

  private:
    const report::Origin m_objOrigin;
    regularfile::Save m_objSave;
};

// Byte counts beyond what one read or write call takes cannot be read or written whole.
bool fitsOneCall(INT64 len)
{
    return len >= 0 && len <= static_cast<INT64>(std::numeric_limits<u32>::max());
}

} // namespace

// Length of the file in bytes; -1 (reported) when it cannot be opened.
INT64 getFileLen(const char* file_name)
{
    File file;
    const bool opened = file_name != nullptr && file.openRead(devpath::map(file_name));
    SNS_ASSERT(opened, "file.open(file_name)", "file_name(%s)", file_name != nullptr ? file_name : "(null)");
    return file.length();
}

// Reads file_len bytes of the file into data. Returns the count read when it is file_len, else -1
// (bytes read stay in data). Reports nothing; callers do.
int loadFromFile(const char* file_name, char* data, INT64 file_len)
{
    SNS_DBG_C(report::kColourWhite, "open file:%s\n", file_name != nullptr ? file_name : "(null)");
    File file;
    if (file_name == nullptr || !file.openRead(devpath::map(file_name))) {
        return -1;
    }
    if (!fitsOneCall(file_len) || (data == nullptr && file_len > 0)) {
        return -1;
    }
    const int nSize = file.read(data, static_cast<u32>(file_len));
    return static_cast<INT64>(nSize) == file_len ? nSize : -1;
}

// Saves file_len bytes as the whole new content of the file, crash-safe (see SafeSave). Returns
// the byte count the write reported; -1 when the new content could not be put in place, in which
// case the old file is left as it was.
int saveToFile(const char* file_name, const char* data, INT64 file_len)
{
    return saveToFile(file_name, data, file_len, regularfile::Save::Durability::Durable);
}

int saveToFile(const char* file_name, const char* data, INT64 file_len,
               regularfile::Save::Durability durability)
{
    if (file_name == nullptr) {
        SNS_WARN("saveToFile without a file name\n");
        return -1;
    }
    SafeSave file(file_name, SNS_HERE, durability);
    SNS_ASSERT(file.open(), "file.open(file_name, QeFile::modeWrite | QeFile::modeTruncate)",
               "file_name(%s)\n", file_name);
    const int nSize = fitsOneCall(file_len) ? file.write(data, static_cast<u32>(file_len)) : -1;
    if (!SNS_ASSERT(file_len == nSize, "file_len == (nSize=file.write(data, file_len))", "file_len(%d)\n",
                    static_cast<int>(file_len))) {
        return nSize;
    }
    return file.commit() ? nSize : -1;
}

// Reads p_nKeyValNum records into p_pKeyVal. Only whole records are read: after a short file the
// records it holds are in the array and the rest keep their contents. *p_pnRead, when given, gets
// the number of records read. Failures are reported; returns SNS_SUCCESS.
int keyValFromFile(const char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum, u32* p_pnRead)
{
    if (p_pnRead != nullptr) {
        *p_pnRead = 0;
    }
    if (file_name == nullptr || (p_pKeyVal == nullptr && p_nKeyValNum > 0) || p_nKeyValNum > kMaxRecords) {
        SNS_WARN("keyValFromFile: bad arguments, p_nKeyValNum(%u)\n", p_nKeyValNum);
        return SNS_SUCCESS;
    }
    File file;
    SNS_ASSERT(file.openRead(devpath::map(file_name)), "file.open(file_name)", "file_name(%s)\n", file_name);
    u32 nWant = static_cast<u32>(sizeof(KeyVal)) * p_nKeyValNum;
    const INT64 nLength = file.length();
    if (nLength >= 0 && nLength < static_cast<INT64>(nWant)) {
        nWant = static_cast<u32>(nLength) / sizeof(KeyVal) * sizeof(KeyVal); // no half record
    }
    const int nSize = file.read(p_pKeyVal, nWant);
    SNS_ASSERT(nSize >= 0 && static_cast<u32>(nSize) == sizeof(KeyVal) * p_nKeyValNum,
               "nSize == sizeof(KeyVal)*p_nKeyValNum",
               "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", file_name, nSize,
               static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValNum));
    if (p_pnRead != nullptr && nSize > 0) {
        *p_pnRead = static_cast<u32>(nSize) / sizeof(KeyVal);
    }
    return SNS_SUCCESS;
}

// Saves p_nKeyValSum records as the whole file, crash-safe; a failed step leaves the old file and
// is reported. Returns SNS_SUCCESS, or -1 when the file was not saved.
int keyValToFile(const char* file_name, const KeyVal* p_pKeyVal, u32 p_nKeyValSum)
{
    if (file_name == nullptr || (p_pKeyVal == nullptr && p_nKeyValSum > 0) || p_nKeyValSum > kMaxRecords) {
        SNS_WARN("keyValToFile: bad arguments, p_nKeyValSum(%u)\n", p_nKeyValSum);
        return -1;
    }
    SafeSave file(file_name, SNS_HERE);
    SNS_ASSERT(file.open(), "file.open(file_name, QeFile::modeWrite | QeFile::modeTruncate)",
               "file_name(%s)\n", file_name);
    const int nSize = file.write(p_pKeyVal, static_cast<u32>(sizeof(KeyVal)) * p_nKeyValSum);
    if (SNS_ASSERT(nSize >= 0 && static_cast<u32>(nSize) == sizeof(KeyVal) * p_nKeyValSum,
                   "nSize == sizeof(KeyVal)*p_nKeyValSum",
                   "nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", nSize,
                   static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValSum))) {
        // A save that did not reach storage must not look like one that did: flush passes this up.
        return file.commit() ? SNS_SUCCESS : -1;
    }
    return -1;
}

int saveToFile(char* file_name, char* data, INT64 file_len)
{
    return saveToFile(static_cast<const char*>(file_name), static_cast<const char*>(data), file_len);
}

int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum)
{
    return keyValFromFile(static_cast<const char*>(file_name), p_pKeyVal, p_nKeyValNum, nullptr);
}

int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum)
{
    return keyValToFile(static_cast<const char*>(file_name), static_cast<const KeyVal*>(p_pKeyVal),
                        p_nKeyValSum);
}
