// Fixture of the tests that give a controller records through the test peer instead of start-up.
#pragma once

#include "KeyCodes.h"
#include "SensorFixture.h"
#include "TestPeer.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace testsupport
{

// The keys of a layout as start-up lays them out: the scheme mode and its time window first
// (entries 0 to 4), then the given keys in order.
inline std::vector<u32> schemeLayout(std::initializer_list<u32> keys)
{
    std::vector<u32> layout = {KEY_SCHEME_MODE, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN,
                               KEY_SCHEME_END_HOUR, KEY_SCHEME_END_MIN};
    layout.insert(layout.end(), keys);
    return layout;
}

// A controller (ctl) holding records the peer (peer) gave it; both are released after the test.
class PeerTest : public SensorTest
{
  protected:
    // Replaces the controller and the peer by new ones: one row of values per array, user schemes
    // first and the factory set last.
    void give(const std::vector<u32>& keys, const std::vector<std::vector<u32>>& values)
    {
        peer.reset();
        ctl = std::make_unique<ISensorController>();
        peer = std::make_unique<ISensorControllerTestPeer>(*ctl, keys, values);
    }
    void TearDown() override
    {
        peer.reset();
        ctl.reset();
        SensorTest::TearDown();
    }

    std::unique_ptr<ISensorController> ctl;
    std::unique_ptr<ISensorControllerTestPeer> peer;
};

} // namespace testsupport
