// Many server threads through one service: sets on one channel serialize, reads and the nonce cache
// stay consistent, every request is answered.
#include "KeyCodes.h"
#include "OnvifHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

using onviftest::OnvifTest;

// Drives one shared service from 20 threads, five requests each, so 100 answers are counted in two
// atomics and checked after the join. Even-numbered clients set the brightness of the same video
// source while odd-numbered ones read its settings, each request under a nonce of its own. Once
// the threads are done, the controller's brightness and one replayed nonce show the state they
// left behind.
TEST_F(OnvifTest, TwentyClientsAtOnce)
{
    constexpr int kClients = 20;
    constexpr int kRounds = 5;
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t) {
        clients.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                std::string nonce = "client-" + std::to_string(t) + "-round-" + std::to_string(r);
                std::string header = onviftest::securityHeader(onviftest::kUser, onviftest::kPassword, nonce,
                                                               onviftest::isoTime(host.m_now));
                // The value sent is 10 plus the client number, so the even clients write 10, 12
                // and so on up to 28; an odd or out-of-range result could not come from any one of
                // these sets.
                std::string op = t % 2 == 0
                                     ? "<timg:SetImagingSettings><timg:VideoSourceToken>VideoSource_1"
                                       "</timg:VideoSourceToken><timg:ImagingSettings><tt:Brightness>" +
                                           std::to_string(10 + t) +
                                           "</tt:Brightness></timg:ImagingSettings></timg:SetImagingSettings>"
                                     : "<timg:GetImagingSettings><timg:VideoSourceToken>VideoSource_1"
                                       "</timg:VideoSourceToken></timg:GetImagingSettings>";
                sensoronvif::Response answer =
                    service->handle({"/onvif/imaging_service", {}, onviftest::envelope(header, op)});
                (answer.status == 200 ? answered : failed)++;
            }
        });
    }
    // The threads hold references to the counters and the service, so they must end before the
    // totals are read.
    for (std::thread& c : clients)
        c.join();
    EXPECT_EQ(kClients * kRounds, answered.load());
    EXPECT_EQ(0, failed.load());
    int brightness = 0;
    ASSERT_TRUE(controller.getParameter(KEY_BRIGHTNESS, brightness));
    EXPECT_TRUE(brightness >= 10 && brightness < 10 + kClients && brightness % 2 == 0) << brightness;
    // Every nonce was used once: sending any again is a replay.
    std::string header = onviftest::securityHeader(onviftest::kUser, onviftest::kPassword, "client-3-round-2",
                                                   onviftest::isoTime(host.m_now));
    // Client 3 spent this nonce on the imaging service; refusing it on the device service shows
    // that both paths consult the same nonces.
    EXPECT_EQ(400, post("/onvif/device_service", onviftest::envelope(header, "<tds:GetHostname/>")).status);
}

} // namespace
