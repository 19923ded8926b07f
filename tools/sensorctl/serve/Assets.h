// The settings page's files, built into the binary from serve/page.
#pragma once

#include <string>

namespace ctl
{

// The embedded file of that base name ("index.html", "app.js", ...); false when there is none.
bool serveAsset(const std::string& name, std::string& content);

} // namespace ctl
