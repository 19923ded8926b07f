// The ONVIF adapter's test harness: a started controller on the sample device, a host whose clock
// the test sets, signed requests, and a reader of the answers by namespace-free local names.
#pragma once

#include "Digest.h"
#include "ISensorController.h"
#include "RecordingVideo.h"
#include "SensorFixture.h"
#include "SensorOnvif.h"
#include "TestDevice.h"

#include "ispsim.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

namespace onviftest
{

// 2026-12-31T20:33:08Z, the time of the first digest vector.
constexpr std::time_t kNow = 1798749188;
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "secret";

class FakeHost : public sensoronvif::HostFacts
{
  public:
    std::string manufacturer() const override { return "Example Optics"; }
    std::string model() const override { return "FX-200"; }
    std::string firmwareVersion() const override { return "1.0.7"; }
    std::string serialNumber() const override { return "SN0001"; }
    std::string hardwareId() const override { return "F200A"; }
    std::string hostname() const override { return "camera-1"; }
    std::time_t now() const override { return m_now; }
    std::vector<sensoronvif::StreamDescription> streams(int) const override
    {
        return {{"main", "H265", 2560, 1440, 25, 6144, 50}, {"sub", "H264", 1280, 720, 25, 2048, 50}};
    }
    std::atomic<std::time_t> m_now{kNow};
};

inline std::string isoTime(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The WS-Security header of a PasswordDigest token.
inline std::string securityHeader(const std::string& user, const std::string& password,
                                  const std::string& nonce, const std::string& created)
{
    std::array<std::uint8_t, 20> hash = sensoronvif::sha1(nonce + created + password);
    std::string digest = sensoronvif::base64Encode(std::string(hash.begin(), hash.end()));
    return "<s:Header><wsse:Security s:mustUnderstand=\"1\" "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
           "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
           "<wsse:UsernameToken><wsse:Username>" +
           user +
           "</wsse:Username><wsse:Password "
           "Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#"
           "PasswordDigest\">" +
           digest + "</wsse:Password><wsse:Nonce>" + sensoronvif::base64Encode(nonce) +
           "</wsse:Nonce><wsu:Created>" + created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>";
}

// A SOAP 1.2 envelope with the service prefixes a client would declare.
inline std::string envelope(const std::string& header, const std::string& body)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
           "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\">" +
           header + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

// An answer read back: elements found by local name, whatever prefix the adapter chose.
class Answer
{
  public:
    explicit Answer(const sensoronvif::Response& r) : response(r)
    {
        doc.Parse(r.body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    }
    bool parsed() const { return !doc.Error() && doc.RootElement() != nullptr; }
    // The first element of that local name, in document order below from (the root by default).
    const TiXmlElement* find(const std::string& local, const TiXmlElement* from = nullptr) const
    {
        const TiXmlElement* start = from != nullptr ? from : doc.RootElement();
        return start != nullptr ? search(*start, local) : nullptr;
    }
    // The text of the first element at a slash-separated path of local names ("Exposure/Mode").
    std::string text(const std::string& path) const
    {
        const TiXmlElement* at = nullptr;
        size_t from = 0;
        while (true) {
            size_t slash = path.find('/', from);
            at = find(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from), at);
            if (at == nullptr)
                return "(absent)";
            if (slash == std::string::npos)
                break;
            from = slash + 1;
        }
        return at->GetText() != nullptr ? at->GetText() : "";
    }
    // Every text of elements of that local name, in document order.
    std::vector<std::string> texts(const std::string& local) const
    {
        std::vector<std::string> out;
        if (doc.RootElement() != nullptr)
            all(*doc.RootElement(), local, out);
        return out;
    }
    // "env:Sender ter:InvalidArgVal ter:SettingsInvalid": the fault's code values, or empty.
    std::string faultCodes() const
    {
        std::string out;
        for (const std::string& v : texts("Value"))
            out += (out.empty() ? "" : " ") + v;
        return out;
    }

    sensoronvif::Response response;
    TiXmlDocument doc;

  private:
    static std::string local(const TiXmlElement& e)
    {
        const std::string& n = e.ValueStr();
        size_t colon = n.find(':');
        return colon == std::string::npos ? n : n.substr(colon + 1);
    }
    static const TiXmlElement* search(const TiXmlElement& e, const std::string& name)
    {
        for (const TiXmlElement* c = e.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
            if (local(*c) == name)
                return c;
            if (const TiXmlElement* deeper = search(*c, name))
                return deeper;
        }
        return nullptr;
    }
    static void all(const TiXmlElement& e, const std::string& name, std::vector<std::string>& out)
    {
        for (const TiXmlElement* c = e.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
            if (local(*c) == name)
                out.push_back(c->GetText() != nullptr ? c->GetText() : "");
            all(*c, name, out);
        }
    }
};

// A started controller of channel 1 on the ipc sample device, in manual parameter mode, and the
// service over it with one user.
class OnvifTest : public testsupport::SensorTest
{
  protected:
    void SetUp() override
    {
        testsupport::SensorTest::SetUp();
        ASSERT_TRUE(testsupport::installSampleDevice("ipc"));
        controller.setChannelID(1);
        controller.setVideoStreamModule(&video);
        std::vector<ModuleConfigure> modules = testsupport::modules();
        ASSERT_FALSE(modules.empty());
        ASSERT_TRUE(controller.init(modules.front()));
        ASSERT_TRUE(controller.setParamMode(0)); // no scheduled switch during a test
        sensoronvif::Options options;
        options.users = {{kUser, kPassword}};
        options.serviceRoot = "http://127.0.0.1:8081";
        service.reset(new sensoronvif::Service(host, {&controller}, options));
        ispsim::clearCalls();
    }
    void TearDown() override
    {
        service.reset();
        controller.uinit();
        testsupport::SensorTest::TearDown();
    }

    // A fresh nonce per call, so no request is a replay unless the test makes it one.
    std::string nextNonce() { return "nonce-" + std::to_string(++m_nonces) + "-0123456789"; }
    std::string signedHeader() { return securityHeader(kUser, kPassword, nextNonce(), isoTime(host.m_now)); }

    sensoronvif::Response post(const std::string& path, const std::string& body)
    {
        return service->handle({path, {{"Content-Type", "application/soap+xml"}}, body});
    }
    // One operation, signed, to the service of its namespace.
    Answer call(const std::string& service, const std::string& operation)
    {
        return Answer(post("/onvif/" + service + "_service", envelope(signedHeader(), operation)));
    }

    FakeHost host;
    testsupport::RecordingVideo video;
    ISensorController controller;
    std::unique_ptr<sensoronvif::Service> service;

  private:
    int m_nonces = 0;
};

} // namespace onviftest
