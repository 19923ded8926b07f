// The key-command table as data, for the library's own tools (not exported): every row with its
// full key name, without building a controller's map.
#pragma once

#include "ISensorController.h"
#include "ISensorTypes.h"

struct KeyCmdRowView {
    u32 key;
    u32 ia_cmd;
    const char* name;    // the full name ("KEY_..."); a map row keeps at most 32 characters of it
    const char* handler; // "&ISensorController::<handler>" or "NULL"
};

// Row p_nRow of the table (0 to kKeyCmdRows - 1); false outside it.
bool keyCmdRow(int p_nRow, KeyCmdRowView& p_rOut);

namespace keycmdtable
{
// Whether a handler sends a record command's whole record, built from the pair and the active
// record.
bool buildsRecord(KeyCmdFunc func);
// Whether a pair of key can never reach the ISP: its command (its row's, or its own number for a
// key the table lacks) carries a record that its handler does not build. The engine refuses such a
// pair, so it has no place in a layout.
bool refusesOneValue(u32 key);
} // namespace keycmdtable
