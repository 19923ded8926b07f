// The Imaging service over a started controller: what reached the simulated ISP, the scheme file
// and the answers, for settings, options, refused requests, presets and focus moves.
#include "DevicePaths.h"
#include "KeyCodes.h"
#include "OnvifHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

using devicepaths::kScheme0;
using onviftest::Answer;
using onviftest::OnvifTest;
using testsupport::SentList;

// Tokens count from 1 while the simulated ISP counts channels from 0, so VideoSource_1 here goes
// with sentOn(0) and setDynamicCommands(0, ...) below.
constexpr char kSource[] = "<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>";

// Pastes the settings in unescaped, so a case can send an empty value, a nested group or an
// element of another namespace as it stands. The caller writes the tt: elements itself, in the
// order the SETs are expected.
std::string set(const std::string& settings)
{
    return std::string("<timg:SetImagingSettings>") + kSource + "<timg:ImagingSettings>" + settings +
           "</timg:ImagingSettings></timg:SetImagingSettings>";
}

// Adds the two reads nearly every test repeats to the shared fixture, which brings the controller,
// the host and call().
class ImagingTest : public OnvifTest
{
  protected:
    // Sends a new request at each call, so two calls around a change show the state before and
    // after it. Keep the Answer in a variable when several fields must come from one and the same
    // reply.
    Answer settings()
    {
        // Written with std::string first because two character arrays cannot be joined with +.
        return call("imaging",
                    std::string("<timg:GetImagingSettings>") + kSource + "</timg:GetImagingSettings>");
    }
    // Like settings(), asks anew each time; OptionsFollowTheIspsRanges depends on that to see the
    // narrowed ladder.
    Answer options()
    {
        return call("imaging", std::string("<timg:GetOptions>") + kSource + "</timg:GetOptions>");
    }
    // The ISP's SETs of channel 1 since the last clear.
    SentList sent() { return testsupport::sentOn(0); }
};

// Key values and what GetImagingSettings shows of them; a value ONVIF has no name for is left out.
TEST_F(ImagingTest, SettingsShowTheLiveValuesConverted)
{
    // One key set to one value, and the text expected at a path of the answer. A path may name a
    // group as well as a leaf, and "(absent)" is what text() gives when nothing is found there.
    struct Case {
        int key;
        int value;
        const char* path;
        const char* shown;
    };
    // Shutter keys are parts of a second and ONVIF wants microseconds: 25 gives 1000000 / 25 =
    // 40000, 250 gives 4000. Threshold 50 is the middle and shows as offset 0, and level 25 shows
    // as 0.25. Where a value has no ONVIF name, an optional field goes alone (IrCutFilter), but a
    // group whose mode is required goes as a whole (Exposure, Focus).
    const Case cases[] = {
        {KEY_BRIGHTNESS, 70, "Brightness", "70"},
        {KEY_MAX_SHUTTER, 25, "Exposure/MaxExposureTime", "40000"},
        {KEY_MAX_SHUTTER, 250, "Exposure/MaxExposureTime", "4000"},
        {KEY_FIX_SHUTTER, 1, "Exposure/ExposureTime", "1000000"},
        {KEY_DN_MODE, 0, "IrCutFilter", "AUTO"},
        {KEY_DN_MODE, 1, "IrCutFilter", "ON"},
        {KEY_DN_MODE, 2, "IrCutFilter", "OFF"},
        {KEY_DN_MODE, 3, "IrCutFilter", "(absent)"}, // by time: no ONVIF mode
        {KEY_WDR_MODE, 2, "WideDynamicRange/Mode", "ON"},
        {KEY_EXPOSE_MODE, 1, "Exposure/Mode", "MANUAL"},
        {KEY_EXPOSE_MODE, 2, "Exposure", "(absent)"}, // shutter priority: no ONVIF mode, and Mode is required
        {KEY_WB_MODE, 3, "WhiteBalance", "(absent)"},
        {KEY_DTN_THR, 50, "IrCutFilterAutoAdjustment/BoundaryOffset", "0"},
        {KEY_DELAY, 12, "IrCutFilterAutoAdjustment/ResponseTime", "PT12S"},
        {KEY_DEFLG_STRG, 25, "Defogging/Level", "0.25"},
        {KEY_AUTO_FOCUS_MODE, 2, "Focus/AutoFocusMode", "AUTO"},
        {KEY_AUTO_FOCUS_MODE, 1, "Focus", "(absent)"}, // semi-automatic
    };
    // Nothing is reset between rows, so each value stays set for the rows after it. The row that
    // hides Exposure therefore comes after the rows that read exposure times; a new Exposure row
    // belongs above it.
    for (const Case& c : cases) {
        ASSERT_EQ(0, controller.setParameter(c.key, c.value, true)) << c.key;
        EXPECT_EQ(c.shown, settings().text(c.path)) << c.key << "=" << c.value;
    }
    // The last row left the Focus group out, so these two SETs must bring the group back as well
    // as give the limit. The limit is held in hundredths: 150 is answered as 1.5.
    ASSERT_EQ(0, controller.setParameter(1536, 2, true));
    ASSERT_EQ(0, controller.setParameter(1537, 150, true));
    EXPECT_EQ("1.5", settings().text("Focus/NearLimit"));
}

// Options come from the live description: the ISP's ladder narrows, the options follow.
TEST_F(ImagingTest, OptionsFollowTheIspsRanges)
{
    // The longest shutter key is the shortest time, so the ends of the range swap: 4000 is 1/250 s
    // and 1000000 is a full second. The fourth day/night value, by time, has no ONVIF mode and is
    // missing from the list of modes.
    Answer before = options();
    EXPECT_EQ("0", before.text("Brightness/Min"));
    EXPECT_EQ("100", before.text("Brightness/Max"));
    EXPECT_EQ("4000", before.text("MaxExposureTime/Min"));
    EXPECT_EQ("1000000", before.text("MaxExposureTime/Max"));
    EXPECT_EQ((std::vector<std::string>{"AUTO", "ON", "OFF"}), before.texts("IrCutFilterModes"));
    EXPECT_EQ("PT1S", before.text("IrCutFilterAutoAdjustment/ResponseTimeRange/Min"));
    EXPECT_EQ("PT60S", before.text("IrCutFilterAutoAdjustment/ResponseTimeRange/Max"));
    EXPECT_EQ((std::vector<std::string>{"ToOff", "ToOn"}), before.texts("BoundaryType"));

    // Starts from the full default list and changes one entry, because the list is handed over as
    // a whole and the other commands must keep their ranges.
    std::vector<ispsim::DynamicCmd> commands = ispsim::defaultDynamicCommands();
    for (ispsim::DynamicCmd& c : commands) {
        if (c.cmd == 49)
            c.items = {25, 50};
    }
    ispsim::setDynamicCommands(0, commands);
    // Asked again with no restart in between, so an answer kept from the first request would fail
    // here. Items 25 and 50 become 1000000 / 50 = 20000 as the minimum and 1000000 / 25 = 40000 as
    // the maximum.
    Answer after = options();
    EXPECT_EQ("20000", after.text("MaxExposureTime/Min"));
    EXPECT_EQ("40000", after.text("MaxExposureTime/Max"));
}

// The ISP narrows the WDR mode to an item the style does not offer between two Gets: the style's
// combo loses every item, so the Get leaves the group out. The controller gives no range of this
// command (it is not one of its range commands): only the dynamic style shows the change.
TEST_F(ImagingTest, SettingsFollowTheIspsListBetweenTwoGets)
{
    // Read first, so that the absence further down is known to come from the narrowing and not
    // from a group that was missing all along.
    EXPECT_EQ("OFF", settings().text("WideDynamicRange/Mode"));
    std::vector<ispsim::DynamicCmd> commands = ispsim::defaultDynamicCommands();
    for (ispsim::DynamicCmd& c : commands) {
        if (c.cmd == 2368)
            c.items = {7};
    }
    ispsim::setDynamicCommands(0, commands);
    // Pins the premise of the test: if the controller began to give a range for this command, the
    // change could reach the answer by another way than the style. The items are printed when that
    // happens.
    int def = 0;
    std::string items;
    EXPECT_FALSE(controller.getSensorParamRange(2368, def, items)) << items;
    Answer narrowed = settings();
    EXPECT_EQ("(absent)", narrowed.text("WideDynamicRange"));
    EXPECT_EQ("50", narrowed.text("Brightness")) << "the rest is still answered";

    // With the default list back, the mode shows its old value again: the narrowing hid the value
    // and did not change it.
    ispsim::setDynamicCommands(0, ispsim::defaultDynamicCommands());
    EXPECT_EQ("OFF", settings().text("WideDynamicRange/Mode"));
}

TEST_F(ImagingTest, SetSendsExactlyTheValuesAndSavesTheScheme)
{
    // Three fields change and one, the exposure mode, repeats what is held. The mode still has to
    // be sent because an Exposure group requires it. The time 20000 is turned back into the
    // shutter key 1000000 / 20000 = 50.
    Answer a = call("imaging",
                    set("<tt:Brightness>60</tt:Brightness><tt:IrCutFilter>OFF</tt:IrCutFilter>"
                        "<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:MaxExposureTime>20000</tt:MaxExposureTime>"
                        "</tt:Exposure>"));
    ASSERT_EQ(200, a.response.status) << a.response.body;
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 60}, {KEY_DN_MODE, 2}, {KEY_MAX_SHUTTER, 50}}), sent())
        << "in request order; exposure mode AUTO is already held";
    // Asks the controller itself, so that the check does not rest on the service's own conversion
    // of the answer.
    int value = 0;
    ASSERT_TRUE(controller.getParameter(KEY_BRIGHTNESS, value));
    EXPECT_EQ(60, value);

    // Saved: a new start shows them.
    controller.uinit();
    // The same controller object is started again from the first module, after uinit() above, so
    // the fixture's settings() can go on asking it.
    std::vector<ModuleConfigure> modules = testsupport::modules();
    ASSERT_TRUE(controller.init(modules.front()));
    Answer again = settings();
    EXPECT_EQ("60", again.text("Brightness"));
    EXPECT_EQ("OFF", again.text("IrCutFilter"));
    EXPECT_EQ("20000", again.text("Exposure/MaxExposureTime"));
}

TEST_F(ImagingTest, BoundaryOffsetsAndResponseTimeSetTheThresholdsAndDelay)
{
    // The cut filter's group sits two Extension elements deep in the ONVIF settings; at another
    // depth it would be a different, unknown field.
    Answer a = call("imaging",
                    set("<tt:Extension><tt:Extension><tt:IrCutFilterAutoAdjustment>"
                        "<tt:BoundaryType>ToOn</tt:BoundaryType><tt:BoundaryOffset>0.5</tt:BoundaryOffset>"
                        "<tt:ResponseTime>PT1M</tt:ResponseTime></tt:IrCutFilterAutoAdjustment>"
                        "</tt:Extension></tt:Extension>"));
    ASSERT_EQ(200, a.response.status) << a.response.body;
    // The offset runs around the middle threshold 50 in steps of 50 for a full 1.0, so 0.5 gives
    // 50 + 0.5 * 50 = 75. PT1M is 60 seconds, the top of the response time range the options give.
    int threshold = 0, delay = 0;
    ASSERT_TRUE(controller.getParameter(146, threshold));
    ASSERT_TRUE(controller.getParameter(147, delay));
    EXPECT_EQ(75, threshold);
    EXPECT_EQ(60, delay);
}

// Each refused request: the fault, nothing sent, the scheme file as it was.
TEST_F(ImagingTest, RefusedSettingsChangeNothing)
{
    // The whole file is kept as text, so any rewrite with other contents is noticed. It must not
    // be empty, or two failed reads would compare equal and prove nothing.
    const std::string file = testsupport::readFile(kScheme0);
    ASSERT_FALSE(file.empty());
    // The name is only for the failure message; the settings go into the request through set().
    struct Case {
        const char* name;
        std::string settings;
    };
    // NaN and INF are legal XML floats, so they pass as numbers and have to be refused by value.
    // 35000 would need a shutter key of about 28.6, which no step holds. P1M is a month, with no
    // fixed number of seconds, while PT1M is a minute. In the last row Brightness 60 is valid by
    // itself, so the row shows that the whole request is checked before the first SET.
    const Case cases[] = {
        {"above the range", "<tt:Brightness>101</tt:Brightness>"},
        {"below the range", "<tt:Brightness>-1</tt:Brightness>"},
        {"between steps", "<tt:Brightness>50.5</tt:Brightness>"},
        {"NaN", "<tt:Brightness>NaN</tt:Brightness>"},
        {"infinite", "<tt:Contrast>INF</tt:Contrast>"},
        {"not a number", "<tt:Brightness>bright</tt:Brightness>"},
        {"empty", "<tt:Brightness></tt:Brightness>"},
        {"off the shutter ladder",
         "<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:MaxExposureTime>35000</tt:MaxExposureTime></tt:Exposure>"},
        {"unknown mode", "<tt:IrCutFilter>SOMETIMES</tt:IrCutFilter>"},
        {"a field no key holds",
         "<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:Priority>LowNoise</tt:Priority></tt:Exposure>"},
        {"normalized level above 1",
         "<tt:Extension><tt:Extension><tt:Extension><tt:NoiseReduction><tt:Level>1.5</tt:Level></"
         "tt:NoiseReduction></tt:Extension></tt:Extension></tt:Extension>"},
        {"duration with months", "<tt:Extension><tt:Extension><tt:IrCutFilterAutoAdjustment><tt:BoundaryType>"
                                 "ToOn</tt:BoundaryType><tt:ResponseTime>P1M</tt:ResponseTime></"
                                 "tt:IrCutFilterAutoAdjustment></tt:Extension></tt:Extension>"},
        {"foreign namespace", "<x:Brightness xmlns:x=\"http://example.com/x\">60</x:Brightness>"},
        {"one good one bad", "<tt:Brightness>60</tt:Brightness><tt:Contrast>200</tt:Contrast>"},
    };
    // The list of SETs is not cleared between cases, so one that slips through makes its own case
    // and the following ones fail; look at the first failing name.
    for (const Case& c : cases) {
        Answer a = call("imaging", set(c.settings));
        EXPECT_EQ(400, a.response.status) << c.name;
        EXPECT_EQ("env:Sender ter:InvalidArgVal ter:SettingsInvalid", a.faultCodes()) << c.name;
        EXPECT_EQ(SentList{}, sent()) << c.name;
        EXPECT_EQ(file, testsupport::readFile(kScheme0)) << c.name;
    }
    // 50 is the value at the start, so neither the refused 101 nor the valid 60 of the last case
    // was left in the controller.
    EXPECT_EQ("50", settings().text("Brightness"));
}

// The ISP refuses the second pair: the first gets its value back, and the answer says so.
TEST_F(ImagingTest, AnIspFailureRestoresWhatWasSent)
{
    // Makes the next SET of the contrast key fail, once. The brightness SET before it goes
    // through, which gives the service something to undo.
    ispsim::failNext(KEY_CONTRAST, 0, -1, 1);
    Answer a = call("imaging", set("<tt:Brightness>60</tt:Brightness><tt:Contrast>40</tt:Contrast>"));
    // The request itself was valid, so the fault is the receiver's with status 500, unlike the 400
    // of a refused value.
    EXPECT_EQ(500, a.response.status);
    EXPECT_EQ("env:Receiver ter:Action", a.faultCodes());
    // The refused contrast SET is in the list too, since the simulator records attempts. Only
    // brightness gets a second SET, back to 50; contrast never changed and needs none.
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 60}, {KEY_CONTRAST, 40}, {KEY_BRIGHTNESS, 50}}), sent());
    EXPECT_EQ("50", settings().text("Brightness"));
}

// A save the library cannot make is reported: the settings hold, the answer says they are not saved.
TEST_F(ImagingTest, ARefusedSaveIsAFault)
{
    // The scheme's path is one of the device's; hostPath() gives the place on the test machine
    // that stands for it. The file has to go first, because a directory cannot be created over it.
    const std::string path = testsupport::hostPath(kScheme0);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path); // a folder where the scheme file belongs: no rename over it
    Answer a = call("imaging", set("<tt:Brightness>61</tt:Brightness>"));
    EXPECT_EQ(500, a.response.status);
    EXPECT_EQ("env:Receiver ter:Action", a.faultCodes());
    EXPECT_NE(std::string::npos, a.text("Text").find("refused to save")) << a.text("Text");
    // One SET and no second one back to 50: a failed save, unlike a failed SET, does not undo the
    // settings.
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 61}}), sent());
}

TEST_F(ImagingTest, SchemesArePresets)
{
    // Names carry a space and tokens an underscore; clients choose by token, so the token is the
    // part that must not change.
    Answer list = call("imaging", std::string("<timg:GetPresets>") + kSource + "</timg:GetPresets>");
    EXPECT_EQ((std::vector<std::string>{"Scheme 0", "Scheme 1", "Scheme 2", "Scheme 3"}), list.texts("Name"));
    ASSERT_NE(nullptr, list.find("Preset"));
    EXPECT_STREQ("Scheme_0", list.find("Preset")->Attribute("token"));

    Answer chosen =
        call("imaging", std::string("<timg:SetCurrentPreset>") + kSource +
                            "<timg:PresetToken>Scheme_2</timg:PresetToken></timg:SetCurrentPreset>");
    EXPECT_EQ(200, chosen.response.status) << chosen.response.body;
    // Starts at -1, which is no scheme, so a call that leaves the variable alone cannot pass for a
    // right answer.
    int scheme = -1;
    ASSERT_TRUE(controller.getParamScheme(scheme));
    EXPECT_EQ(2, scheme);
    Answer current =
        call("imaging", std::string("<timg:GetCurrentPreset>") + kSource + "</timg:GetCurrentPreset>");
    EXPECT_STREQ("Scheme_2", current.find("Preset")->Attribute("token"));

    // One past the last scheme, a letter for the number, no number, another kind of token, and a
    // negative number. Each must be refused rather than read as some scheme, for example an empty
    // number as 0.
    for (const char* token : {"Scheme_4", "Scheme_x", "Scheme_", "Profile_1", "Scheme_-1"}) {
        Answer refused =
            call("imaging", std::string("<timg:SetCurrentPreset>") + kSource + "<timg:PresetToken>" + token +
                                "</timg:PresetToken></timg:SetCurrentPreset>");
        EXPECT_EQ("env:Sender ter:InvalidArgVal ter:NoImagingPreset", refused.faultCodes()) << token;
    }
    // Read again after the refusals: the scheme chosen above is still in force.
    ASSERT_TRUE(controller.getParamScheme(scheme));
    EXPECT_EQ(2, scheme);
}

TEST_F(ImagingTest, FocusMovesGoThroughTheLens)
{
    // Takes what goes inside the Focus element, so that a case can also send an empty one.
    auto move = [&](const std::string& focus) {
        return call("imaging", std::string("<timg:Move>") + kSource + "<timg:Focus>" + focus +
                                   "</timg:Focus></timg:Move>");
    };
    EXPECT_EQ("-1", call("imaging", std::string("<timg:GetMoveOptions>") + kSource + "</timg:GetMoveOptions>")
                        .text("Continuous/Speed/Min"));
    // The sign of the speed picks the direction, positive for far and negative for near. Its size
    // does not reach the ISP: 0.5 and -1 both end as one step of 1.
    EXPECT_EQ(200, move("<tt:Continuous><tt:Speed>0.5</tt:Speed></tt:Continuous>").response.status);
    EXPECT_EQ(200, move("<tt:Continuous><tt:Speed>-1</tt:Speed></tt:Continuous>").response.status);
    // The order of these two matters: the relative move is added to the position just set, 300 -
    // 20 = 280, and goes out as an absolute position.
    EXPECT_EQ(200, move("<tt:Absolute><tt:Position>300</tt:Position></tt:Absolute>").response.status);
    EXPECT_EQ(200, move("<tt:Relative><tt:Distance>-20</tt:Distance></tt:Relative>").response.status);
    // A step hands the focus to the host (focus mode 1) and steps once.
    EXPECT_EQ((SentList{{KEY_AUTO_FOCUS_MODE, 1},
                        {KEY_FOCUS_FAR, 1},
                        {KEY_AUTO_FOCUS_MODE, 1},
                        {KEY_FOCUS_NEAR, 1},
                        {KEY_MF_POSITION, 300},
                        {KEY_MF_POSITION, 280}}),
              sent());
    // The status gives the position the relative move ended at.
    EXPECT_EQ("280", call("imaging", std::string("<timg:GetStatus>") + kSource + "</timg:GetStatus>")
                         .text("FocusStatus20/Position"));
    // Drops the six SETs above, so the empty list checked after the loop speaks of the refused
    // moves alone.
    ispsim::clearCalls();
    // A speed beyond the -1 to 1 range, a position that is not whole, one that is not a number,
    // and a Focus element that asks for no move.
    for (const char* bad : {"<tt:Continuous><tt:Speed>2</tt:Speed></tt:Continuous>",
                            "<tt:Absolute><tt:Position>1.5</tt:Position></tt:Absolute>",
                            "<tt:Absolute><tt:Position>NaN</tt:Position></tt:Absolute>", ""}) {
        EXPECT_EQ("env:Sender ter:InvalidArgVal ter:SettingsInvalid", move(bad).faultCodes()) << bad;
    }
    EXPECT_EQ(SentList{}, sent());
    // Stop is answered with success although no move is under way.
    EXPECT_EQ(200, call("imaging", std::string("<timg:Stop>") + kSource + "</timg:Stop>").response.status);
}

TEST_F(ImagingTest, AnUnknownVideoSourceIsRefused)
{
    // The next number, zero, no number, another kind of token, and a number with a letter after
    // it. The last one fails if the number is read only as far as its digits go.
    for (const char* token :
         {"VideoSource_2", "VideoSource_0", "VideoSource_", "Profile_1", "VideoSource_01x"}) {
        Answer a = call("imaging", std::string("<timg:GetImagingSettings><timg:VideoSourceToken>") + token +
                                       "</timg:VideoSourceToken></timg:GetImagingSettings>");
        EXPECT_EQ("env:Sender ter:InvalidArgVal ter:NoSource", a.faultCodes()) << token;
    }
}

// Media: the profile names the video source and carries the encoder of a stream it can name.
TEST_F(OnvifTest, MediaProfileNamesTheSourceAndANameableEncoder)
{
    // The device has an H265 stream that this service's profile cannot name, so the encoder shown
    // is the H264 stream, 1280 wide, while the source keeps its full width of 2560.
    Answer profiles = call("media", "<trt:GetProfiles/>");
    EXPECT_EQ("VideoSource_1", profiles.text("VideoSourceConfiguration/SourceToken"));
    EXPECT_EQ("H264", profiles.text("VideoEncoderConfiguration/Encoding")) << "the H265 stream is left out";
    EXPECT_EQ("1280", profiles.text("VideoEncoderConfiguration/Resolution/Width"));
    EXPECT_EQ("2048", profiles.text("VideoEncoderConfiguration/RateControl/BitrateLimit"));
    ASSERT_NE(nullptr, profiles.find("Bounds"));
    EXPECT_STREQ("2560", profiles.find("Bounds")->Attribute("width"));
    EXPECT_EQ("2560", call("media", "<trt:GetVideoSources/>").text("Resolution/Width"));
    // The profile token is valid here, so the fault is about the operation and not about its
    // argument.
    EXPECT_EQ(
        "env:Receiver ter:ActionNotSupported",
        call("media", "<trt:GetStreamUri><trt:ProfileToken>Profile_1</trt:ProfileToken></trt:GetStreamUri>")
            .faultCodes());
    // One profile is offered, so the second token is unknown.
    EXPECT_EQ("env:Sender ter:InvalidArgVal ter:NoProfile",
              call("media", "<trt:GetProfile><trt:ProfileToken>Profile_2</trt:ProfileToken></trt:GetProfile>")
                  .faultCodes());
    // The token names a real configuration, but of a video source. Encoder operations must not
    // accept it just because it exists.
    EXPECT_EQ("env:Sender ter:InvalidArgVal ter:NoConfig",
              call("media", "<trt:GetVideoEncoderConfiguration><trt:ConfigurationToken>VideoSourceConfig_1"
                            "</trt:ConfigurationToken></trt:GetVideoEncoderConfiguration>")
                  .faultCodes());
}

} // namespace
