// Private: the dynamic style as a document, for callers that walk it instead of reading its text.
#pragma once

#include <tinyxml.h>

// Builds the dynamic style of a channel from the merged style szStyle into p_objDoc (cleared
// first), as getDnaStyle does for its text form. Failures are reported; returns SNS_SUCCESS.
int getDnaStyle(int p_channelID, const char* szStyle, TiXmlDocument& p_objDoc, bool p_bShowWDRFalg);
