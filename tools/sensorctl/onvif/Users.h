// Who may use sensorctl onvif: the users file, or one user with a password made for this run.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ctl
{

using UserList = std::vector<std::pair<std::string, std::string>>; // name, password

// Reads a users file: one "name:password" a line (the password may hold ':'); blank lines and lines
// starting with '#' are skipped. False with why, naming the line but never a password, when the
// path is not a regular file, its group or others may read or change it, it is larger than a users
// file can be, or a line has no name, no password, a blank or control character in the name, or a
// name given before; also when it names nobody.
bool readUsersFile(const std::string& path, UserList& out, std::string& why);

// A password for this run: 16 letters and digits from the system's random source.
std::string randomPassword();

} // namespace ctl
