// WS-UsernameToken with PasswordDigest: the users, the Created window and the cache that refuses a replayed
// nonce.
#pragma once

#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

namespace sensoronvif
{

// A UTC xs:dateTime ("2026-12-31T20:33:08.042Z", "...+00:00", no zone read as UTC) as seconds;
// false for any other text.
bool parseDateTime(const std::string& text, std::time_t& out);

class Authenticator
{
  public:
    // refuseReplays false: a token seen before is accepted again (for clients that resend one).
    Authenticator(std::vector<std::pair<std::string, std::string>> users, int windowSeconds,
                  bool refuseReplays);

    // True when the envelope's header carries a UsernameToken of a known user whose digest matches,
    // whose Created lies within the window of now and whose nonce was not seen within the window.
    // False with the reason otherwise; a refused token leaves the nonce cache as it was.
    bool check(const TiXmlElement* header, std::time_t now, std::string& why);

  private:
    // Remembers the token (nonce and Created) until its Created leaves the window; false when it
    // was seen before or the cache is full, with the reason.
    bool remember(const std::string& token, std::time_t created, std::time_t now, std::string& why);

    std::vector<std::pair<std::string, std::string>> m_users;
    int m_nWindow;
    std::mutex m_mutex; // guards the cache below
    bool m_bRefuseReplays;
    std::multimap<std::time_t, std::string> m_expiry; // expiry time -> token
    std::set<std::string> m_seen;
};

} // namespace sensoronvif
