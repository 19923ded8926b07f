# Writes OUT, a C++ source holding each file of FILES as a byte array, found by its base name
# through serveAsset() (tools/sensorctl/serve/Assets.h). FILES is separated by "|". Run with cmake -P.
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char kFile${index}[] = {${bytes}0x00};\n")
  string(APPEND table "    {\"${name}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from tools/sensorctl/serve/page by cmake/EmbedFiles.cmake: do not edit.
#include \"serve/Assets.h\"

#include <cstring>

namespace ctl
{
namespace
{
${body}
struct Embedded {
    const char* name;
    const unsigned char* bytes;
    std::size_t size;
};
const Embedded kFiles[] = {
${table}};
} // namespace

bool serveAsset(const std::string& name, std::string& content)
{
    for (const Embedded& file : kFiles) {
        if (name == file.name) {
            content.assign(reinterpret_cast<const char*>(file.bytes), file.size);
            return true;
        }
    }
    return false;
}
} // namespace ctl
")
file(RENAME ${OUT}.tmp ${OUT})
