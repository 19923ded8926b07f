// WS-UsernameToken with PasswordDigest: the users, the Created window and the cache that refuses a replayed
// nonce.
#pragma once

#include <ctime>
#include <deque>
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
    Authenticator(std::vector<std::pair<std::string, std::string>> users, int windowSeconds);

    // True when the envelope's header carries a UsernameToken of a known user whose digest matches,
    // whose Created lies within the window of now and whose nonce was not seen within the window.
    // False with the reason otherwise; a refused token leaves the nonce cache as it was.
    bool check(const TiXmlElement* header, std::time_t now, std::string& why);

  private:
    // Remembers the nonce until it could no longer pass the window; false when already seen.
    bool remember(const std::string& nonce, std::time_t created, std::time_t now);

    std::vector<std::pair<std::string, std::string>> m_users;
    int m_nWindow;
    std::mutex m_mutex;                                       // guards the cache below
    std::deque<std::pair<std::time_t, std::string>> m_expiry; // in order of insertion
    std::set<std::string> m_seen;
};

} // namespace sensoronvif
