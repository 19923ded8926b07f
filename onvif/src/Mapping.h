// The ONVIF imaging fields and the keys that hold them: one table, each row with its conversion both ways.
#pragma once

#include "Fault.h"

#include "Controls.h"
#include "ISensorController.h"

#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

namespace sensoronvif
{
namespace mapping
{

// One element of an answer: its path below the answer's root ("Exposure/MaxGain") and its text.
struct Leaf {
    std::string path;
    std::string text;
};

// The controller's controls as a request sees them: the description of its style (ranges, items)
// and the controller, which gives each value as the request reads it.
struct Live {
    ISensorController& controller;
    const controls::Description& description;
};

// The ImagingSettings20 children of the live values: fields whose key the style lacks, whose value
// has no ONVIF name, and parents whose required child is missing, are left out.
std::vector<Leaf> settings(Live& live);
// The ImagingOptions20 children: ranges, allowed modes and ladders from the live description.
std::vector<Leaf> options(Live& live);

// The pairs a SetImagingSettings request's ImagingSettings element asks for, every field checked
// against the live description first. False with the fault naming the first field that no key can
// hold (unknown field, a number that does not parse, NaN, outside the range, not on a ladder, a
// mode the device does not offer); nothing is sent either way.
bool requestedPairs(Live& live, const TiXmlElement& settings, std::vector<KeyVal>& pairs, Fault& fault);

// Leaves written as nested elements with the given prefix ("tt:"), in the order given; a leaf path
// segment "Name#x" is written as Name (the suffix only tells repeated siblings apart).
std::string nest(const std::vector<Leaf>& leaves, const char* prefix);

} // namespace mapping
} // namespace sensoronvif
