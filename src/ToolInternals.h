// The list of library internals the command-line host may use; the tool includes nothing else of src/.
#pragma once

#include "DayNightRecords.h" // which key each field of the day/night records carries, for the trace
#include "KeyCmdTable.h"     // the key-command table as rows with full key names, without a controller
#include "KeyCodes.h"        // the ISP command numbers the library sends by number, the iris limits
#include "MachineFiles.h"    // the device paths of the machine information and module list files
#include "SchemeFiles.h"     // the device path of the scheme version file
#include "StyleFamily.h"     // the style and diversity files a channel's device family is served
#include "TimeWindow.h"      // the entries of a scheme's record that hold its time window
