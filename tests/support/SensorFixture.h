// Shared test fixture: a clean device root per test, the simulated ISP reset, the ISP's SETs.
#pragma once

#include "RecordingVideo.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace testsupport
{

// One SET that reached the simulated ISP: command and value.
struct Sent {
    int cmd;
    int value;
    bool operator==(const Sent& o) const { return cmd == o.cmd && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Sent& s);
using SentList = std::vector<Sent>;
// The SETs of an ISP channel, in call order.
SentList sentOn(int channel);

// Base fixture: clean root, ISP reset, time scale 0 (no real waits), no fixed clock, no flag file.
class SensorTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace testsupport
