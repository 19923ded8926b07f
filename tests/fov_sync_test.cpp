// Field-of-view sync: the table file against the zoom position sent and the lines printed.
#include "KeyCodes.h"
#include "SensorFixture.h"
#include "TestPeer.h"

#include "ISensorController.h"
#include "ispsim.h"

#include <string>

using testsupport::SensorTest;

using testsupport::SentList;

namespace
{

const char kTable[] = "/mnt/mtd/hd1/program/config/sync_fov.ini";

using FovSyncTest = SensorTest;

// Values start at -1 for not found and carry over from one table line to the next, and each line
// read prints the pair as it then stands. The printed text therefore also shows where the search
// ended, while the sent list shows the zoom position going out once and the focus not at all.
TEST_F(FovSyncTest, TableFileAgainstZoomSentAndLinesPrinted)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        std::string printed;
        // Only a zoom above 0 is expected here: the cases that end with -1, 0 or -5 have an empty
        // list, even where a focus was found.
        SentList sent;
    };
    // The odd matches follow from a plain text search: zoom1 is found inside zoom10, so channel 1
    // takes 700 from it. In "zoom1 focus1=300," the first = behind zoom1 is the one of focus1, so
    // both values become 300. A comma has to come after the =, or the entry counts as not found.
    const Case cases[] = {
        {"entries on two lines",
         "zoom1=900,\nfocus1=300,\n",
         "zoom= 900,focus= -1 \nzoom= 900,focus= 300 \n",
         {{KEY_MZ_POSITION, 900}}},
        {"entries on one line",
         "zoom1=900, focus1=300,\n",
         "zoom= 900,focus= 300 \n",
         {{KEY_MZ_POSITION, 900}}},
        {"search ends at the first line with both",
         "zoom1=900,focus1=300,\nzoom1=100,\n",
         "zoom= 900,focus= 300 \n",
         {{KEY_MZ_POSITION, 900}}},
        {"zoom only: sent after the last line",
         "zoom1=500,\n# comment\n",
         "zoom= 500,focus= -1 \nzoom= 500,focus= -1 \n",
         {{KEY_MZ_POSITION, 500}}},
        {"missing comma", "zoom1=900\nfocus1=300,\n", "zoom= -1,focus= -1 \nzoom= -1,focus= 300 \n", {}},
        {"no = after the name", "zoom1 900,\n", "zoom= -1,focus= -1 \n", {}},
        {"comma only before the =", "zoom1,=900\n", "zoom= -1,focus= -1 \n", {}},
        {"channel 10 names match channel 1",
         "zoom10=700,\nfocus10=200,\n",
         "zoom= 700,focus= -1 \nzoom= 700,focus= 200 \n",
         {{KEY_MZ_POSITION, 700}}},
        {"other channel only", "zoom2=700,focus2=200,\n", "zoom= -1,focus= -1 \n", {}},
        {"first = after the name may be a later entry's",
         "zoom1 focus1=300,\n",
         "zoom= 300,focus= 300 \n",
         {{KEY_MZ_POSITION, 300}}},
        {"a later entry replaces, 0 is never sent",
         "zoom1=500,\nzoom1=0,\n",
         "zoom= 500,focus= -1 \nzoom= 0,focus= -1 \n",
         {}},
        {"negative zoom with a focus", "zoom1=-5,focus1=300,\n", "zoom= -5,focus= 300 \n", {}},
        {"blanks and sign before the number",
         "zoom1= +42,\nfocus1=x,\n",
         "zoom= 42,focus= -1 \nzoom= 42,focus= 0 \n",
         {{KEY_MZ_POSITION, 42}}},
        {"overlong number held to the int range",
         "zoom1=99999999999,focus1=1,\n",
         "zoom= 2147483647,focus= 1 \n",
         {{KEY_MZ_POSITION, 2147483647}}},
        {"no file", nullptr, "", {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The simulated ISP's call log outlives a case; left uncleared, the position sent in the
        // case before would turn up in this one's list.
        ispsim::clearCalls();
        if (tc.content != nullptr) {
            testsupport::writeFile(kTable, tc.content);
        } else {
            // The case before left its table in place, so it has to go before the library can meet
            // a missing file.
            testsupport::removeFile(kTable);
        }
        ISensorController ctl;
        testing::internal::CaptureStdout();
        // The result is 1 without a match and without a file too, so it says nothing about whether
        // a position was sent.
        EXPECT_EQ(1, ctl.sync_fov());
        EXPECT_EQ(tc.printed, testing::internal::GetCapturedStdout());
        EXPECT_EQ(tc.sent, testsupport::sentOn(0));
    }
}

TEST_F(FovSyncTest, WithoutALensNothingIsMoved)
{
    testsupport::writeFile(kTable, "zoom1=900,focus1=300,\n");
    ISensorController ctl;
    ISensorControllerTestPeer peer(ctl,
                                   {KEY_SCHEME_MODE, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN,
                                    KEY_SCHEME_END_HOUR, KEY_SCHEME_END_MIN},
                                   {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    // Without a lens the table is still read and printed; just the move is left out, so the whole
    // call log has to stay empty.
    Peer::setHasLens(ctl, false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, ctl.sync_fov());
    EXPECT_EQ("zoom= 900,focus= 300 \n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(ispsim::calls().empty());
}

TEST_F(FovSyncTest, ChannelTwoUsesItsOwnEntries)
{
    testsupport::writeFile(kTable, "zoom1=900,focus1=300,\nzoom2=800,focus2=200,\n");
    ISensorController ctl;
    ctl.setChannelID(2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, ctl.sync_fov());
    // The first table line names channel 1 only, so it prints -1 twice and the search goes on; the
    // second line completes the pair.
    EXPECT_EQ("zoom= -1,focus= -1 \nzoom= 800,focus= 200 \n", testing::internal::GetCapturedStdout());
    EXPECT_EQ((SentList{{KEY_MZ_POSITION, 800}}), testsupport::sentOn(1));
    EXPECT_TRUE(testsupport::sentOn(0).empty());
}

// Key 8104 names channel 1 whichever controller applies it; only channel 1's cycle serves it, also in
// manual parameter mode.
TEST_F(FovSyncTest, RequestPostedOnChannelTwoIsServedByChannelOnesCycle)
{
    testsupport::writeFile(kTable, "zoom1=900,focus1=300,\nzoom2=800,focus2=200,\n");
    ISensorController ctl1;
    ISensorController ctl2;
    ctl2.setChannelID(2);
    ASSERT_TRUE(ctl1.setParamMode(0));

    u32 value = 1;
    EXPECT_EQ(0, ctl2.doIoCrtl(8104, IA_CMD_OPT_SET, &value));
    // The request sits in static members that both controllers share: the channel it is for and
    // its key. Posting through ctl2 still stores channel 1, and -1 in both members means that
    // nothing is pending.
    EXPECT_EQ(1, ISensorController::m_nChanneldDosomething.load());
    EXPECT_EQ(8104, ISensorController::m_nPassKeycmd.load());

    testing::internal::CaptureStdout();
    // The cycle of channel 2 has to leave the request pending, or channel 1 would miss it.
    EXPECT_EQ(0, ctl2.sensorThread());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(ispsim::calls().empty());
    EXPECT_EQ(1, ISensorController::m_nChanneldDosomething.load());

    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ctl1.sensorThread());
    EXPECT_EQ("zoom= 900,focus= 300 \n", testing::internal::GetCapturedStdout());
    EXPECT_EQ((SentList{{KEY_MZ_POSITION, 900}}), testsupport::sentOn(0));
    EXPECT_EQ(-1, ISensorController::m_nChanneldDosomething.load());
    EXPECT_EQ(-1, ISensorController::m_nPassKeycmd.load());

    // Served once: the next cycle does nothing.
    ispsim::clearCalls();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ctl1.sensorThread());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(ispsim::calls().empty());

    // A request for this channel with another key is cleared without a sync.
    ISensorController::m_nChanneldDosomething = 1;
    // With 8100 the channel matches but the key does not, so both members go back to -1 without an
    // ISP call.
    ISensorController::m_nPassKeycmd = 8100;
    EXPECT_EQ(0, ctl1.sensorThread());
    EXPECT_TRUE(ispsim::calls().empty());
    EXPECT_EQ(-1, ISensorController::m_nChanneldDosomething.load());
    EXPECT_EQ(-1, ISensorController::m_nPassKeycmd.load());
}

} // namespace
