// Style merge: detail-field readers, rule matching, tab operations, the nesting bound, sample data.
#include "DevicePaths.h"
#include "SensorFile.h"
#include "StyleXml.h"
#include "sensor.h"

#include "ModuleConfigure.h"
#include "SensorFixture.h"
#include "SmallStack.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using testsupport::readFile;

namespace
{

using namespace devicepaths;

// The document as compact text, so documents compare without their formatting.
std::string canonical(const std::string& xml)
{
    // The parse result is not checked, so a text with errors gives whatever tree TinyXML kept.
    // Stream printing leaves out line breaks and indentation, so two texts compare equal when
    // their trees print alike.
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    doc.Accept(&printer);
    return printer.Str();
}

// The struct starts zeroed and at most size - 1 characters are copied, so szDetail stays
// terminated. A longer detail is cut without notice.
ModuleConfig moduleWithDetail(const std::string& detail)
{
    ModuleConfig module = {};
    std::strncpy(module.szDetail, detail.c_str(), sizeof(module.szDetail) - 1);
    return module;
}

// Runs mergeStyle on a malloc copy of base, the way the system configuration does.
std::string merge(const std::string& base, const std::string& diversity, const std::string& detail,
                  std::string* printed = nullptr)
{
    ModuleConfig module = moduleWithDetail(detail);
    // The merge receives the address of this pointer and the merged text may be longer than base,
    // so the text is read and freed through style after the call, not through an earlier copy of
    // the pointer.
    char* style = static_cast<char*>(std::malloc(base.size() + 1));
    std::memcpy(style, base.c_str(), base.size() + 1);
    // Failure reports go to stdout. GoogleTest allows one stdout capture at a time, so a test must
    // not hold its own capture while it calls this helper.
    testing::internal::CaptureStdout();
    const int result = mergeStyle(1, &module, &style, diversity.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed != nullptr) {
        *printed = out;
    }
    // Success is expected for failing inputs too: FailureReports passes unparsable texts through
    // here, and only the printed report tells them apart.
    EXPECT_EQ(SNS_SUCCESS, result);
    std::string merged = style;
    std::free(style);
    EXPECT_EQ(merged, readFile(kMergedStyle)); // the caller's text is what the merged file holds
    return merged;
}

class StyleMergeTest : public testsupport::SensorTest
{
};

TEST_F(StyleMergeTest, DetailFieldToStr)
{
    struct Case {
        const char* name;
        const char* detail;
        const char* field;
        int result;
        const char* value;
    };
    // The search takes the first "name=" it meets, even inside a longer name: looking for lensId
    // in "(maxlensId=7)(lensId=3)" gives 7. The value runs from = to the next ), so "(a=1(b=2)"
    // gives "1(b=2". Without that ) the field counts as absent.
    const Case cases[] = {
        {"plain field", "(sensor=VS2M27)(lensId=3)", "lensId", 0, "3"},
        {"absent field", "(sensor=VS2M27)", "lensId", -1, ""},
        {"name inside a longer name", "(maxlensId=7)(lensId=3)", "lensId", 0, "7"},
        {"missing own )", "(a=1(b=2)", "a", 0, "1(b=2"},
        {"no ) after =", "(sensor=VS2M27)(lensId=3", "lensId", -1, ""},
        {"no = after the name", "(lensId)", "lensId", -1, ""},
        {"empty value", "(lensId=)", "lensId", 0, ""},
        {"value of 9 characters", "(sensor=ABCDEFGHI)", "sensor", 0, "ABCDEFGHI"},
        {"value longer than 9 characters is cut", "(sensor=ABCDEFGHIJKL)", "sensor", 0, "ABCDEFGHI"},
    };
    for (const Case& c : cases) {
        // Zeroed and larger than the 9 characters plus terminator a value can take, so the failing
        // cases compare as "" and out[9] shows whether the cut was kept.
        char out[16] = {};
        EXPECT_EQ(c.result, getDetailFieldToStr(c.detail, c.field, out)) << c.name;
        EXPECT_STREQ(c.value, out) << c.name;
        EXPECT_EQ(0, out[9]) << c.name; // never more than 9 characters
    }
}

TEST_F(StyleMergeTest, DetailFieldTou32)
{
    struct Case {
        const char* detail;
        int result;
        u32 value;
    };
    // The number is read from the text value, which is cut to 9 characters first: 12345678901
    // becomes 123456789. Leading blanks are skipped and reading stops at the first character that
    // is no digit, so " -3x" gives -3, which wraps to 4294967293 as u32. Text without digits gives
    // 0 and still counts as success.
    const Case cases[] = {
        {"(max_scheme=6)", 0, 6},
        {"(lensId=3)", -1, 1234},
        {"(max_scheme= -3x)", 0, static_cast<u32>(-3)},
        {"(max_scheme=abc)", 0, 0},
        {"(max_scheme=12345678901)", 0, 123456789},
    };
    for (const Case& c : cases) {
        // A start value that no successful case produces, so the absent field also proves that the
        // target is left untouched on failure.
        u32 value = 1234;
        EXPECT_EQ(c.result, getDetailFieldTou32(c.detail, "max_scheme", &value)) << c.detail;
        EXPECT_EQ(c.value, value) << c.detail;
    }
}

// The order a, b, c matters: the expected results tell deletion, insertion and replacement apart
// by position as well as by id.
const char kBase[] = "<?xml version=\"1.0\" ?>"
                     "<style><tab key=\"a\"><c id=\"1\" value=\"1\"/></tab>"
                     "<tab key=\"b\"><c id=\"2\" value=\"2\"/></tab>"
                     "<tab key=\"c\"><c id=\"3\" value=\"3\"/></tab></style>";

TEST_F(StyleMergeTest, RulesAgainstMergedResult)
{
    // All the cases share this detail, so a rule applies when sensor, lensId or isInfrared agrees
    // with one of these values.
    const std::string detail = "(sensor=VS2M27)(lensId=3)(isInfrared=1)";
    // Left without its closing tag so that the cases can append tabs; the loop adds "</style>".
    const std::string head = "<?xml version=\"1.0\" ?><style>";
    const std::string tabA = "<tab key=\"a\"><c id=\"1\" value=\"1\"/></tab>";
    const std::string tabB = "<tab key=\"b\"><c id=\"2\" value=\"2\"/></tab>";
    const std::string tabC = "<tab key=\"c\"><c id=\"3\" value=\"3\"/></tab>";
    struct Case {
        const char* name;
        std::string diversity;
        std::string expected;
    };
    // Attributes of a rule are alternatives, and commas separate alternatives within one value.
    // Rules and operations run in document order on the result so far. For example, AddAfter b
    // inserts a second tab a, giving a, b, a, c; Delete a then removes the first one, leaving b,
    // a, c. Modify replaces the whole tab including its key, so of two Modify rules on b only id
    // 21 remains. Names and keys are case sensitive: delete and tab key A select nothing.
    const Case cases[] = {
        {"no rule matches", "<r sensor=\"VS4M10\"><Delete tab_key=\"a\"/></r>", head + tabA + tabB + tabC},
        {"two-item selector", "<r sensor=\"VS4M10,VS2M27\"><Delete tab_key=\"b\"/></r>", head + tabA + tabC},
        {"only the second attribute matches, applied once",
         "<r sensor=\"VS4M10\" lensId=\"3\"><AddAfter tab_key=\"a\"><tab key=\"n\"/></AddAfter></r>",
         head + tabA + "<tab key=\"n\"/>" + tabB + tabC},
        {"two matching attributes, applied once",
         "<r lensId=\"3\" isInfrared=\"1\"><AddAfter tab_key=\"a\"><tab key=\"n\"/></AddAfter></r>",
         head + tabA + "<tab key=\"n\"/>" + tabB + tabC},
        {"an operation takes the first tab with its key",
         "<r lensId=\"3\"><AddAfter tab_key=\"b\"><tab key=\"a\"><c id=\"4\" value=\"4\"/></tab></AddAfter>"
         "<Delete tab_key=\"a\"/></r>",
         head + tabB + "<tab key=\"a\"><c id=\"4\" value=\"4\"/></tab>" + tabC},
        {"two rules modify one tab",
         "<r1 lensId=\"3\"><Modify tab_key=\"b\"><tab key=\"b\"><c id=\"20\" "
         "value=\"1\"/></tab></Modify></r1>"
         "<r2 isInfrared=\"1\"><Modify tab_key=\"b\"><tab key=\"b\"><c id=\"21\" "
         "value=\"1\"/></tab></Modify></r2>",
         head + tabA + "<tab key=\"b\"><c id=\"21\" value=\"1\"/></tab>" + tabC},
        {"Modify renames the tab for later operations",
         "<r lensId=\"3\"><Modify tab_key=\"a\"><tab key=\"z\"><c id=\"9\" value=\"9\"/></tab></Modify>"
         "<Delete tab_key=\"a\"/><AddAfter tab_key=\"z\"><tab key=\"y\"/></AddAfter></r>",
         head + "<tab key=\"z\"><c id=\"9\" value=\"9\"/></tab><tab key=\"y\"/>" + tabB + tabC},
        {"a tab inserted by AddAfter is the target of a later Modify",
         "<r lensId=\"3\"><AddAfter tab_key=\"a\"><tab key=\"n\"><c id=\"5\" value=\"5\"/></tab></AddAfter>"
         "<Modify tab_key=\"n\"><tab key=\"n\"><c id=\"6\" value=\"6\"/></tab></Modify></r>",
         head + tabA + "<tab key=\"n\"><c id=\"6\" value=\"6\"/></tab>" + tabB + tabC},
        {"unknown operation changes nothing, later ones run",
         "<r lensId=\"3\"><Rename tab_key=\"a\"/><delete tab_key=\"b\"/><Delete tab_key=\"c\"/></r>",
         head + tabA + tabB},
        {"unknown tab key changes nothing",
         "<r lensId=\"3\"><Delete tab_key=\"x\"/><Modify tab_key=\"A\"><tab key=\"q\"/></Modify></r>",
         head + tabA + tabB + tabC},
        {"rule without operations, next rule applies",
         "<r lensId=\"3\"/><r2 lensId=\"3\"><Delete tab_key=\"a\"/></r2>", head + tabB + tabC},
        {"rule without attributes", "<r><Delete tab_key=\"a\"/></r>", head + tabA + tabB + tabC},
        {"operation without tab_key is passed over", "<r lensId=\"3\"><Delete/><Delete tab_key=\"c\"/></r>",
         head + tabA + tabB},
        {"Modify without content is passed over", "<r lensId=\"3\"><Modify tab_key=\"a\"/></r>",
         head + tabA + tabB + tabC},
        {"empty diversity text", "", head + tabA + tabB + tabC},
    };
    for (const Case& c : cases) {
        const std::string expected = c.expected + "</style>";
        // Both sides go through canonical because the merged text carries the printer's formatting
        // while the expected one is written without any.
        EXPECT_EQ(canonical(expected), canonical(merge(kBase, c.diversity, detail))) << c.name;
    }
}

TEST_F(StyleMergeTest, FiveCharacterAgreement)
{
    struct Case {
        const char* module;
        const char* rule;
        bool matches;
    };
    // Values are compared over five characters at most, the terminator included. ABCDEF and ABCDEG
    // agree because they differ only at the sixth; ABCD and ABCDE do not, because the fifth is the
    // end of one and E in the other. Each item of a comma list is compared by itself, so "x,ab"
    // does not match abc.
    const Case cases[] = {
        {"abc", "abc", true},       {"ABCDEF", "ABCDEG", true}, {"VS2M27X", "VS2M27", true},
        {"IMX", "IMX3", false},     {"ABCD", "ABCDE", false},   {"VS2M2", "VS2M27", true},
        {"VS4M1", "VS2M27", false}, {"abc", "x,abc", true},     {"abc", "x,ab", false},
    };
    for (const Case& c : cases) {
        const std::string diversity = std::string("<r sensor=\"") + c.rule + "\"><Delete tab_key=\"a\"/></r>";
        const std::string merged = merge(kBase, diversity, std::string("(sensor=") + c.module + ")");
        // The only operation deletes tab a, so its key is missing from the merged text exactly
        // when the rule matched.
        EXPECT_EQ(c.matches, merged.find("key=\"a\"") == std::string::npos) << c.module << " / " << c.rule;
    }
}

TEST_F(StyleMergeTest, FailureReports)
{
    struct Case {
        const char* name;
        std::string base;
        std::string diversity;
        // The failed condition as it is printed, spaces included. Rewording that condition in the
        // merge code changes the text expected here.
        const char* report;
    };
    // The cases follow the merge's steps: parse the style, parse the diversity text, find a first
    // rule, find its first operation, find a first tab. Each input passes the steps before the one
    // it is meant to fail.
    const Case cases[] = {
        {"base does not parse", "<style><tab", "<r/>", "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"},
        {"diversity does not parse", kBase, "<r",
         "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)"},
        {"diversity without rules", kBase, "<!-- nothing -->",
         "NULL != (node_first = doc_style_div.RootElement())"},
        {"rule without operation", kBase, "<r lensId=\"3\"/>",
         "NULL != (node_second = node_first->FirstChildElement())"},
        {"style without tabs", "<style/>", "<r lensId=\"3\"><Delete tab_key=\"a\"/></r>",
         "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"},
    };
    for (const Case& c : cases) {
        std::string out;
        merge(c.base, c.diversity, "(lensId=3)", &out);
        EXPECT_NE(std::string::npos, out.find(std::string(c.report) + "   ~~~Assertion failed."))
            << c.name << out;
    }
}

TEST_F(StyleMergeTest, MatchingIsTracedAtDebugLevel)
{
    // Set before the merge so that its trace is captured. The first attribute does not match, so
    // the trace must go on to the second.
    testsupport::setDebugFlags("6\n");
    std::string out;
    merge(kBase, "<r sensor=\"VS4M10\" lensId=\"3\"><Delete tab_key=\"a\"/></r>", "(sensor=VS2M27)(lensId=3)",
          &out);
    EXPECT_NE(std::string::npos,
              out.find("modi_attr->Name()(sensor), modi_attr->Value()(VS4M10) nVal(VS2M27)\n"));
    // The newline directly after the value matters: only the sensor line also shows the module's
    // own value as nVal.
    EXPECT_NE(std::string::npos, out.find("modi_attr->Name()(lensId), modi_attr->Value()(3)\n"));
    EXPECT_EQ(std::string::npos, out.find("<style>")); // the document is printed above level 6 only

    testsupport::setDebugFlags("7\n");
    // With empty diversity and detail texts no rule can run, yet the document is still printed at
    // this level.
    merge(kBase, "", "", &out);
    EXPECT_NE(std::string::npos, out.find("[sensor info] file:SensorFile fun:mergeStyle"));
    EXPECT_NE(std::string::npos, out.find("<tab key=\"b\">"));
}

TEST_F(StyleMergeTest, MergedTextIsKeptWhenTheFileCannotBeWritten)
{
    // A folder in the merged file's place: the document cannot be written; the merged text is the
    // one in memory all the same, never the file's (an empty or short text would shrink the layout).
    std::filesystem::create_directories(testsupport::hostPath(kMergedStyle));
    ModuleConfig module = moduleWithDetail("");
    char* style = strdup(kBase);
    // The merge helper cannot be used here, since it compares the result with the merged file and
    // a folder stands in that place.
    testing::internal::CaptureStdout();
    EXPECT_EQ(SNS_SUCCESS, mergeStyle(1, &module, &style, ""));
    const std::string out = testing::internal::GetCapturedStdout();
    // The document is written under a temporary name and then renamed. Renaming a file onto a
    // folder fails, which makes this the step that reports.
    EXPECT_NE(std::string::npos, out.find("0 == rename(temp_name, file_name)   ~~~Assertion failed.")) << out;
    EXPECT_TRUE(std::filesystem::is_directory(testsupport::hostPath(kMergedStyle)));
    EXPECT_EQ(canonical(kBase), canonical(style));
    std::free(style);
}

// TinyXML's tree depth after a parse, found without recursion.
int treeDepth(const TiXmlNode* node)
{
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> stack;
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        // Nodes directly under the document count as level 1, so "<a><b/></a>" has depth 2. The
        // order of visits does not matter, as only the largest depth is kept.
        stack.push_back({child, 1});
    }
    while (!stack.empty()) {
        auto [current, depth] = stack.back();
        stack.pop_back();
        // Text, comments and declarations are pushed along with elements but add no level and hold
        // no children to follow.
        if (current->ToElement() == nullptr) {
            continue;
        }
        deepest = std::max(deepest, depth);
        for (const TiXmlNode* child = current->FirstChild(); child != nullptr; child = child->NextSibling()) {
            stack.push_back({child, depth + 1});
        }
    }
    return deepest;
}

int tinyXmlDepth(const std::string& text)
{
    std::string padded = text;
    // TinyXML may step up to three bytes past a lead byte that ends the text. The extra zero bytes
    // keep that step inside the string and still read as its end.
    padded.append(8, '\0');
    TiXmlDocument doc;
    doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return treeDepth(&doc);
}

// The bound is only as good as the scanner's agreement with TinyXML on where elements start and
// end: tricky texts, then random ones built from the tokens that move TinyXML's position.
TEST_F(StyleMergeTest, NestingDepthAgreesWithTinyXml)
{
    // Tags inside comments, CDATA, declarations and quoted values must not count, while damaged
    // markup must end elements where TinyXML ends them. In "<a>text \xE3<b><c></c></a>" the lead
    // byte takes the next two bytes with it, so "<b" is swallowed as text: c sits at level 2 and
    // the depth is 2, not 3.
    const std::vector<std::string> tricky = {
        "<a><b><c/></b></a>",
        "<a><!-- <b><c> --><d/></a>",
        "<a><![CDATA[<b><c>]]><d><e/></d></a>",
        "<a x=\"<b>\" y='</a>'><c/></a>",
        "<?xml version=\"1.0\" encoding=\"</a>\"?><a><b/></a>",
        "<?xml version=\"1\"<a><b/></a>",
        "<!DOCTYPE a [<!ELEMENT a ANY>]><a><b><c/></b></a>",
        "<a>text \xE3<b><c></c></a>",
        "<a x=\"\xE3\"\"><b><c/></b></a>",
        "<a>&#60;<b>&lt;</b>&#x3c;<c/></a>",
        "<a><b></a>",
        "<a><b/><b/><b><c><d/></c></b></a><e><f/></e>",
        "<a b=c><d/></a>",
        "<a\n  b = \"1\"\n><c\t/></a>",
        "<a><b></bx></b></a>",
        "\xEF\xBB\xBF<a><b/></a>",
        "<a><?pi <b><c>?><d/></a>",
        "<a><_b><\xC3\xA9><c/></\xC3\xA9></_b></a>",
        "<a>x\xF0",
    };
    for (const std::string& text : tricky) {
        EXPECT_EQ(tinyXmlDepth(text), stylexml::nestingDepth(text.c_str(), 1000)) << text;
    }

    // Whole tags build up depth; the loose quotes, openers, closers and lead bytes make random
    // neighbours swallow or cut each other.
    const std::vector<std::string> tokens = {
        "<a>", "<b x=\"1\">", "</a>", "</b>",  "<c/>", "<a",   ">",         "/>",  "\"",
        "'",   "=",           " ",    "t",     "<!--", "-->",  "<![CDATA[", "]]>", "<?xml ",
        "?>",  "<!",          "&",    "&#12;", "\xE3", "\xC3", "</",
    };
    // The fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    // Both ends of this distribution are included, hence size() - 1.
    std::uniform_int_distribution<size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            text += tokens[pick(random)];
        }
        // A text has at most 40 tokens and no token opens more than one element, so the limit of
        // 1000 is never reached. ASSERT stops at the first mismatch and prints its text instead of
        // flooding the output.
        ASSERT_EQ(tinyXmlDepth(text), stylexml::nestingDepth(text.c_str(), 1000)) << text;
    }
}

// nested(2) gives "<e><e></e></e>", so the depth equals levels and each level costs 7 bytes.
std::string nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += "<e>";
    }
    for (int i = 0; i < levels; ++i) {
        text += "</e>";
    }
    return text;
}

TEST_F(StyleMergeTest, DepthBoundIsSixtyFourLevels)
{
    TiXmlDocument doc;
    // Exactly the bound is still accepted; one level more, below, is the first refusal.
    EXPECT_TRUE(stylexml::parse(doc, nested(stylexml::kMaxDepth).c_str(), report::Origin{}));
    testing::internal::CaptureStdout();
    testsupport::setDebugFlags("4\n");
    EXPECT_FALSE(stylexml::parse(doc, nested(stylexml::kMaxDepth + 1).c_str(), report::Origin{}));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("nested deeper than 64"));
    // The document still held the 64-level tree from the first parse, so a missing root shows that
    // a refusal also discards earlier content.
    EXPECT_EQ(nullptr, doc.RootElement());
}

// After a whole start the controller parses its merged text as its own (no nesting scan, no
// padded copy): the text must end with ">" and a newline, so no parse steps past it, and parse to
// the same document as through the scan.
TEST_F(StyleMergeTest, MergedTextParsesAsOwnText)
{
    // The rule and AddAfter elements take two levels, so 62 levels of content bring the diversity
    // text to exactly 64. Once inserted beside the tab under style, the same content reaches only
    // level 63.
    const std::string deepRule = "<rule lensId=\"3\"><AddAfter tab_key=\"t\">" +
                                 nested(stylexml::kMaxDepth - 2) + "</AddAfter></rule>";
    struct Case {
        const char* name;
        std::string base;
        std::string diversity;
    };
    // In the third case the lead byte claims four bytes and so swallows "</t", which costs the tab
    // its end tag. The last one stops in the middle of a tag.
    const Case cases[] = {
        {"base at the bound", nested(stylexml::kMaxDepth), ""},
        {"rule content at its deepest", "<style><tab key=\"t\"/></style>", deepRule},
        {"text ending in a UTF-8 lead byte", "<style><tab key=\"t\">x\xF0</tab></style>", ""},
        {"base that breaks off", "<style><tab key=\"t\"><item id=\"1\"", ""},
    };
    for (const Case& c : cases) {
        const std::string merged = merge(c.base, c.diversity, "(lensId=3)");
        // A base that cannot be parsed may leave an empty text, for which size() - 2 would wrap
        // around and substr would throw.
        if (!merged.empty()) {
            EXPECT_EQ(merged.substr(merged.size() - 2), ">\n") << c.name;
        }
        TiXmlDocument own;
        TiXmlDocument scanned;
        // Only agreement is required, not success: a text that one way of parsing refuses must be
        // refused by the other as well.
        EXPECT_EQ(stylexml::parse(own, merged.c_str(), report::Origin{}, stylexml::Source::Own),
                  stylexml::parse(scanned, merged.c_str(), report::Origin{}))
            << c.name;
        TiXmlPrinter a;
        TiXmlPrinter b;
        own.Accept(&a);
        scanned.Accept(&b);
        EXPECT_EQ(std::string(a.CStr()), std::string(b.CStr())) << c.name;
    }
}

// Carries the inputs into the function run on the small stack and the results back out.
struct DeepMerge {
    std::string base;
    std::string diversity;
    std::string merged;
    std::string out;
};

// Run on a camera application's small stack: without the bound TinyXML's recursion overflows it.
DeepMerge mergeOnSmallStack(const std::string& base, const std::string& diversity)
{
    DeepMerge job{base, diversity, "", ""};
    // The lambda holds job by reference and job is read right after, so runOnSmallStack must not
    // return before the lambda has finished.
    EXPECT_TRUE(testsupport::runOnSmallStack([&job] {
        ModuleConfig module = moduleWithDetail("(lensId=3)");
        char* style = strdup(job.base.c_str());
        testing::internal::CaptureStdout();
        mergeStyle(1, &module, &style, job.diversity.c_str());
        job.out = testing::internal::GetCapturedStdout();
        job.merged = style;
        std::free(style);
    }));
    return job;
}

TEST_F(StyleMergeTest, DeeplyNestedDocumentsAreRefused)
{
    const std::string deep = nested(10000);
    const DeepMerge asStyle = mergeOnSmallStack(deep, "<r lensId=\"3\"><Delete tab_key=\"a\"/></r>");
    EXPECT_NE(std::string::npos, asStyle.out.find("doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"));
    // A refused style leaves nothing to merge into, so the text comes back empty rather than as
    // the unmerged input.
    EXPECT_EQ("", asStyle.merged);

    // The Delete stands before the deep part and names a tab that kBase has. An unchanged result
    // therefore shows that the whole diversity text is refused, not just its deep end.
    const std::string deepRule = "<r lensId=\"3\"><Delete tab_key=\"a\"/>" + deep + "</r>";
    const DeepMerge asDiversity = mergeOnSmallStack(kBase, deepRule);
    EXPECT_NE(std::string::npos,
              asDiversity.out.find("doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)"));
    EXPECT_EQ(canonical(kBase), canonical(asDiversity.merged)); // the rule was not applied
}

// Text placed right before an inaccessible page: a read past its terminator faults.
class GuardedText
{
  public:
    // Maps two pages, closes the second and places the text so that its terminator is the last
    // byte of the first. With pages of 4096 bytes, a text of 22 characters starts at offset 4073
    // and its terminator is at 4095. The text and its terminator must fit in one page, or the
    // start would lie before the mapping.
    explicit GuardedText(const std::string& text)
    {
        m_nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_pMemory = static_cast<char*>(
            mmap(nullptr, 2 * m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(m_pMemory + m_nPage, m_nPage, PROT_NONE);
        m_pText = m_pMemory + m_nPage - (text.size() + 1);
        std::memcpy(m_pText, text.c_str(), text.size() + 1);
    }
    ~GuardedText() { munmap(m_pMemory, 2 * m_nPage); }
    // The object owns the mapping; a copy would unmap the same pages a second time.
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    // Points into the mapping, so it is valid only while this object lives.
    const char* text() const { return m_pText; }

  private:
    size_t m_nPage = 0;
    char* m_pMemory = nullptr;
    char* m_pText = nullptr;
};

// TinyXML steps over a whole UTF-8 sequence from its lead byte, also past the terminator when the
// text ends inside one; the style texts must still be read only within their buffers.
TEST_F(StyleMergeTest, TextEndingInsideAUtf8SequenceIsReadWithinItsBuffer)
{
    // The lead byte \xE3 stands for three bytes. With pages of 4096 bytes it lies at offset 4094
    // and the terminator at 4095, so the third byte would already be in the closed page. \xF0
    // stands for four and reaches one byte further.
    const GuardedText style("<style><tab key=\"a\">x\xE3");
    const GuardedText diversity("<r lensId=\"3\">\xF0");
    TiXmlDocument doc;
    EXPECT_FALSE(stylexml::parse(doc, style.text(), report::Origin{}));
    EXPECT_FALSE(stylexml::parse(doc, diversity.text(), report::Origin{}));

    ModuleConfig module = moduleWithDetail("(lensId=3)");
    // The merge needs a malloc text that it can replace, so in that call only the diversity text
    // is guarded. The guarded style is read directly by the parse above and by getDnaStyle below.
    char* base = strdup(style.text());
    testing::internal::CaptureStdout();
    EXPECT_EQ(SNS_SUCCESS, mergeStyle(1, &module, &base, diversity.text()));
    std::string out;
    EXPECT_EQ(SNS_SUCCESS, getDnaStyle(1, style.text(), out, true));
    // Ends the capture; the reports themselves do not matter here, only that no read faults.
    testing::internal::GetCapturedStdout();
    std::free(base);
}

struct SampleFamily {
    const char* style;
    const char* diversity;
};

// Each style is paired with the diversity file of its own family; the two are read from different
// folders.
const SampleFamily kSampleFamilies[] = {
    {"Style.xml", "StyleDiversity.xml"},
    {"Style_dome.xml", "StyleDiversity_dome.xml"},
    {"Style_Thermal.xml", "StyleDiversity_Thermal.xml"},
};

// Every module of every sample machine, whatever its family, merges with every sample style
// without a report.
TEST_F(StyleMergeTest, SampleStylesMergeForEverySampleModule)
{
    const std::string source = SENSOR_SOURCE_DIR "/device/";
    std::vector<std::string> details;
    for (const char* kind : {"ipc", "dome", "lpr", "thermal"}) {
        TiXmlDocument list;
        // ASSERT rather than EXPECT, because the loop below goes through the root element, which a
        // failed load may not provide.
        ASSERT_TRUE(list.LoadFile((source + "machines/" + kind + "/moduleConfig.xml").c_str())) << kind;
        for (TiXmlElement* m = list.RootElement()->FirstChildElement("module"); m;
             m = m->NextSiblingElement()) {
            details.push_back(m->Attribute("detail"));
        }
    }
    // Keeps the test from passing on a nearly empty list: with three families, at least 24 merges
    // are run.
    ASSERT_GE(details.size(), 8u);
    int changedByRules = 0;
    for (const SampleFamily& family : kSampleFamilies) {
        testsupport::installSampleDevice("ipc");
        const std::string base =
            readFile(std::string("/hd1/moduleConfig/sensorConfig/style/") + family.style);
        const std::string diversity =
            readFile(std::string("/hd1/moduleConfig/sensorConfig/styleDiversity/") + family.diversity);
        ASSERT_FALSE(base.empty()) << family.style;
        TiXmlDocument doc;
        ASSERT_TRUE(stylexml::parse(doc, base.c_str(), report::Origin{})) << family.style;
        ASSERT_TRUE(stylexml::parse(doc, diversity.c_str(), report::Origin{})) << family.diversity;
        for (const std::string& detail : details) {
            std::string out;
            const std::string merged = merge(base, diversity, detail, &out);
            // Any failed condition in the merge prints a report, so an empty capture means that
            // every step went through.
            EXPECT_EQ("", out) << family.style << " " << detail;
            ASSERT_TRUE(stylexml::parse(doc, merged.c_str(), report::Origin{}))
                << family.style << " " << detail;
            // Compared in canonical form, since the merge reformats the text even when no rule
            // applies. The count is of family and module pairs, not of modules.
            changedByRules += canonical(merged) != canonical(base) ? 1 : 0;
        }
    }
    EXPECT_GT(changedByRules, 4); // the rules do select modules
}

} // namespace
