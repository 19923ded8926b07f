// SHA-1 and Base64, the two primitives of the WS-UsernameToken password digest (nettle underneath).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sensoronvif
{

// SHA-1 of bytes; used only for the token digest, whose profile fixes it.
std::array<std::uint8_t, 20> sha1(const std::string& bytes);

std::string base64Encode(const std::string& bytes);
// False for text that is not canonical Base64 (padding, alphabet, length).
bool base64Decode(const std::string& text, std::string& bytes);

} // namespace sensoronvif
