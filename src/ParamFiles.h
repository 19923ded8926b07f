// Private: the whole-file save of ParamFiles.cpp with its durability chosen, for files in RAM.
#pragma once

#include "ISensorTypes.h"
#include "RegularFile.h"

// saveToFile with the durability given: Volatile leaves out the syncs (see regularfile::Save), for
// files that no power cut leaves behind. Returns what saveToFile returns.
int saveToFile(const char* file_name, const char* data, INT64 file_len,
               regularfile::Save::Durability durability);
