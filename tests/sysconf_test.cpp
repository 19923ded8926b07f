// System configuration: device families and the thermal override, scheme count, field copies,
// failure reports, release, and the sample machines.
#include "DevicePaths.h"
#include "sensor.h"

#include "KeyCodes.h"
#include "KeyText.h"
#include "ModuleConfigure.h"
#include "SensorFixture.h"
#include "SystemInfoParser.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <string>

using testsupport::writeFile;

namespace
{

using namespace devicepaths;

// Checks how initSysConf fills a SysConfig from a ModuleConfigure and the files under the device
// root, and how uinitSysConf releases it. Most tests write machine, style and diversity files, or
// install a sample device, and then compare the record with the text printed on the way. The
// merged style is parsed again to see which family's files were picked. The files must be in place
// before initSysConf runs, and a record must go through uinitSysConf before its variable is filled
// again, because it holds allocated style text.
class SysConfTest : public testsupport::SensorTest
{
  protected:
    // Each family's files say which they are: the style by its root's "family", the diversity
    // document by the tab it adds for any module whose detail holds (m=1).
    void writeMarkedFamilies()
    {
        // For "dome" this writes Style_dome.xml and StyleDiversity_dome.xml, and a merge of the
        // two reads as "dome/div-dome" in familyOf(). A style merged with another family's
        // diversity document would show two different halves.
        for (const char* family : {"ordinary", "dome", "thermal"}) {
            const std::string suffix = std::string(family) == "ordinary" ? ""
                                       : std::string(family) == "dome"   ? "_dome"
                                                                         : "_Thermal";
            writeFile(kStyleFolder + std::string("Style") + suffix + ".xml",
                      std::string("<style family=\"") + family + "\"><tab key=\"t\"><c id=\"" +
                          testsupport::num(KEY_BRIGHTNESS) + "\" value=\"1\"/></tab></style>");
            // AddAfter names the tab "t" that the style above holds, so the new tab becomes its
            // next sibling, which is where familyOf() looks for it.
            writeFile(kDiversityFolder + std::string("StyleDiversity") + suffix + ".xml",
                      std::string("<r m=\"1\"><AddAfter tab_key=\"t\"><tab key=\"div-") + family +
                          "\"/></AddAfter></r>");
        }
    }

    void setDeviceType(int id) { writeFile(kMachineInfo, "deviceType=" + std::to_string(id) + "\n"); }

    // Builds the record for a module with this detail text; out receives what was printed.
    SysConfig build(int channel, const std::string& detail, std::string* out = nullptr,
                    const std::string& parameters = "p")
    {
        // The id 42 has no effect on the family; RecordFieldsAndTooLongTexts expects it back in
        // the record.
        ModuleConfigure module;
        module.setModuleId(42);
        module.setDetail(detail);
        module.setParameters(parameters);
        SysConfig conf;
        std::memset(&conf, 0x5A, sizeof(conf)); // initSysConf must clear it
        testing::internal::CaptureStdout();
        // EXPECT rather than ASSERT: a fatal assertion cannot be used in a function that returns a
        // value, and the capture begun above must be ended before another can start.
        EXPECT_EQ(SNS_SUCCESS, initSysConf(channel, module, &conf));
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out != nullptr) {
            *out = printed;
        }
        // The copy carries the style pointer with it, so the caller has to pass the result to
        // uinitSysConf exactly once.
        return conf;
    }
};

// The document's root "family" and the tab the diversity document added.
std::string familyOf(const char* style)
{
    TiXmlDocument doc;
    doc.Parse(style, nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.RootElement();
    // An empty or unparsable style ends here as "none", which matches no expected family and so
    // fails the comparison instead of crashing it.
    if (root == nullptr || root->Attribute("family") == nullptr) {
        return "none";
    }
    std::string added = "-";
    // The styles written by these tests hold a single tab, so a second child element can only come
    // from the diversity document. Without one the result keeps the dash, as in "ordinary/-".
    const TiXmlElement* second =
        root->FirstChildElement() ? root->FirstChildElement()->NextSiblingElement() : nullptr;
    if (second != nullptr && second->Attribute("key") != nullptr) {
        added = second->Attribute("key");
    }
    return std::string(root->Attribute("family")) + "/" + added;
}

// Searched for as one unbroken piece of the output, so the order of the types and the three blanks
// before the tildes must match the printed condition exactly. The breaks between the literals do
// not count, since adjacent literals are joined.
const char kAcceptanceText[] =
    "DeviceType::IPCAMERA == p_stSysConf->nDeviceType || DeviceType::FACE_DETECT == p_stSysConf->nDeviceType "
    "|| "
    "DeviceType::VEHICLE_DETECT == p_stSysConf->nDeviceType || DeviceType::AIMULTI_OBJECT_DETECT == "
    "p_stSysConf->nDeviceType || DeviceType::IPDOME == p_stSysConf->nDeviceType || DeviceType::LPR == "
    "p_stSysConf->nDeviceType || DeviceType::IPP == p_stSysConf->nDeviceType || "
    "DeviceType::HUMAN_TEMPERATURE == "
    "p_stSysConf->nDeviceType || DeviceType::THERMAL_DEVICE == p_stSysConf->nDeviceType || "
    "DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE == p_stSysConf->nDeviceType || DeviceType::FISHEYE == "
    "p_stSysConf->nDeviceType || DeviceType::DOMECORE == p_stSysConf->nDeviceType || "
    "DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE == p_stSysConf->nDeviceType || "
    "DeviceType::BINOCULAR_DEVICE == "
    "p_stSysConf->nDeviceType || DeviceType::THERMAL_IPDOME == p_stSysConf->nDeviceType || "
    "DeviceType::DOMECORE_THERMAL_DEVICE == p_stSysConf->nDeviceType   ~~~Assertion failed.";

TEST_F(SysConfTest, DeviceFamiliesAndThermalOverride)
{
    struct Case {
        int id;
        int channel;
        const char* family;
        bool accepted;
    };
    // The thermal override depends on id and channel together: 13 goes from ordinary to thermal on
    // channel 2 and 19 from dome to thermal, while 104 stays dome and 8 is ordinary on channel 2.
    // The ids 0 and 5 are not accepted, yet initialisation goes on and gives them the dome family.
    const Case cases[] = {
        {13, 1, "ordinary", true}, {13, 2, "thermal", true}, {19, 1, "dome", true},
        {19, 2, "thermal", true},  {104, 1, "dome", true},   {104, 2, "dome", true},
        {0, 1, "dome", false},     {0, 2, "dome", false},    {1, 1, "ordinary", true},
        {8, 2, "ordinary", true},  {14, 2, "thermal", true}, {4, 1, "dome", true},
        {23, 2, "thermal", true},  {17, 2, "thermal", true}, {22, 1, "ordinary", true},
        {5, 1, "dome", false},
    };
    writeMarkedFamilies();
    for (const Case& c : cases) {
        setDeviceType(c.id);
        std::string out;
        // The detail is the same in each row and matches the m="1" rule of the diversity
        // documents, so a tab is always added and only id and channel decide the outcome.
        SysConfig conf = build(c.channel, "(m=1)", &out);
        const std::string name = "id " + std::to_string(c.id) + " channel " + std::to_string(c.channel);
        EXPECT_EQ(std::string(c.family) + "/div-" + c.family, familyOf(conf.szUIStyle)) << name;
        EXPECT_EQ(c.id, conf.nDeviceType) << name;
        if (c.accepted) {
            // Empty output also shows that the machine, style and diversity files were all found
            // and read, since a failed load prints a report.
            EXPECT_EQ("", out) << name;
        } else {
            EXPECT_NE(std::string::npos, out.find(kAcceptanceText)) << name << out;
            EXPECT_NE(std::string::npos, out.find("machineinfo, devicetype(" + std::to_string(c.id) +
                                                  ") error, must be 1 or 4 or 8 or 9 or 13\n"))
                << name;
        }
        // Each round builds a new record, so its style has to be released here or it would leak
        // once per row.
        uinitSysConf(&conf);
    }
}

TEST_F(SysConfTest, SchemeCountFromMaxScheme)
{
    struct Case {
        const char* detail;
        u32 schemes;
        const char* report; // part of what is printed, "" for nothing
    };
    // A missing, zero, negative or non-numeric count gives the default of 4, and a count above 64
    // is cut to 64. Schemes are numbered from 0, so with 65 the one scheme lost is number 64,
    // hence "64 to 64" in the report.
    const Case cases[] = {
        {"(sensor=VS2M27)", 4, ""},
        {"(max_scheme=6)", 6, ""},
        {"(max_scheme=1)", 1, ""},
        {"(max_scheme= 20)", 20, ""},
        {"(max_scheme=+6)", 6, ""}, // a sign is part of the number
        {"(max_scheme=-6)", 4, "nSchemeSum >= 1"},
        {"(max_scheme=64)", 64, ""},
        {"(max_scheme=65)", 64, "max_scheme(65) above 64: schemes 64 to 64 not kept"},
        {"(max_scheme=999999999)", 64, "nSchemeSum <= kMaxSchemeSum"},
        {"(max_scheme=0)", 4, "max_scheme(0) refused, 4 schemes used"},
        {"(max_scheme=-1)", 4, "nSchemeSum >= 1"},
        {"(max_scheme=many)", 4, "max_scheme(many) refused, 4 schemes used"},
    };
    writeMarkedFamilies();
    setDeviceType(1);
    for (const Case& c : cases) {
        std::string out;
        SysConfig conf = build(1, c.detail, &out);
        EXPECT_EQ(c.schemes, conf.nSchemeSum) << c.detail;
        if (*c.report == '\0') {
            EXPECT_EQ(std::string::npos, out.find("nSchemeSum")) << c.detail << out;
        } else {
            EXPECT_NE(std::string::npos, out.find(c.report)) << c.detail << out;
        }
        uinitSysConf(&conf);
    }
}

TEST_F(SysConfTest, RecordFieldsAndTooLongTexts)
{
    writeMarkedFamilies();
    setDeviceType(1);
    std::string out;
    SysConfig conf = build(1, "(max_scheme=5)", &out, "fps=25");
    EXPECT_EQ(42u, conf.moduleConfig.nModuleId);
    EXPECT_STREQ("xxx", conf.moduleConfig.szReserved1);
    EXPECT_STREQ("xxx", conf.moduleConfig.szReserved2);
    EXPECT_STREQ("(max_scheme=5)", conf.moduleConfig.szDetail);
    EXPECT_STREQ("fps=25", conf.moduleConfig.szParameters);
    // build() fills the record with 0x5A bytes beforehand, so a zero count and a null table show
    // that initSysConf really cleared them.
    EXPECT_EQ(0u, conf.nUIResourceSum);
    EXPECT_EQ(nullptr, conf.pstUIResource);
    uinitSysConf(&conf);

    // The max_scheme group has 14 characters, so the whole text has 614 and loses its last 103.
    // The group stands in front, so it is within the part that is kept.
    const std::string longDetail = "(max_scheme=6)" + std::string(600, 'd');
    const std::string longParameters(300, 'p');
    // The variable may be assigned again only because the style of the first record was released
    // just before. The captured output is replaced by each build, not extended.
    conf = build(1, longDetail, &out, longParameters);
    EXPECT_EQ(longDetail.substr(0, 511), conf.moduleConfig.szDetail);
    EXPECT_EQ(longParameters.substr(0, 255), conf.moduleConfig.szParameters);
    EXPECT_EQ(6u, conf.nSchemeSum);
    EXPECT_NE(std::string::npos, out.find("detail text of 614 characters cut to 511"));
    EXPECT_NE(std::string::npos, out.find("parameters text of 300 characters cut to 255"));
    uinitSysConf(&conf);

    // A text that just fits is copied whole, without a report.
    conf = build(1, std::string(511, 'd'), &out, std::string(255, 'p'));
    // These are the longest texts that fit, 511 and 255 characters plus the terminating zero, so a
    // limit that is off by one shows here.
    EXPECT_EQ(511u, std::strlen(conf.moduleConfig.szDetail));
    EXPECT_EQ(255u, std::strlen(conf.moduleConfig.szParameters));
    EXPECT_EQ("", out);
    uinitSysConf(&conf);
}

TEST_F(SysConfTest, MissingFilesAreReportedAndLeaveAnEmptyStyle)
{
    std::string out;
    // No file is written first, so the clean root of the fixture lacks all three. build() still
    // expects SNS_SUCCESS: missing files are reported but do not fail the initialisation.
    SysConfig conf = build(1, "", &out);
    EXPECT_NE(
        std::string::npos,
        out.find("SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", "
                 "machineInfo)   ~~~Assertion failed."));
    EXPECT_NE(std::string::npos,
              out.find("loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
                       "getFileLen(strStyleFileName.c_str())) > 0   ~~~Assertion failed."));
    EXPECT_NE(std::string::npos,
              out.find("loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, "
                       "getFileLen(strStyleDivFileName.c_str())) > 0   ~~~Assertion failed."));
    // The style must be an empty text and not a null pointer, so that it can be handed to a parser
    // without a check.
    ASSERT_NE(nullptr, conf.szUIStyle);
    EXPECT_STREQ("", conf.szUIStyle);
    EXPECT_EQ(4u, conf.nSchemeSum);
    uinitSysConf(&conf);
}

TEST_F(SysConfTest, EmptyDiversityFileLetsTheBaseStylePass)
{
    setDeviceType(1);
    writeFile(std::string(kStyleFolder) + "Style.xml",
              "<style family=\"ordinary\">  <tab key=\"t\"/></style>");
    writeFile(std::string(kDiversityFolder) + "StyleDiversity.xml", "");
    std::string out;
    SysConfig conf = build(1, "", &out);
    // An empty file is reported twice, first because loading it yields no bytes and then because
    // the empty text does not parse as XML.
    EXPECT_NE(std::string::npos, out.find("loadFromFile(strStyleDivFileName.c_str()"));
    EXPECT_NE(std::string::npos, out.find("doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)"));
    EXPECT_EQ("ordinary/-", familyOf(conf.szUIStyle));
    // The file has no blank before the slash, but TinyXML writes one, so finding it proves that
    // the style was parsed and printed again, not copied.
    EXPECT_NE(std::string::npos, std::string(conf.szUIStyle).find("<tab key=\"t\" />")); // re-serialised
    uinitSysConf(&conf);
}

TEST_F(SysConfTest, ReleaseFreesTheEntryTextsAndTheStyle)
{
    SysConfig conf = {};
    // The release frees this pointer, so the text must come from strdup; a string literal could
    // not be freed.
    conf.szUIStyle = strdup("<style/>");
    uinitSysConf(&conf); // no resource table: only the style
    EXPECT_EQ(nullptr, conf.szUIStyle);

    // The array lives on the stack, so the release may free the texts in it but never the array
    // itself. The second entry has no common file, which covers a null text beside a set one.
    UIResourceEntry entries[2] = {};
    entries[0].szCommonFile = strdup("common.json");
    entries[0].szLanguageFile = strdup("en.json");
    entries[1].szLanguageFile = strdup("de.json");
    conf.pstUIResource = entries;
    conf.nUIResourceSum = 2;
    conf.szUIStyle = strdup("<style/>");
    uinitSysConf(&conf); // the leak checker of the sanitizer build sees a missed text
    EXPECT_EQ(nullptr, entries[0].szCommonFile);
    EXPECT_EQ(nullptr, entries[1].szLanguageFile);
    EXPECT_EQ(entries, conf.pstUIResource); // the array is the owner's
    // A null record must be accepted and do nothing.
    uinitSysConf(nullptr);
}

// The sample machines start each of their channels without a report, on the expected family.
TEST_F(SysConfTest, SampleMachines)
{
    struct Case {
        const char* kind;
        int channel;
        int deviceType;
        const char* family;
        u32 schemes;
    };
    const Case cases[] = {
        {"ipc", 1, 1, "ipc", 4},      {"dome", 1, 4, "dome", 4},        {"lpr", 1, 8, "ipc", 4},
        {"thermal", 1, 14, "ipc", 4}, {"thermal", 2, 14, "thermal", 4},
    };
    for (const Case& c : cases) {
        // Without this, files of the previous kind could remain and be picked up by the next
        // machine.
        testsupport::cleanRoot();
        testsupport::installSampleDevice(c.kind);
        std::vector<ModuleConfigure> modules;
        ASSERT_TRUE(testsupport::readModules(modules)) << c.kind;
        // Stops the test before the index below could leave the list. Channels count from 1, so
        // channel 2 of the thermal machine needs a second module.
        ASSERT_GE(modules.size(), static_cast<size_t>(c.channel)) << c.kind;
        const ModuleConfigure& module = modules[c.channel - 1];
        // Left uninitialised on purpose of no value: initSysConf clears the record before filling
        // it.
        SysConfig conf;
        testing::internal::CaptureStdout();
        EXPECT_EQ(SNS_SUCCESS, initSysConf(c.channel, module, &conf));
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << c.kind << " " << c.channel;
        EXPECT_EQ(c.deviceType, conf.nDeviceType) << c.kind;
        EXPECT_EQ(c.schemes, conf.nSchemeSum) << c.kind;
        TiXmlDocument doc;
        doc.Parse(conf.szUIStyle, nullptr, TIXML_ENCODING_UTF8);
        ASSERT_NE(nullptr, doc.RootElement()) << c.kind;
        EXPECT_STREQ(c.family, doc.RootElement()->Attribute("family")) << c.kind << " " << c.channel;
        uinitSysConf(&conf);
    }
}

} // namespace
