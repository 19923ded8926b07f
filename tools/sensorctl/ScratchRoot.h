// A scratch copy of a device root, so that checks and inspection can start the controllers
// without changing a byte under the user's root.
#pragma once

#include <string>

namespace ctl
{

// A private folder under the temporary directory, removed when the object goes.
class ScratchRoot
{
  public:
    ScratchRoot() = default;
    ~ScratchRoot();
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    // Makes the folder and, when from is not empty, copies the device root from into it. Only
    // folders and regular files are copied, each opened without following a link and without
    // blocking; links, FIFOs, sockets, devices and unreadable files are left out, so nothing in
    // the copy reaches outside it. False with a reason when the copy cannot be made.
    bool make(const std::string& from, std::string& why);
    const std::string& path() const { return m_strPath; }

  private:
    std::string m_strPath;
};

} // namespace ctl
