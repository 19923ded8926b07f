// The ONVIF adapter's test harness: a started controller on the sample device, the service over it,
// and a reader of the answers by namespace-free local names.
#pragma once

#include "ISensorController.h"
#include "OnvifRequests.h"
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
