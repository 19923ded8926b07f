// WS-UsernameToken with PasswordDigest: the users, the Created window and the cache that refuses a replayed
// nonce.
#include "Auth.h"

#include "Digest.h"
#include "Namespaces.h"
#include "Xml.h"

#include <cstdio>
#include <cstdlib>

namespace sensoronvif
{

namespace
{

// Tokens remembered at most: only tokens that passed the digest check are cached, each until its
// Created leaves the window. A full cache refuses new tokens rather than forget one that could
// still be replayed (65536 in a 300 s window is over 200 requests a second).
constexpr size_t kMaxTokens = 65536;
// The profile's nonces are 16 bytes; a longer one is refused before it is hashed or cached.
constexpr size_t kMaxNonceBytes = 64;

bool digits(const std::string& text, size_t at, size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool constantTimeEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

bool parseDateTime(const std::string& text, std::time_t& out)
{
    int year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) ||
        text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        size_t digitsEnd = at + 1;
        while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9')
            ++digitsEnd;
        if (digitsEnd == at + 1)
            return false;
        at = digitsEnd;
    }
    long long offset = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int oh, om;
        if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, om) || oh > 14 || om > 59)
            return false;
        offset = (oh * 3600LL + om * 60LL) * (text[at] == '+' ? 1 : -1);
        at += 6;
    }
    if (at != text.size())
        return false;
    long long seconds =
        daysFromCivil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second - offset;
    out = static_cast<std::time_t>(seconds);
    return true;
}

Authenticator::Authenticator(std::vector<std::pair<std::string, std::string>> users, int windowSeconds,
                             bool refuseReplays)
    : m_users(std::move(users)), m_nWindow(windowSeconds), m_bRefuseReplays(refuseReplays)
{
}

bool Authenticator::check(const TiXmlElement* header, std::time_t now, std::string& why)
{
    const TiXmlElement* security =
        header != nullptr ? xml::child(*header, ns::kSecurity, "Security") : nullptr;
    const TiXmlElement* token =
        security != nullptr ? xml::child(*security, ns::kSecurity, "UsernameToken") : nullptr;
    if (token == nullptr) {
        why = "no WS-Security UsernameToken";
        return false;
    }
    const TiXmlElement* user = xml::child(*token, ns::kSecurity, "Username");
    const TiXmlElement* password = xml::child(*token, ns::kSecurity, "Password");
    const TiXmlElement* nonce = xml::child(*token, ns::kSecurity, "Nonce");
    const TiXmlElement* created = xml::child(*token, ns::kUtility, "Created");
    const char* type = password != nullptr ? xml::attribute(*password, "Type") : nullptr;
    if (user == nullptr || password == nullptr || nonce == nullptr || created == nullptr || type == nullptr ||
        std::string(type) != ns::kPasswordDigest) {
        why = "the UsernameToken needs Username, a PasswordDigest Password, Nonce and Created";
        return false;
    }
    std::string nonceBytes;
    std::string nonceText = xml::text(*nonce);
    if (nonceText.size() > 4 * kMaxNonceBytes / 3 + 4 || !base64Decode(nonceText, nonceBytes) ||
        nonceBytes.empty()) {
        why = "the Nonce is not Base64 of at most " + std::to_string(kMaxNonceBytes) + " bytes";
        return false;
    }
    std::string createdText = xml::text(*created);
    std::time_t createdAt = 0;
    if (!parseDateTime(createdText, createdAt)) {
        why = "Created is not a dateTime";
        return false;
    }
    if (createdAt < now - m_nWindow || createdAt > now + m_nWindow) {
        why = "Created lies outside " + std::to_string(m_nWindow) + " s of the device's time";
        return false;
    }
    std::string name = xml::text(*user);
    const std::string* secret = nullptr;
    for (const auto& entry : m_users) {
        if (entry.first == name)
            secret = &entry.second;
    }
    // An unknown user is hashed against an empty password, so the answer takes as long as a wrong one.
    std::array<std::uint8_t, 20> hash = sha1(nonceBytes + createdText + (secret != nullptr ? *secret : ""));
    std::string expected = base64Encode(std::string(hash.begin(), hash.end()));
    if (!constantTimeEqual(expected, xml::text(*password)) || secret == nullptr) {
        why = "wrong user name or password";
        return false;
    }
    if (!m_bRefuseReplays)
        return true;
    // Nonce and Created together: the digest binds both to the password, so a captured token
    // cannot be replayed with another Created, and a client that reuses a nonce with a new
    // Created is not taken for a replay.
    return remember(nonceBytes + "\n" + createdText, createdAt, now, why);
}

bool Authenticator::remember(const std::string& token, std::time_t created, std::time_t now, std::string& why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_expiry.begin(); it != m_expiry.end() && it->first < now;) {
        m_seen.erase(it->second);
        it = m_expiry.erase(it);
    }
    if (m_seen.size() >= kMaxTokens) {
        why = "too many tokens within the window";
        return false;
    }
    if (!m_seen.insert(token).second) {
        why = "the token was used before";
        return false;
    }
    m_expiry.emplace(created + m_nWindow, token);
    return true;
}

} // namespace sensoronvif
