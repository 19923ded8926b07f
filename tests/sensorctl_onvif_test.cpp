// sensorctl onvif from the command line: who may connect (the users file, the password made at
// start), where it listens (loopback, --bind with a warning), what it refuses before anything runs,
// and a request answered over loopback.
#include "OnvifRequests.h"
#include "sensorctl_harness.h"
#include "server_process.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using sensorctl_test::contains;
using sensorctl_test::lines;
using sensorctl_test::quote;
using sensorctl_test::readFile;
using sensorctl_test::sensorctlPath;
using sensorctl_test::ServerProcess;

const char kSoapType[] = "application/soap+xml; charset=utf-8";

std::string envelope(const std::string& body)
{
    return onviftest::envelope("", body);
}

// A request signed as user with password, its nonce and the machine's clock now.
std::string signedEnvelope(const std::string& user, const std::string& password, const std::string& nonce,
                           const std::string& body)
{
    return onviftest::envelope(
        onviftest::securityHeader(user, password, nonce, onviftest::isoTime(std::time(nullptr))), body);
}

std::string baseRoot()
{
    const char* base = std::getenv("SENSOR_ROOT");
    return base != nullptr ? base : "";
}

class OnvifCommandTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(baseRoot().empty()) << "run through ctest, which sets SENSOR_ROOT";
        ASSERT_TRUE(fs::exists(sensorctlPath())) << sensorctlPath() << " is not built";
        m_root = baseRoot() + "/onvif-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        fs::remove_all(m_root, ec);
        fs::remove_all(m_root + ".io", ec);
        fs::create_directories(m_root, ec);
        fs::create_directories(m_root + ".io", ec);
    }

    // A users file with this text and mode, in the test's own folder.
    std::string usersFile(const std::string& text, mode_t mode)
    {
        const std::string path = m_root + ".io/users";
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
        return path;
    }

    // sensorctl onvif with these arguments on a free port of loopback unless they say otherwise.
    std::unique_ptr<ServerProcess> start(const std::vector<std::string>& onvifArgs, bool trace = false)
    {
        std::vector<std::string> args = {"--root", m_root, "--log", m_root + ".io/library.log"};
        if (trace) {
            args.push_back("--trace");
        }
        args.push_back("onvif");
        args.insert(args.end(), onvifArgs.begin(), onvifArgs.end());
        auto server = std::make_unique<ServerProcess>(args, errFile());
        EXPECT_GT(server->port(), 0) << "onvif printed no address; its errors:\n" << readFile(errFile());
        return server;
    }

    std::string errFile() const { return m_root + ".io/err"; }

    std::string m_root;
};

httplib::Result post(const std::string& address, int port, const std::string& path, const std::string& body)
{
    httplib::Client client(address, port);
    client.set_read_timeout(30);
    return client.Post(path.c_str(), body, kSoapType);
}

// Bad arguments and users files that may not be used are refused before anything starts: status
// 2, a line that says why, nothing made in the root, nothing served, no password printed.
TEST_F(OnvifCommandTest, RefusesBadArgumentsAndUnsafeUsersFilesBeforeAnythingRuns)
{
    const std::string good = "admin:Secret-1\n";
    struct Case {
        const char* name;
        std::vector<std::string> args; // "USERS" stands for the users file of the case
        std::string users;
        mode_t mode;
        const char* message;
    };
    const Case cases[] = {
        {"group may read", {"--users", "USERS"}, good, 0640, "its group or others may read or change it"},
        {"others may read", {"--users", "USERS"}, good, 0604, "its group or others may read or change it"},
        {"group may write", {"--users", "USERS"}, good, 0620, "its group or others may read or change it"},
        {"no colon", {"--users", "USERS"}, "admin Secret-1\n", 0600, "line 1 is not name:password"},
        {"no name", {"--users", "USERS"}, "# users\n:Secret-1\n", 0600, "line 2 is not name:password"},
        {"no password", {"--users", "USERS"}, "admin:\n", 0600, "line 1 is not name:password"},
        {"blank in name", {"--users", "USERS"}, "ad min:Secret-1\n", 0600, "line 1 has a name with a blank"},
        {"twice", {"--users", "USERS"}, good + "admin:Other-2\n", 0600, "names user admin a second time"},
        {"nobody", {"--users", "USERS"}, "# nobody yet\n\n", 0600, "names no user"},
        {"missing file", {"--users", "/nonexistent/users"}, "", 0600, "cannot be opened"},
        {"a folder", {"--users", "/"}, "", 0600, "is not a regular file"},
        {"no file named", {"--users"}, "", 0600, "--users needs a file"},
        {"port word", {"--port", "abc"}, "", 0600, "--port abc: expected a port"},
        {"port too big", {"--port", "70000"}, "", 0600, "--port 70000: expected a port"},
        {"bind word", {"--bind", "nowhere"}, "", 0600, "--bind nowhere: expected an IPv4 or IPv6 address"},
        {"discovery on IPv6", {"--bind", "::1", "--discovery"}, "", 0600, "--discovery answers on IPv4 only"},
        {"unknown", {"--colour", "blue"}, "", 0600, "unknown argument --colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(m_root, ec);
        fs::create_directories(m_root, ec);
        const std::string users = usersFile(c.users, c.mode);
        // A refusal that failed would serve: the limit ends it, and the status shows it.
        std::string command = "timeout 30 " + quote(sensorctlPath()) + " --root " + quote(m_root) + " onvif";
        for (const std::string& arg : c.args) {
            command += " " + quote(arg == "USERS" ? users : arg);
        }
        command += " >" + quote(m_root + ".io/out") + " 2>" + quote(errFile());
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
        const std::string err = readFile(errFile());
        EXPECT_TRUE(contains(err, c.message)) << err;
        EXPECT_FALSE(contains(err, "Secret-1")) << "a password in the message";
        EXPECT_EQ(readFile(m_root + ".io/out"), "") << "nothing is announced";
        EXPECT_TRUE(fs::is_empty(m_root, ec)) << "the root was touched";
    }
}

// No built-in password: each start without a users file makes its own and prints it once, before
// the address.
TEST_F(OnvifCommandTest, WithoutUsersFileEachStartMakesAndPrintsItsOwnPassword)
{
    const std::regex passwordLine("onvif: user admin password ([A-Za-z0-9]{16})");
    std::vector<std::string> passwords;
    for (int run = 0; run < 2; ++run) {
        auto server = start({"--port", "0"});
        const std::vector<std::string> out = lines(server->output());
        ASSERT_GE(out.size(), 2u) << server->output();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(out[0], match, passwordLine)) << out[0];
        passwords.push_back(match[1]);
        EXPECT_EQ(out[1], "onvif: listening on http://127.0.0.1:" + std::to_string(server->port()) +
                              "/onvif/device_service");
        EXPECT_EQ(sensorctl_test::countOf(server->output(), "password"), 1);
        EXPECT_EQ(server->stop(), 0) << readFile(errFile());
    }
    EXPECT_NE(passwords[0], passwords[1]);
}

// The clock is asked before authentication; the loopback server refuses a page of another site
// reaching it through its own name; --trace reports each request's traffic at once.
TEST_F(OnvifCommandTest, AnswersTheClockOverLoopbackBeforeAuthentication)
{
    auto server = start({"--port", "0"}, true);
    ASSERT_GT(server->port(), 0);
    const auto reply =
        post("127.0.0.1", server->port(), "/onvif/device_service", envelope("<tds:GetSystemDateAndTime/>"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->get_header_value("Content-Type"), kSoapType);
    EXPECT_TRUE(contains(reply->body, "GetSystemDateAndTimeResponse")) << reply->body;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    EXPECT_TRUE(contains(reply->body, "Year>" + std::to_string(utc.tm_year + 1900) + "<")) << reply->body;
    EXPECT_TRUE(server->waitFor("  (nothing reached the ISP or the video side)\n"
                                "  http  POST /onvif/device_service -> 200\n"))
        << server->output();

    // Names a client on this machine uses, with or without the port, are answered; other names
    // are a page of another site that reached the port through its own name.
    const std::string port = std::to_string(server->port());
    const struct {
        std::string host;
        int status;
    } hosts[] = {
        {"127.0.0.1", 200},          {"localhost:" + port, 200},
        {"[::1]:" + port, 200},      {"camera.example:" + port, 403},
        {"camera.example", 403},     {"127.0.0.1.camera.example:" + port, 403},
        {"127.0.0.1:1" + port, 403},
    };
    httplib::Client client("127.0.0.1", server->port());
    for (const auto& c : hosts) {
        SCOPED_TRACE(c.host);
        const auto reply = client.Post("/onvif/device_service", httplib::Headers{{"Host", c.host}},
                                       envelope("<tds:GetSystemDateAndTime/>"), kSoapType);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(contains(reply->body, "GetSystemDateAndTimeResponse"), c.status == 200);
    }
    EXPECT_EQ(server->stop(), 0) << readFile(errFile());
}

// With a users file nobody else may read, its users are the ones: no password is made, each user
// signs with their own password, and a request without credentials, with a wrong password or with a
// token sent before is refused.
TEST_F(OnvifCommandTest, TheUsersOfTheFileAreTheOnesAnswered)
{
    const std::string users = usersFile("# who may connect\nviewer:Look-only:9\r\nadmin:Secret-1\n", 0600);
    auto server = start({"--port", "0", "--users", users});
    ASSERT_GT(server->port(), 0);
    EXPECT_FALSE(contains(server->output(), "password")) << server->output();
    const std::string info = "<tds:GetDeviceInformation/>";
    const struct {
        const char* name;
        std::string request;
        bool answered;
    } cases[] = {
        {"admin", signedEnvelope("admin", "Secret-1", "nonce-of-admin-1", info), true},
        {"viewer, a colon in the password", signedEnvelope("viewer", "Look-only:9", "nonce-of-viewer1", info),
         true},
        {"no credentials", envelope(info), false},
        {"wrong password", signedEnvelope("admin", "Secret-2", "nonce-of-admin-2", info), false},
        {"made-up user", signedEnvelope("guest", "Secret-1", "nonce-of-guest-1", info), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = post("127.0.0.1", server->port(), "/onvif/device_service", c.request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status == 200, c.answered) << reply->status;
        EXPECT_EQ(contains(reply->body, "<tds:Model>FX-200</tds:Model>"), c.answered) << reply->body;
        EXPECT_EQ(contains(reply->body, "NotAuthorized"), !c.answered) << reply->body;
    }
    const auto replayed = post("127.0.0.1", server->port(), "/onvif/device_service", cases[0].request);
    ASSERT_TRUE(replayed);
    EXPECT_NE(replayed->status, 200) << "a token sent before is refused by default";
    EXPECT_EQ(server->stop(), 0) << readFile(errFile());
}

// --allow-token-reuse takes a token again, for clients that send one twice, and says so.
TEST_F(OnvifCommandTest, AllowTokenReuseTakesATokenAgainWithAWarning)
{
    const std::string users = usersFile("admin:Secret-1\n", 0600);
    auto server = start({"--port", "0", "--users", users, "--allow-token-reuse"});
    ASSERT_GT(server->port(), 0);
    EXPECT_TRUE(
        contains(readFile(errFile()), "warning: token replay protection is off (--allow-token-reuse)"))
        << readFile(errFile());
    const std::string request =
        signedEnvelope("admin", "Secret-1", "nonce-sent-twice", "<tds:GetDeviceInformation/>");
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        const auto reply = post("127.0.0.1", server->port(), "/onvif/device_service", request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200) << reply->body;
    }
    EXPECT_EQ(server->stop(), 0) << readFile(errFile());
}

// Another address than the loopback default is served on request, with a warning, and clients that
// name it are answered.
TEST_F(OnvifCommandTest, BindServesAnotherAddressWithAWarning)
{
    auto server = start({"--port", "0", "--bind", "127.0.0.2"});
    ASSERT_GT(server->port(), 0);
    EXPECT_TRUE(contains(readFile(errFile()),
                         "sensorctl: onvif: warning: listening on 127.0.0.2, not only on "
                         "this machine"))
        << readFile(errFile());
    EXPECT_TRUE(contains(server->output(), "onvif: listening on http://127.0.0.2:" +
                                               std::to_string(server->port()) + "/onvif/device_service"));
    const auto reply =
        post("127.0.0.2", server->port(), "/onvif/device_service", envelope("<tds:GetSystemDateAndTime/>"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(server->stop(), 0) << readFile(errFile());
}

// WS-Discovery, in a network namespace of its own so that no datagram leaves this machine: the
// Hello at start reaches the group, and a Probe sent to the group is answered with the address.
constexpr int kNoNamespace = 77;

const char kProbe[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
    "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
    "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header>"
    "<a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
    "<a:MessageID>uuid:3f2504e0-4f89-41d3-9a0c-0305e82c3301</a:MessageID>"
    "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To></s:Header>"
    "<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>";

sockaddr_in groupAddress()
{
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(3702);
    inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    return group;
}

// The first datagram on socket within seconds that holds part; empty when none came.
std::string awaitDatagram(int socket, const std::string& part, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string buffer(65536, '\0');
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{socket, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        const ssize_t got = recv(socket, &buffer[0], buffer.size(), 0);
        const std::string datagram = got > 0 ? buffer.substr(0, static_cast<std::size_t>(got)) : "";
        if (contains(datagram, part)) {
            return datagram;
        }
    }
    return "";
}

std::string oneLine(std::string text)
{
    for (char& c : text) {
        c = c == '\n' ? ' ' : c;
    }
    return text;
}

// In a child that has the namespace to itself: the port served, the Hello seen in the group, the
// answer to a Probe, written to resultFile. Exits kNoNamespace when no namespace can be made.
[[noreturn]] void probeInOwnNetwork(const std::vector<std::string>& args, const std::string& errFile,
                                    const std::string& resultFile)
{
    if (unshare(CLONE_NEWNET) != 0 ||
        std::system("ip link set lo up && ip route add 239.0.0.0/8 dev lo 2>/dev/null") != 0) {
        _exit(kNoNamespace);
    }
    const int group = socket(AF_INET, SOCK_DGRAM, 0);
    const int yes = 1;
    setsockopt(group, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(3702);
    ip_mreq membership{};
    membership.imr_multiaddr = groupAddress().sin_addr;
    inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    if (bind(group, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        setsockopt(group, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        _exit(kNoNamespace);
    }
    std::string result;
    {
        ServerProcess server(args, errFile);
        result += "port " + std::to_string(server.port()) + "\n";
        result += "hello " + oneLine(awaitDatagram(group, "Hello", 10)) + "\n";
        const int prober = socket(AF_INET, SOCK_DGRAM, 0);
        setsockopt(prober, IPPROTO_IP, IP_MULTICAST_IF, &membership.imr_interface,
                   sizeof membership.imr_interface);
        const sockaddr_in to = groupAddress();
        sendto(prober, kProbe, sizeof kProbe - 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        result += "match " + oneLine(awaitDatagram(prober, "ProbeMatch", 10)) + "\n";
        result += "status " + std::to_string(server.stop()) + "\n";
    }
    std::ofstream(resultFile) << result;
    _exit(0);
}

TEST_F(OnvifCommandTest, DiscoverySaysHelloAndAnswersAProbeWithItsAddress)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "discovery is tried in a network namespace of its own, which needs root";
    }
    const std::vector<std::string> args = {"--root", m_root,   "--log", m_root + ".io/library.log",
                                           "onvif",  "--port", "0",     "--discovery"};
    const std::string resultFile = m_root + ".io/discovery";
    const pid_t child = fork();
    if (child == 0) {
        probeInOwnNetwork(args, errFile(), resultFile);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == kNoNamespace) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    const std::string result = readFile(resultFile);
    std::smatch port;
    ASSERT_TRUE(std::regex_search(result, port, std::regex("port ([1-9][0-9]*)"))) << readFile(errFile());
    const std::string address = "http://127.0.0.1:" + port[1].str() + "/onvif/device_service";
    const std::vector<std::string> parts = lines(result);
    ASSERT_EQ(parts.size(), 4u) << result;
    EXPECT_TRUE(contains(parts[1], "Hello") && contains(parts[1], address)) << parts[1];
    EXPECT_TRUE(contains(parts[2], "ProbeMatch") && contains(parts[2], address)) << parts[2];
    EXPECT_TRUE(contains(parts[2], "NetworkVideoTransmitter")) << parts[2];
    EXPECT_EQ(parts[3], "status 0");
}

} // namespace
