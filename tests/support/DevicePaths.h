// The library's device paths as the tests expect them, written out once.
#pragma once

namespace devicepaths
{

// Absolute device paths, each spelled out in full and not built from another, so a folder and the
// files under it must be changed together: kStyleFolder is the start of kStyleFile, kConfigFolder
// that of kVersionFile and both scheme files.
constexpr char kMachineInfo[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr char kModuleList[] = "/hd1/moduleConfig/moduleConfig.xml";
constexpr char kStyleFolder[] = "/hd1/moduleConfig/sensorConfig/style/";
constexpr char kDiversityFolder[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/";
constexpr char kStyleFile[] = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
constexpr char kDiversityFile[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";
constexpr char kMergedStyle[] = "/tmp/merge_style_ch1.xml";
constexpr char kFlagFile[] = "/tmp/Debug.sign";
// Without a trailing slash, unlike the style and diversity folders.
constexpr char kConfigFolder[] = "/mnt/mtd/code/config_file";
constexpr char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";
// The same path as schemePath(1, 0) builds.
constexpr char kScheme0[] = "/mnt/mtd/code/config_file/sensor1_0.cfg";
constexpr char kScheme1[] = "/mnt/mtd/code/config_file/sensor1_1.cfg";
constexpr char kErrorLog[] = "/mnt/mtd/log/SensorError.log";
constexpr char kFovTable[] = "/mnt/mtd/hd1/program/config/sync_fov.ini";

} // namespace devicepaths
