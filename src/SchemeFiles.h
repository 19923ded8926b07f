// Private: scheme files as the controller reads them: the repair of a file of another size or layout,
// and the leftovers of interrupted saves. The members that name, create, load, save and reload them
// are in SchemeFiles.cpp too.
#pragma once

#include "ISensorController.h"
#include "ISensorTypes.h"
#include "SensorReport.h"

#include <string>
#include <vector>

namespace schemefiles
{
// The layout version the scheme files were saved with (a host reads it too).
constexpr char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";

// The factory-reset mark of a channel. A reset saves it (crash-safe, synced) before it removes
// anything; the start that has created every scheme file again removes it. A start that finds it
// outside a reset removes the scheme files first, so a reset is complete or not begun whenever the
// power went. markResetPending is false (reported) when the mark could not be saved.
bool markResetPending(const ISensorController& p_objController);
bool resetPending(const ISensorController& p_objController);
void clearResetPending(const ISensorController& p_objController);
} // namespace schemefiles

// How the records of a scheme file fit the factory layout: the rule loadSchemeArray applies and
// the library's own tools report.
enum class SchemeFit {
    kAsStored,  // the layout's keys in order and a record for every position
    kCompleted, // the layout's keys in order but short: the missing positions get factory values
    kByKey,     // another layout: each key's first record is taken, missing keys get factory values
};

struct SchemeFitResult {
    SchemeFit fit = SchemeFit::kAsStored;
    u32 nRead = 0;        // records given for the layout's positions (at most the layout's count)
    u32 nFirstOther = 0;  // kByKey: first position whose key is not the layout's
    u32 nFromFactory = 0; // positions that got their factory value
};

// Fits the records of a scheme file (p_rRecords, in file order) to the layout of p_pFactory
// (p_nSum pairs) and writes every entry of p_pArray (p_nSum pairs).
SchemeFitResult fitSchemeRecords(const std::vector<KeyVal>& p_rRecords, const KeyVal* p_pFactory, u32 p_nSum,
                                 KeyVal* p_pArray);

// Loads the scheme file p_strName into p_pArray in the factory layout (p_pFactory, p_nSum pairs).
// What the file does not give comes from the factory set: a short or unreadable file is completed
// from it; a file whose keys are not the layout's in order is taken by key. Every entry of p_pArray
// is written. True when the file held the layout whole; a repair is reported as reportOrigin, and one
// that replaces values of an existing file leaves an error-log entry whatever the debug level.
bool loadSchemeArray(const std::string& p_strName, KeyVal* p_pArray, const KeyVal* p_pFactory, u32 p_nSum,
                     const report::Origin& reportOrigin);

// Removes the temporary file that a save killed before its rename left beside p_strName (device
// path) or beside the version file; such a file is never read in place of the real one.
void removeSaveLeftover(const std::string& p_strName);
void removeVersionSaveLeftover();
