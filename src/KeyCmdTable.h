// The key-command table's full key names, for the library's own tools (not exported).
#pragma once

// Full name of row p_nRow of the key-command table ("KEY_..."); a map row keeps at most 32
// characters of it. Null outside the table.
const char* keyCmdRowName(int p_nRow);
