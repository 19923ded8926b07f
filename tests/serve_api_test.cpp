// sensorctl serve over HTTP: each read, each change and its effect on the ISP log, the record and
// the files, and each kind of bad request answered 400/403/404 with nothing changed.
#include "KeyCodes.h"
#include "sensorctl_harness.h"
#include "server_process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace
{

using sensorctl_test::kErrorLog;
using sensorctl_test::kScheme0;
using sensorctl_test::readFile;
using sensorctl_test::sensorctlPath;
using sensorctl_test::threadsTakingSignals;

// The value a scheme file holds for key, or -1000000 when it holds no such pair.
long long fileValue(const std::string& file, uint32_t key)
{
    // The fallback lies far outside the values these tests use, so a missing key fails an equality
    // check instead of passing for a real 0.
    int32_t value = 0;
    return sensorctl_test::fileValue(file, key, value) ? value : -1000000;
}

// The arguments of a serve process on its own device root and a free port; extra: arguments of
// serve after --port 0, such as --bind 127.0.0.2.
std::vector<std::string> serveArgs(const std::string& root, const std::vector<std::string>& extra)
{
    std::vector<std::string> words = {"--root", root, "--speed", "0.01", "serve", "--port", "0"};
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}

// One sensorctl serve process; stopped with SIGTERM.
class ServeProcess : public sensorctl_test::ServerProcess
{
  public:
    explicit ServeProcess(const std::string& root, const std::vector<std::string>& extra = {})
        : ServerProcess(serveArgs(root, extra), root + ".err")
    {
    }
};

// Status 0 with a null body means that no HTTP answer came. A body that is not JSON becomes a
// discarded value, for which is_object() is false.
struct Reply {
    int status;
    json body;
};

// Connects to address:port over TCP; -1 when it cannot.
int connectTo(const std::string& address, int port)
{
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
        size = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &in4->sin_addr);
        size = sizeof *in4;
    }
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends a raw request (headers written out, so a test can send two Host headers or none) and
// returns the status of the answer, 0 when none came within the time.
int rawStatus(const std::string& address, int port, const std::string& request)
{
    const int fd = connectTo(address, port);
    if (fd < 0) {
        return 0;
    }
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[1024];
        ssize_t got = 0;
        while (answer.find("\r\n") == std::string::npos && (got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// Everything a request could change, as seen from outside: the files of the root, the ISP SETs,
// the state and the values the page shows.
struct Snapshot {
    // Path to full content, so an added, removed or rewritten file makes two snapshots differ.
    std::map<std::string, std::string> files;
    std::size_t sets = 0;
    json state;
    // One [id, value, items] entry per control, in page order; other members of a control are not
    // compared.
    json style;
};

// Gives each test its own root, server, client and page token. The tests act only through HTTP and
// then compare three views: the logged ISP calls, the values on the page and the files on disk.
class ServeApiTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* base = std::getenv("SENSOR_ROOT");
        ASSERT_TRUE(base != nullptr && *base != '\0') << "run through ctest, which sets SENSOR_ROOT";
        ASSERT_TRUE(fs::exists(sensorctlPath())) << sensorctlPath() << " is not built";
        // The test's name in the path keeps tests that run at the same time out of each other's
        // files.
        m_root =
            std::string(base) + "/serve-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        fs::remove_all(m_root, ec);
        // An empty folder becomes a copy of the sample device.
        fs::create_directories(m_root, ec);
        m_serve = std::make_unique<ServeProcess>(m_root);
        // A fatal failure here skips the test body, and the server's own error text explains why
        // it did not start.
        ASSERT_GT(m_serve->port(), 0) << "serve printed no address; its errors:\n"
                                      << readFile(m_root + ".err");
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_serve->port());
        m_client->set_read_timeout(60);
        const auto page = m_client->Get("/");
        ASSERT_TRUE(page && page->status == 200);
        const std::string marker = "name=\"sensorctl-token\" content=\"";
        const std::size_t at = page->body.find(marker);
        ASSERT_NE(at, std::string::npos);
        // The token is the 32 characters after the marker. Posts must carry it: the bad-request
        // test expects 403 without it.
        m_token = page->body.substr(at + marker.size(), 32);
    }

    void TearDown() override
    {
        // TearDown() also runs when SetUp() stopped early, so there may be no server yet. The
        // client goes first, so that it holds no connection while the server shuts down.
        if (m_serve) {
            m_client.reset();
            // Checking for exit code 0 makes a crash or a forced kill fail the test even when its
            // body passed.
            EXPECT_EQ(m_serve->stop(), 0) << "serve did not stop cleanly; its errors:\n"
                                          << readFile(m_root + ".err");
        }
    }

    // Any HTTP status is handed back for the caller to judge; only a missing answer is a failure
    // here. Parsing runs with exceptions off, so a body that is not JSON does not abort the test.
    Reply get(const std::string& path)
    {
        const auto res = m_client->Get(path);
        if (!res) {
            ADD_FAILURE() << "GET " << path << ": no answer";
            return {0, json()};
        }
        return {res->status, json::parse(res->body, nullptr, false)};
    }

    // Takes the body as raw text so that tests can send malformed JSON. An empty token leaves the
    // header out altogether, which is a different case from a wrong token.
    Reply post(const std::string& path, const std::string& body, const std::string& token)
    {
        httplib::Headers headers;
        if (!token.empty()) {
            headers.emplace("X-Sensorctl-Token", token);
        }
        const auto res = m_client->Post(path, headers, body, "application/json");
        if (!res) {
            ADD_FAILURE() << "POST " << path << ": no answer";
            return {0, json()};
        }
        return {res->status, json::parse(res->body, nullptr, false)};
    }

    // The usual form: well-formed JSON with the token read from this server's page.
    Reply post(const std::string& path, const json& body) { return post(path, body.dump(), m_token); }

    // The SET calls logged since call number `since`, oldest first, as (channel, cmd, value).
    std::vector<std::tuple<int, int, int>> setsSince(std::size_t since)
    {
        const Reply traffic = get("/api/traffic?since=" + std::to_string(since));
        std::vector<std::tuple<int, int, int>> sets;
        // The route lists the newest call first, so walking it backwards gives the order in which
        // the calls were made. Calls other than SET are skipped.
        for (auto it = traffic.body["isp"].rbegin(); it != traffic.body["isp"].rend(); ++it) {
            if ((*it)["option"] == "SET") {
                sets.emplace_back((*it)["channel"], (*it)["cmd"], (*it)["value"]);
            }
        }
        return sets;
    }

    // Taken as a mark before a change; setsSince(mark) then shows only what that change sent.
    std::size_t callCount() { return get("/api/traffic?limit=0").body["total"]; }

    // The control of that id in GET /api/style.
    json control(int id)
    {
        // Held in a named variable because a range-for over a member of the temporary reply would
        // read freed memory. Each call asks the server again, so the result shows the present
        // state.
        const json style = get("/api/style").body;
        for (const json& tab : style["tabs"]) {
            for (const json& c : tab["controls"]) {
                if (c["id"] == id) {
                    return c;
                }
            }
        }
        // Null when no tab holds the id, which a test can compare with json().
        return json();
    }

    Snapshot snapshot()
    {
        Snapshot snap;
        for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
            const std::string path = entry.path().string();
            // The error log is left out, so a report written there between two snapshots does not
            // count as a change.
            if (entry.is_regular_file() && path.find(kErrorLog) == std::string::npos) {
                snap.files[path] = readFile(path);
            }
        }
        snap.sets = setsSince(0).size();
        snap.state = get("/api/state").body;
        // The traffic figures and the clock's time are dropped, since logged calls or passing time
        // alone would otherwise make two snapshots differ.
        snap.state.erase("traffic");
        snap.state["clock"].erase("time");
        const json style = get("/api/style").body;
        for (const json& tab : style["tabs"]) {
            for (const json& c : tab["controls"]) {
                snap.style.push_back({c["id"], c["value"], c["items"]});
            }
        }
        return snap;
    }

    // The path is appended without a separator, so it has to start with a slash.
    std::string device(const std::string& path) const { return readFile(m_root + path); }

    std::string m_root;
    std::unique_ptr<ServeProcess> m_serve;
    std::unique_ptr<httplib::Client> m_client;
    std::string m_token;
};

TEST_F(ServeApiTest, ReadsAnswerWithTheLibrarysViewAndChangeNothing)
{
    const Snapshot before = snapshot();
    struct Case {
        const char* path;
        const char* member; // a member every answer carries
    };
    const Case cases[] = {
        {"/api", "routes"},
        {"/api/state", "scheme"},
        {"/api/style", "tabs"},
        {"/api/ranges", "commands"},
        {"/api/traffic", "isp"},
        {"/api/files", "files"},
        {"/api/dump?scheme=0", "pairs"},
        {"/api/diversity", "tabs"},
        {"/api/state?channel=1", "channels"},
    };
    for (const Case& c : cases) {
        const Reply reply = get(c.path);
        EXPECT_EQ(reply.status, 200) << c.path;
        EXPECT_TRUE(reply.body.is_object() && reply.body.contains(c.member))
            << c.path << ": " << reply.body.dump();
    }
    const Snapshot after = snapshot();
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.sets, before.sets);

    // The sample ipc device: its style's tabs, plus the tab its module's rule inserts.
    std::vector<std::string> keys;
    const json style = get("/api/style").body;
    for (const json& tab : style["tabs"]) {
        keys.push_back(tab["key"]);
    }
    const std::vector<std::string> expected = {"scheme",    "picture", "exposure", "white_balance",
                                               "day_night", "light",   "noise",    "wdr",
                                               "backlight", "enhance", "lens",     "stabiliser"};
    EXPECT_EQ(keys, expected);
    const json brightness = control(KEY_BRIGHTNESS);
    EXPECT_EQ(brightness["kind"], "slider");
    EXPECT_EQ(brightness["min"], 0);
    EXPECT_EQ(brightness["max"], 100);
    EXPECT_EQ(brightness["value"], 50);
    EXPECT_EQ(brightness["keyName"], "KEY_BRIGHTNESS");
    // The ISP's default of the slowest shutter replaces the style's 100.
    EXPECT_EQ(control(49)["styleValue"], 25);

    const json state = get("/api/state").body;
    EXPECT_EQ(state["scheme"], 0);
    EXPECT_EQ(state["schemeSum"], 4);
    EXPECT_EQ(state["mode"], 1);
    EXPECT_EQ(state["dayNight"], "day");
    EXPECT_EQ(state["detail"], "(sensor=VS2M27)(lensId=3)(isInfrared=1)(max_scheme=4)");

    const json files = get("/api/files").body["files"];
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0]["file"], kScheme0);
    EXPECT_EQ(files[0]["verdict"], "taken");
    EXPECT_EQ(files[0]["clean"], true);
    EXPECT_EQ(files[0]["bytes"], static_cast<long long>(device(kScheme0).size()));
}

TEST_F(ServeApiTest, ASetSendsOneCallRecordsItAndFlushSavesIt)
{
    const std::string fileBefore = device(kScheme0);
    std::size_t mark = callCount();
    Reply reply = post("/api/set", json{{"pairs", {{{"key", "brightness"}, {"value", 60}}}}});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["pairs"][0]["outcome"], "applied");
    EXPECT_EQ(reply.body["pairs"][0]["recorded"], 60);
    using Set = std::tuple<int, int, int>;
    EXPECT_EQ(setsSince(mark), (std::vector<Set>{{1, KEY_BRIGHTNESS, 60}}));
    EXPECT_EQ(control(KEY_BRIGHTNESS)["value"], 60);
    EXPECT_EQ(device(kScheme0), fileBefore) << "recorded, not saved";

    // The same value again: the record holds it, nothing is sent.
    mark = callCount();
    reply = post("/api/set", json{{"key", KEY_BRIGHTNESS}, {"value", 60}});
    EXPECT_EQ(reply.body["pairs"][0]["outcome"], "unchanged");
    EXPECT_TRUE(setsSince(mark).empty());

    // Without recording the value reaches the ISP and the record keeps 60.
    mark = callCount();
    reply = post("/api/set", json{{"key", KEY_BRIGHTNESS}, {"value", 40}, {"record", false}});
    EXPECT_EQ(reply.body["pairs"][0]["outcome"], "applied");
    EXPECT_EQ(setsSince(mark), (std::vector<Set>{{1, KEY_BRIGHTNESS, 40}}));
    EXPECT_EQ(control(KEY_BRIGHTNESS)["value"], 60);

    // With the plain light type the smart-light twin of the IR mode is dropped: neither sent nor
    // recorded, and the page says so.
    mark = callCount();
    reply = post("/api/set", json{{"key", "KEY_IR_MODE_INTELL"}, {"value", 1}});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["pairs"][0]["outcome"], "held back");
    EXPECT_EQ(reply.body["pairs"][0]["recorded"], 0);
    EXPECT_TRUE(setsSince(mark).empty());

    reply = post("/api/flush", json::object());
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["saved"], true);
    EXPECT_EQ(fileValue(device(kScheme0), KEY_BRIGHTNESS), 60);
    EXPECT_EQ(fileValue(fileBefore, KEY_BRIGHTNESS), 50);
}

TEST_F(ServeApiTest, SchemeModeReloadAndResetShowWhatTheySent)
{
    using Set = std::tuple<int, int, int>;
    ASSERT_EQ(post("/api/set", json{{"key", KEY_BRIGHTNESS}, {"value", 61}}).status, 200);
    // Scheme 1 differs from scheme 0 only in the brightness just set.
    std::size_t mark = callCount();
    Reply reply = post("/api/scheme", json{{"scheme", 1}});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["previous"], 0);
    EXPECT_EQ(reply.body["scheme"], 1);
    EXPECT_EQ(setsSince(mark), (std::vector<Set>{{1, KEY_BRIGHTNESS, 50}}));
    EXPECT_EQ(get("/api/state").body["scheme"], 1);

    reply = post("/api/mode", json{{"mode", 0}});
    EXPECT_EQ(reply.body["mode"], 0);
    EXPECT_EQ(get("/api/state").body["mode"], 0);

    // Back in scheme 0 (brightness 61 recorded, 50 in the file): a reload sends the file's value.
    ASSERT_EQ(post("/api/scheme", json{{"scheme", 0}}).status, 200);
    mark = callCount();
    reply = post("/api/reload", json::object());
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(setsSince(mark), (std::vector<Set>{{1, KEY_BRIGHTNESS, 50}}));
    EXPECT_EQ(control(KEY_BRIGHTNESS)["value"], 50);

    ASSERT_EQ(post("/api/set", json{{"key", KEY_BRIGHTNESS}, {"value", 62}}).status, 200);
    ASSERT_EQ(post("/api/flush", json::object()).status, 200);
    ASSERT_EQ(fileValue(device(kScheme0), KEY_BRIGHTNESS), 62);
    reply = post("/api/reset", json::object());
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["scheme"], 0);
    EXPECT_EQ(fileValue(device(kScheme0), KEY_BRIGHTNESS), 50);
    EXPECT_EQ(control(KEY_BRIGHTNESS)["value"], 50);

    // A time window that ends before it starts: recorded, but the library refuses to save it.
    reply = post("/api/set", json{{"pairs",
                                   {{{"key", KEY_SCHEME_START_HOUR}, {"value", 20}},
                                    {{"key", KEY_SCHEME_END_HOUR}, {"value", 10}}}}});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["pairs"][0]["outcome"], "held back");
    const std::string saved = device(kScheme0);
    reply = post("/api/flush", json::object());
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body["result"], 507);
    EXPECT_EQ(reply.body["saved"], false);
    EXPECT_EQ(device(kScheme0), saved);
}

TEST_F(ServeApiTest, TheSimulatorsRangesDayNightAndClockReachThePage)
{
    // The ISP drops WDR's middle item: the page's combo loses it and a set of it is refused.
    Reply reply = post("/api/ranges", json{{"cmd", 2368}, {"default", 2}, {"items", {0, 2}}});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    const json expectedItems = {{{"index", 0}, {"name", "Off"}}, {{"index", 2}, {"name", "Two frames"}}};
    EXPECT_EQ(reply.body["control"]["items"], expectedItems);
    EXPECT_EQ(control(2368)["items"], expectedItems);
    EXPECT_EQ(control(2368)["styleValue"], 2);
    reply = post("/api/set", json{{"key", 2368}, {"value", 1}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_NE(reply.body["error"].get<std::string>().find("allows one of 0 (Off), 2 (Two frames)"),
              std::string::npos)
        << reply.body.dump();

    reply = post("/api/daynight", json{{"state", "night"}});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["library"], 1);
    EXPECT_EQ(get("/api/state").body["dayNight"], "night");

    reply = post("/api/clock", json{{"time", "18:30"}});
    EXPECT_EQ(reply.body["time"], "18:30");
    EXPECT_EQ(get("/api/state").body["clock"], (json{{"fixed", true}, {"time", "18:30"}}));
    EXPECT_EQ(post("/api/clock", json{{"time", "off"}}).body["fixed"], false);
}

TEST_F(ServeApiTest, TheDiversityPreviewRestartsWithTheDetailAndMarksTheTabs)
{
    // Maps each tab's key to its change. Deleted tabs are listed in the answer as well, and a key
    // missing from it would read as an empty string and fail the comparison.
    auto changes = [](const json& diversity) {
        std::map<std::string, std::string> out;
        for (const json& tab : diversity["tabs"]) {
            out[tab["key"]] = tab["change"];
        }
        return out;
    };
    std::map<std::string, std::string> tabs = changes(get("/api/diversity").body);
    EXPECT_EQ(tabs["stabiliser"], "inserted");
    EXPECT_EQ(tabs["wdr"], "kept");

    // An 8 MP sensor's rule replaces the WDR tab; the fixed lens (lensId 0) loses the lens tab and
    // gets its own exposure tab.
    const std::string detail = "(sensor=VS8M05)(lensId=0)(isInfrared=1)(max_scheme=4)";
    const Reply reply = post("/api/diversity", json{{"detail", detail}});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    // The POST answers in the same shape as the GET, so one helper reads both.
    tabs = changes(reply.body);
    EXPECT_EQ(tabs["wdr"], "replaced");
    EXPECT_EQ(tabs["lens"], "deleted");
    EXPECT_EQ(tabs["exposure"], "replaced");
    EXPECT_EQ(get("/api/state").body["detail"], detail);
    EXPECT_EQ(control(1536), json()) << "the lens tab's controls are gone from the page";
    // The WDR combo of the replaced tab offers the digital mode only.
    EXPECT_EQ(control(2368)["items"].size(), 2u);
}

TEST_F(ServeApiTest, BadRequestsAreAnsweredWithAReasonAndChangeNothing)
{
    struct Case {
        const char* name;
        const char* path;
        std::string body;
        const char* token; // "good", "" or a wrong one
        int status;
        const char* error; // part of the message
    };
    const std::string detailTooLong = "{\"detail\":\"" + std::string(600, 'x') + "\"}";
    const std::string brightness = R"("key":)" + testsupport::num(KEY_BRIGHTNESS); // a member of a pair
    const Case cases[] = {
        {"unknown key", "/api/set", R"({"key":"no_such_key","value":1})", "good", 400, "unknown key"},
        {"unknown key number", "/api/set", R"({"key":99999,"value":1})", "good", 400, "unknown key"},
        {"value out of range", "/api/set", "{" + brightness + R"(,"value":500})", "good", 400,
         "allows 0 to 100"},
        {"combo item not offered", "/api/set", R"({"key":2528,"value":7})", "good", 400, "allows one of 0 ("},
        {"second pair bad", "/api/set",
         R"({"pairs":[{)" + brightness + R"(,"value":61},{)" + brightness + R"(,"value":-1}]})", "good", 400,
         "out of range"},
        {"value not a number", "/api/set", "{" + brightness + R"(,"value":"60"})", "good", 400,
         "not a 32-bit integer"},
        {"value too large", "/api/set", "{" + brightness + R"(,"value":4294967296})", "good", 400,
         "not a 32-bit integer"},
        {"pair without value", "/api/set", R"({"pairs":[{)" + brightness + "}]}", "good", 400, "each pair"},
        {"no pairs", "/api/set", R"({"pairs":[]})", "good", 400, "\"pairs\""},
        {"record not a flag", "/api/set", "{" + brightness + R"(,"value":60,"record":1})", "good", 400,
         "true or false"},
        {"scheme too high", "/api/scheme", R"({"scheme":5})", "good", 400, "0 to 4"},
        {"scheme negative", "/api/scheme", R"({"scheme":-1})", "good", 400, "0 to 4"},
        {"scheme as text", "/api/scheme", R"({"scheme":"1"})", "good", 400, "\"scheme\""},
        {"mode 2", "/api/mode", R"({"mode":2})", "good", 400, "0 to 1"},
        {"channel 3", "/api/set", R"({"channel":3,)" + brightness + R"(,"value":60})", "good", 400,
         "channels 1 to 1"},
        {"missing token", "/api/set", "{" + brightness + R"(,"value":60})", "", 403, "token"},
        {"wrong token", "/api/flush", "{}", "0123456789abcdef0123456789abcdef", 403, "token"},
        {"malformed JSON", "/api/set", "{" + brightness + R"(,"value":)", "good", 400, "not JSON"},
        {"body not an object", "/api/scheme", "[1]", "good", 400, "JSON object"},
        {"range default not an item", "/api/ranges", R"({"cmd":2368,"default":5,"items":[0,1]})", "good", 400,
         "not one of the items"},
        {"range of no dynamic command", "/api/ranges",
         R"({"cmd":)" + testsupport::num(KEY_BRIGHTNESS) + R"(,"default":1,"items":[1]})", "good", 400,
         "not a dynamic command"},
        {"range without items", "/api/ranges", R"({"cmd":2368,"default":0,"items":[]})", "good", 400,
         "\"items\""},
        {"day/night state", "/api/daynight", R"({"state":"dusk"})", "good", 400, "\"day\" or \"night\""},
        {"clock time", "/api/clock", R"({"time":"25:00"})", "good", 400, "HH:MM"},
        {"detail too long", "/api/diversity", detailTooLong, "good", 400, "characters"},
        {"detail with a line break", "/api/diversity", R"({"detail":"(sensor=VS8M05)\n"})", "good", 400,
         "printable"},
        {"no such route", "/api/nothing", "{}", "good", 404, "no such page or route"},
        {"a GET route posted to", "/api/state", "{}", "good", 405, "this route takes GET"},
        {"unknown member", "/api/scheme", R"({"scheme":1,"schema":2})", "good", 400,
         "unknown member \"schema\": /api/scheme takes channel, scheme"},
        {"member of another route", "/api/flush", R"({"detail":"x"})", "good", 400, "unknown member"},
        {"empty detail text", "/api/diversity", R"({"detail":""})", "good", 400, "the detail text is empty"},
        {"nested 5,000 deep", "/api/set", std::string(5000, '[') + std::string(5000, ']'), "good", 400,
         "nests deeper than"},
    };
    const Snapshot before = snapshot();
    for (const Case& c : cases) {
        const std::string token = std::string(c.token) == "good" ? m_token : c.token;
        const Reply reply = post(c.path, c.body, token);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.dump();
        ASSERT_TRUE(reply.body.is_object() && reply.body.contains("error"))
            << c.name << ": " << reply.body.dump();
        EXPECT_NE(reply.body["error"].get<std::string>().find(c.error), std::string::npos)
            << c.name << ": " << reply.body["error"];
    }
    const struct {
        const char* name;
        const char* path;
        int status;
    } reads[] = {
        {"dump of no scheme file", "/api/dump?scheme=4", 400},
        {"traffic since text", "/api/traffic?since=abc", 400},
        {"channel of no device", "/api/style?channel=0", 400},
        // The reply quotes the request; a byte that is not UTF-8 must not stop its JSON.
        {"channel with a bad byte", "/api/style?channel=%FF", 400},
        {"path with a bad byte", "/api/%FF", 404},
    };
    for (const auto& r : reads) {
        const Reply reply = get(r.path);
        EXPECT_EQ(reply.status, r.status) << r.name << ": " << reply.body.dump();
        EXPECT_TRUE(reply.body.is_object() && reply.body.contains("error")) << r.name;
    }
    const Snapshot after = snapshot();
    EXPECT_EQ(after.sets, before.sets) << "a refused request sent something to the ISP";
    EXPECT_EQ(after.files, before.files) << "a refused request changed a file";
    EXPECT_EQ(after.state, before.state);
    EXPECT_EQ(after.style, before.style);

    // A page of another site reaching the server under its own name gets nothing.
    httplib::Headers foreign = {{"Host", "camera.example:" + std::to_string(m_serve->port())}};
    const auto page = m_client->Get("/", foreign);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 403);
    EXPECT_EQ(page->body.find(m_token), std::string::npos);
}

// Only the main thread takes the terminal's signals (serve runs from the shell too, whose line
// editor's handler is safe only there): the workers, the stop watcher and the scheduler thread that
// a reset starts from a worker block them.
TEST_F(ServeApiTest, TheServersThreadsLeaveTheSignalsToTheMainThread)
{
    int others = 0;
    EXPECT_EQ(threadsTakingSignals(m_serve->pid(), others), "");
    EXPECT_GE(others, 3) << "the workers, the stop watcher and the scheduler thread";
    ASSERT_EQ(post("/api/reset", json::object()).status, 200);
    EXPECT_EQ(threadsTakingSignals(m_serve->pid(), others), "");
    EXPECT_GE(others, 3);
}

// Bad arguments of serve itself are refused before anything starts: nothing is made in the root.
TEST(ServeArguments, BadArgumentsExitTwoBeforeTheRootIsTouched)
{
    // A plain TEST without the fixture: serve is expected to exit by itself, so there is no port
    // to wait for and no process to stop.
    const char* base = std::getenv("SENSOR_ROOT");
    ASSERT_TRUE(base != nullptr && *base != '\0') << "run through ctest, which sets SENSOR_ROOT";
    const std::string root = std::string(base) + "/serve-arguments";
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--port abc", "--port abc: expected a port"},
        {"--port 70000", "--port 70000: expected a port"},
        {"--port", "--port needs a value"},
        {"--bind nowhere", "--bind nowhere: expected an IPv4 or IPv6 address"},
        {"--colour blue", "unknown argument --colour"},
    };
    // Every case starts from an empty root, so the check at the end speaks for that case alone.
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(root, ec);
        // The command goes through a shell, which splits "--port abc" into two arguments. The
        // error file lies beside the root, so writing it does not make the root non-empty.
        const std::string command =
            sensorctlPath() + " --root " + root + " serve " + c.args + " >/dev/null 2>" + root + ".err";
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so it is decoded first; an end by
        // a signal becomes -1 and fails the comparison with 2.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << c.args;
        EXPECT_NE(readFile(root + ".err").find(c.message), std::string::npos)
            << c.args << ": " << readFile(root + ".err");
        // A server that got as far as starting would have filled the empty folder with the sample
        // device.
        EXPECT_TRUE(fs::is_empty(root, ec)) << c.args << ": the root was touched";
    }
}

// The library's own lines stay off the terminal and reach the page's Library panel instead.
TEST_F(ServeApiTest, TheLibrarysLinesGoToThePanel)
{
    std::ofstream(m_root + "/tmp/Debug.sign") << "7\n"; // the library reports every set
    bool seen = false;
    for (int attempt = 0; attempt < 50 && !seen; ++attempt) {
        ASSERT_EQ(post("/api/set", json{{"key", KEY_BRIGHTNESS}, {"value", 61 + attempt % 2}}).status, 200);
        const Reply lines = get("/api/library");
        ASSERT_EQ(lines.status, 200);
        for (const json& line : lines.body["lines"]) {
            seen = seen ||
                   line.get<std::string>().find("set KEY_BRIGHTNESS (" + testsupport::num(KEY_BRIGHTNESS) +
                                                ",") != std::string::npos;
        }
        const std::size_t total = lines.body["total"];
        EXPECT_EQ(get("/api/library?since=" + std::to_string(total)).body["lines"], json::array());
    }
    EXPECT_TRUE(seen) << "the panel never showed the library's report of the set";
    EXPECT_EQ(readFile(m_root + ".err").find("[sensor"), std::string::npos) << readFile(m_root + ".err");
}

// The page answers only under its own names: one Host header naming the bound address (any
// loopback address and localhost when bound to loopback), or a --host name; never another site's
// name that a rebinding DNS points here.
TEST(ServeHosts, EachBindFormTakesItsOwnNamesAndOneHostHeaderOnly)
{
    const char* base = std::getenv("SENSOR_ROOT");
    ASSERT_TRUE(base != nullptr && *base != '\0');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* connect;              // where the test connects
        std::vector<std::string> allowed; // Host names (the port is added) answered 200
        std::vector<std::string> refused; // answered 403
    };
    // clang-format off
    const Case cases[] = {
        {"default", {}, "127.0.0.1", {"127.0.0.1", "localhost", "LOCALHOST", "[::1]"}, {"evil.example", "127.0.0.1.evil.example"}},
        {"another loopback address", {"--bind", "127.0.0.2"}, "127.0.0.2", {"127.0.0.2", "localhost"}, {"evil.example"}},
        {"IPv6 loopback written out", {"--bind", "0:0:0:0:0:0:0:1"}, "::1", {"[::1]", "localhost"}, {"evil.example"}},
        {"every address with a name", {"--bind", "0.0.0.0", "--host", "camera.local"}, "127.0.0.1",
         {"camera.local", "127.0.0.1", "localhost"}, {"evil.example", "camera.local.evil.example"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = std::string(base) + "/serve-hosts-" + std::to_string(&c - cases);
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(root, ec);
        ServeProcess serve(root, c.args);
        ASSERT_GT(serve.port(), 0) << readFile(root + ".err");
        const std::string port = ":" + std::to_string(serve.port());
        const auto request = [&](const std::string& hosts) {
            return rawStatus(c.connect, serve.port(),
                             "GET /api/state HTTP/1.1\r\n" + hosts + "Connection: close\r\n\r\n");
        };
        for (const std::string& host : c.allowed) {
            EXPECT_EQ(request("Host: " + host + port + "\r\n"), 200) << host;
        }
        for (const std::string& host : c.refused) {
            EXPECT_EQ(request("Host: " + host + port + "\r\n"), 403) << host;
        }
        const std::string own = "Host: " + c.allowed.front() + port + "\r\n";
        EXPECT_EQ(request(own + "Host: evil.example" + port + "\r\n"), 400) << "a foreign second Host";
        EXPECT_EQ(request("Host: evil.example" + port + "\r\n" + own), 400) << "a foreign first Host";
        EXPECT_EQ(request(own + own), 400) << "the same Host twice";
        EXPECT_EQ(request(""), 400) << "no Host";
        EXPECT_EQ(request("Host: " + c.allowed.front() + ":1\r\n"), 403) << "another port";
        EXPECT_EQ(serve.stop(), 0);
    }
}

// Slow clients that trickle a header byte every 2 s, more of them than the server has workers, do
// not hold the page up: their connections end at the read timeout, and a working client beside
// them is answered.
TEST_F(ServeApiTest, SlowClientsDoNotStarveAWorkingOne)
{
    constexpr int kSlowClients = 40;
    std::vector<int> slow;
    for (int i = 0; i < kSlowClients; ++i) {
        const int fd = connectTo("127.0.0.1", m_serve->port());
        ASSERT_GE(fd, 0);
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const std::string request = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (std::size_t at = 0; at < request.size() && !done; ++at) {
            for (int fd : slow) {
                send(fd, &request[at], 1, MSG_NOSIGNAL);
            }
            for (int i = 0; i < 20 && !done; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    // Each request of the working client comes on a new connection, as a browser's would.
    const std::string request =
        "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_serve->port()) +
        "\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int status = rawStatus("127.0.0.1", m_serve->port(), request);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(status, 200) << "request " << i;
        EXPECT_LT(took, std::chrono::seconds(5)) << "request " << i << " waited behind the slow clients";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    done = true;
    trickle.join();
    for (int fd : slow) {
        close(fd);
    }
}

// A Save inside a diversity preview would write the preview's layout into the device's files and
// lose the keys it lacks: it is refused, and the saved values are there on the way back.
TEST_F(ServeApiTest, ADiversityPreviewNeverSavesIntoTheDevicesFiles)
{
    constexpr int kStabiliser = 2416; // only the base detail's long zoom lens offers it
    ASSERT_EQ(post("/api/set", json{{"key", kStabiliser}, {"value", 1}}).status, 200);
    ASSERT_EQ(post("/api/flush", json::object()).status, 200);
    ASSERT_EQ(fileValue(device(kScheme0), kStabiliser), 1);
    const std::string detail = get("/api/state").body["detail"];
    const std::string saved = device(kScheme0);

    ASSERT_EQ(
        post("/api/diversity", json{{"detail", "(sensor=VS8M05)(lensId=0)(isInfrared=1)(max_scheme=4)"}})
            .status,
        200);
    for (const char* path : {"/api/flush", "/api/reset"}) {
        const Reply refused = post(path, json::object());
        EXPECT_EQ(refused.status, 409) << path;
        EXPECT_NE(refused.body["error"].get<std::string>().find("during a diversity preview"),
                  std::string::npos)
            << refused.body.dump();
    }
    EXPECT_EQ(device(kScheme0), saved);

    ASSERT_EQ(post("/api/diversity", json{{"detail", detail}}).status, 200);
    EXPECT_EQ(control(kStabiliser)["value"], 1);
    EXPECT_EQ(post("/api/flush", json::object()).status, 200);
    EXPECT_EQ(fileValue(device(kScheme0), kStabiliser), 1);
}

} // namespace
