// Scheme files as the controller reads them: the repair of a file of another size or layout, and
// the leftovers of interrupted saves. Private to the library, beside the exported file helpers.
#pragma once

#include "ISensorTypes.h"

#include <string>

// Loads the scheme file p_strName into p_pArray in the factory layout (p_pFactory, p_nSum pairs).
// What the file does not give comes from the factory set: a short or unreadable file is completed
// from it; a file whose keys are not the layout's in order is taken by key. Every entry of p_pArray
// is written. True when the file held the layout whole; a repair is reported.
bool loadSchemeArray(const std::string& p_strName, KeyVal* p_pArray, const KeyVal* p_pFactory, u32 p_nSum);

// Removes the temporary file that a save killed before its rename left beside p_strName (device
// path) or beside the version file; such a file is never read in place of the real one.
void removeSaveLeftover(const std::string& p_strName);
void removeVersionSaveLeftover();
