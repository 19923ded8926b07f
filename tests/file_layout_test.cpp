// Byte layout of parameter files and ISP records: identical on every target (x86-64, armhf, aarch64).
#include "DevicePaths.h"
#include "KeyCodes.h"
#include "SensorFixture.h"

#include "ISensorTypes.h"
#include "SensorFile.h"
#include "isp.h"

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The record sizes are checked where the records are declared; the field offsets are what a
// 32-bit ARM ABI could still move without changing a size.
static_assert(offsetof(KeyVal, key) == 0 && offsetof(KeyVal, value) == 4, "KeyVal is key, then value");
static_assert(alignof(KeyVal) == 4, "KeyVal arrays have no padding on any target");
static_assert(offsetof(ia_dynamic_params_cmds_st, cmd_list) == 4, "command list follows its count");
static_assert(offsetof(ia_dynamic_params_attr_st, items_cnt) == 16, "range record header is five words");
static_assert(offsetof(ia_dynamic_params_attr_st, item) == 20, "range items follow the header");
static_assert(offsetof(ia_dn_time_st, n2d_min) == 12, "day/night time record is four words");

namespace
{

using testsupport::SensorTest;

using namespace devicepaths;

// Written once on x86-64 by hand (not by the library): the three records of kRecords, key then
// value, little-endian, in array order.
const char* const kReferenceFile = SENSOR_SOURCE_DIR "/tests/data/keyvals_3.bin";
const KeyVal kRecords[3] = {{KEY_BRIGHTNESS, 50}, {2370, 0xFFFFFFFEu}, {0x01020304u, 0x80000001u}};

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::vector<unsigned char> referenceBytes()
{
    std::ifstream in(kReferenceFile, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hex(const std::vector<unsigned char>& bytes)
{
    std::string out;
    char byte[4];
    for (unsigned char b : bytes) {
        std::snprintf(byte, sizeof byte, "%02x ", b);
        out += byte;
    }
    return out;
}

class FileLayoutTest : public SensorTest
{
};

TEST_F(FileLayoutTest, ReferenceFileIsTheDocumentedLayout)
{
    // Guards the checked-in file itself against an accidental rewrite.
    const std::vector<unsigned char> expected = {0x22, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00,
                                                 0x42, 0x09, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff,
                                                 0x04, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00, 0x80};
    EXPECT_EQ(hex(referenceBytes()), hex(expected));
}

TEST_F(FileLayoutTest, WrittenFileIsByteIdenticalToReference)
{
    EXPECT_EQ(keyValToFile(kScheme0, kRecords, 3), SNS_SUCCESS);
    ASSERT_TRUE(testsupport::fileExists(kScheme0));
    EXPECT_EQ(hex(bytesOf(testsupport::readFile(kScheme0))), hex(referenceBytes()));
}

TEST_F(FileLayoutTest, ReferenceFileReadsBackAsTheRecords)
{
    const std::vector<unsigned char> bytes = referenceBytes();
    ASSERT_EQ(bytes.size(), 24u);
    testsupport::writeFile(kScheme0, std::string(bytes.begin(), bytes.end()));

    KeyVal records[3] = {{0, 0}, {0, 0}, {0, 0}};
    u32 read = 0;
    EXPECT_EQ(keyValFromFile(kScheme0, records, 3, &read), SNS_SUCCESS);
    EXPECT_EQ(read, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].key, kRecords[i].key) << "record " << i;
        EXPECT_EQ(records[i].value, kRecords[i].value) << "record " << i;
    }
    // The signed reading of a value is the host's business, but it must survive the file.
    EXPECT_EQ(static_cast<s32>(records[1].value), -2);
}

} // namespace
