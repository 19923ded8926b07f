// Fuzz target: the version file and the scheme files as a controller finds them at start-up.
#include "FuzzSupport.h"
#include "ISensorController.h"
#include "QeDeviceTime.h"
#include "TestPeer.h"
#include "ispsim.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace
{
ModuleConfigure module;

long long sizeOf(const std::string& devicePath)
{
    struct stat st = {};
    return stat(fuzzsupport::hostPath(devicePath).c_str(), &st) == 0 ? st.st_size : -1;
}

void place(const std::string& devicePath, const std::string& content)
{
    // "missing" stands for no file at all.
    if (content == "missing") {
        fuzzsupport::removeFile(devicePath);
    } else {
        fuzzsupport::writeFile(devicePath, content);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    if (!fuzzsupport::installSampleDevice("ipc")) {
        std::fprintf(stderr, "startup_files_fuzz: the sample device (device/) is missing\n");
        std::exit(1);
    }
    module = testsupport::firstModule();
    QeDeviceTime::setFixedTime(12, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzzsupport::split(data, size, 3);
    place("/mnt/mtd/code/config_file/snsversion.cfg", parts[0]);
    place("/mnt/mtd/code/config_file/sensor1_0.cfg", parts[1]);
    place("/mnt/mtd/code/config_file/sensor1_1.cfg", parts[2]);
    fuzzsupport::removeFile("/mnt/mtd/code/config_file/sensor1_2.cfg");
    fuzzsupport::removeFile("/mnt/mtd/code/config_file/sensor1_3.cfg");
    ispsim::reset();

    ISensorController controller;
    controller.setChannelID(1);
    controller.init(module);
    std::string all;
    controller.getAllParameters(all);
    const int scheme = Peer::curScheme(controller);
    if (controller.flush() == 0 && scheme >= 0 && scheme < 4) {
        // A save that reports success leaves the whole record in the file.
        const long long expected = 8LL * Peer::keyValSum(controller);
        const std::string name = "/mnt/mtd/code/config_file/sensor1_" + std::to_string(scheme) + ".cfg";
        if (sizeOf(name) != expected) {
            std::fprintf(stderr, "%s holds %lld bytes, expected %lld\n", name.c_str(), sizeOf(name),
                         expected);
            std::abort();
        }
    }
    controller.uinit();
    // The version file is rewritten whole at every start.
    if (sizeOf("/mnt/mtd/code/config_file/snsversion.cfg") != 4) {
        std::abort();
    }
    return 0;
}
