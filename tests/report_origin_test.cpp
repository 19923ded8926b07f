// Reports from inside lambdas and helpers name the function that reports, not "operator()" or the
// helper, and an abort names that function's full signature.
#include "ControllerHarness.h"
#include "ISensorController.h"
#include "KeyCodes.h"
#include "SensorFile.h"
#include "SensorFixture.h"
#include "VelmarTime.h"
#include "ispsim.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{

using lifetest::Harness;

class ReportOriginTest : public lifetest::KnownDeviceTest
{
};

std::string capture(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// A style element with id 49 and the given number of combo items.
std::string comboStyle(int items)
{
    std::string style = "<style><p id=\"49\" value=\"1\">";
    for (int i = 0; i < items; ++i) {
        style += "<o index=\"" + std::to_string(i) + "\"/>";
    }
    return style + "</p></style>";
}

struct OriginCase {
    const char* name;
    std::function<void(Harness&)> action;
    const char* header; // expected header, up to "line:"
};

TEST_F(ReportOriginTest, StatementsInLambdasNameTheEnclosingFunction)
{
    // clang-format off
    const OriginCase cases[] = {
        {"engine's failed-ISP line",
         [](Harness& h) {
             ispsim::failAlways(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -1);
             EXPECT_EQ(h->setParameter(KEY_BRIGHTNESS, 77, true), -static_cast<int>(KEY_BRIGHTNESS));
         },
         "[sensor err] file:ISensorController fun:setParameters line:"},
        {"engine's unknown-key assertion",
         [](Harness& h) { h->setParameter(9999, 1, true); },
         "[sensor assert] file:ISensorController fun:setParameters line:"},
        {"engine's IR partner assertion",
         [](Harness& h) {
             ispsim::failAlways(KEY_IR_MANUAL_STRG_FAR, IA_CMD_OPT_GET, -1);
             h->setParameter(KEY_IR_MANUAL_STRG_NEAR, 70, true);
         },
         "[sensor assert] file:ISensorController fun:setParameters line:"},
        {"dynamic style's debug line",
         [](Harness&) {
             TiXmlDocument doc;
             doc.Parse(comboStyle(2).c_str());
             ia_dynamic_params_attr_st range{};
             doDnaStyle(doc.RootElement(), 49, &range);
         },
         "[sensor dbg] file:SensorFile fun:doDnaStyle line:"},
        {"customised style's warning",
         [](Harness&) {
             TiXmlDocument doc;
             doc.Parse(comboStyle(70).c_str());
             ia_dynamic_params_attr_st range{};
             doCustomizeStyle(doc.RootElement(), 49, &range);
         },
         "[sensor warn] file:SensorFile fun:doCustomizeStyle line:"},
    };
    // clang-format on
    for (const OriginCase& tc : cases) {
        Harness h;
        ASSERT_TRUE(h.start("(isInfrared=17)(lensId=1)")) << tc.name;
        testsupport::setDebugFlags("6\n");
        const std::string out = capture([&] { tc.action(h); });
        testsupport::setDebugFlags("1\n");
        ispsim::reset();
        EXPECT_NE(out.find(tc.header), std::string::npos) << tc.name << ":\n" << out;
        EXPECT_EQ(out.find("fun:operator()"), std::string::npos) << tc.name << ":\n" << out;
    }
}

// Helpers that a function's steps were split into report as that function.
TEST_F(ReportOriginTest, HelpersReportAsTheirCaller)
{
    testsupport::setDebugFlags("6\n");
    ModuleConfig module{};
    char* style = strdup("<style><tab key=\"a\"/></style>");
    const std::string out = capture([&] { mergeStyle(1, &module, &style, "<rule lensId=\"1\"/>"); });
    std::free(style);
    EXPECT_NE(out.find("[sensor dbg] file:SensorFile fun:mergeStyle line:"), std::string::npos) << out;
    EXPECT_EQ(out.find("fun:attributeMatches"), std::string::npos) << out;
}

// With assertions on, the abort names the reporting function's full signature.
TEST_F(ReportOriginTest, AbortInsideALambdaNamesTheEnclosingSignature)
{
    // The death test forks: the scheduler thread is first held at its pause, outside every lock,
    // so the child inherits no lock taken. (Re-executing the binary instead does not work under an
    // emulator without binfmt registration.)
    std::mutex lock;
    std::condition_variable changed;
    bool parked = false;
    bool released = false;
    const std::thread::id hostThread = std::this_thread::get_id();
    VelmarTime::setWaitHook([&](const VelmarTime&) {
        if (std::this_thread::get_id() == hostThread) {
            return;
        }
        std::unique_lock<std::mutex> guard(lock);
        parked = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    });
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        changed.notify_all();
        VelmarTime::setWaitHook({});
    };
    Harness h;
    // Destroyed before the harness, so its stop never waits for a held thread.
    const std::unique_ptr<void, std::function<void(void*)>> releaseAtEnd(&h, [&](void*) { release(); });
    ASSERT_TRUE(h.start());
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return parked; }));
    }
    testsupport::setDebugFlags("1\n1\n");
    EXPECT_DEATH(h->setParameter(9999, 1, true),
                 "int ISensorController::setParameters\\(KeyVal\\*, u32, bool\\): Assertion `bRet' failed");
    testsupport::setDebugFlags("0\n0\n");
}

} // namespace
