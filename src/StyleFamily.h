// The device families and their style files, for initSysConf and the library's own tools (not exported).
#pragma once

struct StyleFiles {
    const char* family; // "ordinary", "dome" or "thermal"
    const char* style;  // device paths of the family's style and diversity files
    const char* diversity;
};

// The files of a channel: channel 2 of a dual-sensor machine is thermal; other ids than the known
// ordinary ones are served as domes.
const StyleFiles& chooseFiles(int p_nChannelID, int nDeviceType);
