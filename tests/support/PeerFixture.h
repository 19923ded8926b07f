// Fixture of the tests that give a controller records through the test peer instead of start-up.
#pragma once

#include "SensorFixture.h"
#include "TestPeer.h"

#include <memory>
#include <vector>

namespace testsupport
{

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
