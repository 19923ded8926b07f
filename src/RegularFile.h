// Private: files opened without blocking and only when they are regular files, and saves that
// replace a file whole through a temporary file beside it.
#pragma once

#include "ISensorTypes.h"

#include <mutex>
#include <string>
#include <vector>

namespace regularfile
{

// Whether an open may go through a symbolic link at the last component of the path.
enum class Links { Follow, Refuse };

// An open descriptor of a regular file. A FIFO, device, socket or directory in place of the file is
// refused before anything is read or written, and the open itself never waits for a peer (the
// descriptor is opened non-blocking, checked with fstat, then made blocking again), so there is no
// window between the check and the open.
class File
{
  public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing regular file for reading. false when it is missing, not a regular file,
    // a link while links are refused, or the system refuses.
    bool openRead(const std::string& hostPath, Links links = Links::Follow);
    bool isOpen() const { return m_nFd >= 0; }
    // Length in bytes, -1 when not open.
    INT64 length() const;
    // Reads until len bytes or the end; the count, or -1 on an error before any byte.
    int read(void* data, u32 len);
    // Writes all len bytes; the count written, or -1 when nothing could be written.
    int write(const void* data, u32 len);
    // Pushes written bytes to storage.
    bool sync();
    void close();

  private:
    friend class Save;
    int m_nFd = -1;
};

// Whether the path names a regular file (links followed), checked without blocking; for paths that
// another component opens by name.
bool isRegular(const std::string& hostPath);
// Whether nothing is at the path, or a regular file: where a writer may create the file.
bool isAbsentOrRegular(const std::string& hostPath);

// The first lines of a regular file, read with one bounded read of at most maxBytes from its start,
// without their "\n" or "\r\n"; at most maxLines lines, and a line cut by the bound counts as
// ended. false (lines empty) when the file cannot be opened as a regular file.
bool readFirstLines(const std::string& hostPath, size_t maxLines, size_t maxBytes,
                    std::vector<std::string>& lines);

// A save that never leaves a half-written file under the real name, never follows a link and
// replaces only a regular file that is its own (see Step::Target): the bytes go to "<name>.tmp" in the same
// folder (created afresh, never through a link), are pushed to storage, and the temporary file is
// renamed over the old one, after which the folder is synced. Saves in this process take turns, so
// one never renames another's half-written temporary file. Until commit succeeds the old file is
// untouched; the temporary file is removed when the save is given up.
class Save
{
  public:
    // Durable: the bytes and the rename reach storage before commit returns. Volatile: for files in
    // RAM (/tmp on a camera), which no power cut leaves behind; the exclusive no-follow temporary
    // file and the rename still keep a reader from ever seeing a half-written file.
    enum class Durability { Durable, Volatile };
    explicit Save(const std::string& hostPath, Durability durability = Durability::Durable);
    ~Save();
    Save(const Save&) = delete;
    Save& operator=(const Save&) = delete;

    // Creates the temporary file; false when it cannot.
    bool open();
    int write(const void* data, u32 len) { return m_objFile.write(data, len); }

    // The steps of commit, for the caller's report of the one that failed. Target: the path holds
    // something the save must not replace (a link, a FIFO, a folder, another user's file in a folder
    // others may write to).
    enum class Step { None, Sync, Target, Rename, FolderSync };
    // Flush, rename and folder sync. true once the new content is in place (a failed folder sync
    // is then only in failedStep); otherwise the old file stays and failedStep names the step.
    bool commit();
    Step failedStep() const { return m_eFailed; }
    int failedErrno() const { return m_nErrno; }
    const std::string& target() const { return m_strTarget; }
    const std::string& temp() const { return m_strTemp; }

  private:
    std::unique_lock<std::mutex> m_objTurn; // first member: held until the last step
    File m_objFile;
    std::string m_strTarget;
    std::string m_strTemp;
    Durability m_eDurability;
    bool m_bCreated = false;
    bool m_bCommitted = false;
    Step m_eFailed = Step::None;
    int m_nErrno = 0;
};

// Removes whatever is at hostPath (not a folder) and syncs its folder, so that the removal outlasts a
// power cut as a save's rename does. true when something was removed.
bool removeDurably(const std::string& hostPath);

// Suffix of the temporary file of a save.
extern const char kTempSuffix[];

// Removes the temporary file a killed save left beside hostPath, in turn with the saves of this
// process so that a save in progress keeps its own. true when there was one.
bool removeLeftover(const std::string& hostPath);

} // namespace regularfile
