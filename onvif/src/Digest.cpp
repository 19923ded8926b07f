// SHA-1 and Base64, the two primitives of the WS-UsernameToken password digest, from Debian's nettle.
#include "Digest.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <vector>

namespace sensoronvif
{

std::array<std::uint8_t, 20> sha1(const std::string& bytes)
{
    static_assert(SHA1_DIGEST_SIZE == 20, "a SHA-1 digest is 20 bytes");
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::array<std::uint8_t, 20> out{};
    sha1_digest(&ctx, out.size(), out.data());
    return out;
}

std::string base64Encode(const std::string& bytes)
{
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(&out[0], bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return out;
}

// nettle's decoder also takes white space and unpadded text; a token's Base64 is canonical, so the
// length and the alphabet are checked first.
bool base64Decode(const std::string& text, std::string& bytes)
{
    if (text.size() % 4 != 0 ||
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
            std::string::npos)
        return false;
    std::vector<std::uint8_t> out(BASE64_DECODE_LENGTH(text.size()) + 1);
    size_t length = out.size();
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    if (base64_decode_update(&ctx, &length, out.data(), text.size(), text.data()) != 1 ||
        base64_decode_final(&ctx) != 1)
        return false;
    bytes.assign(out.begin(), out.begin() + static_cast<long>(length));
    return true;
}

} // namespace sensoronvif
