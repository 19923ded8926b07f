// The key-command table as data, for the library's own tools (not exported): every row with its
// full key name, without building a controller's map.
#pragma once

#include "ISensorTypes.h"

struct KeyCmdRowView {
    u32 key;
    u32 ia_cmd;
    const char* name;    // the full name ("KEY_..."); a map row keeps at most 32 characters of it
    const char* handler; // "&ISensorController::<handler>" or "NULL"
};

// Row p_nRow of the table (0 to kKeyCmdRows - 1); false outside it.
bool keyCmdRow(int p_nRow, KeyCmdRowView& p_rOut);
