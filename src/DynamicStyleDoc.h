// Private: the dynamic style as a document, for callers that walk it instead of reading its text, and
// the forms the controller calls on its own merged style.
#pragma once

#include "StyleXml.h"

#include <string>
#include <tinyxml.h>

// Builds the dynamic style of a channel from the merged style szStyle into p_objDoc (cleared
// first), as getDnaStyle does for its text form. Failures are reported; returns SNS_SUCCESS.
int getDnaStyle(int p_channelID, const char* szStyle, TiXmlDocument& p_objDoc, bool p_bShowWDRFalg,
                stylexml::Source p_eSource = stylexml::Source::Foreign);

// getDnaStyle's text form with the source of szStyle given (the controller's own merged style may
// be parsed as stylexml::Source::Own).
int getDnaStyle(int p_channelID, const char* szStyle, std::string& p_strOut, bool p_bShowWDRFalg,
                stylexml::Source p_eSource);
