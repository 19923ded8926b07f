// The Imaging service: settings and their options through the mapping table, focus moves through
// the lens members, and the schemes as presets.
#include "Operations.h"

#include "Mapping.h"
#include "Namespaces.h"
#include "Xml.h"

#include "ISensorController.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace sensoronvif
{

namespace
{

using xml::element;

std::string argument(const TiXmlElement& request, const char* name)
{
    const TiXmlElement* e = xml::child(request, ns::kImaging, name);
    return e != nullptr ? xml::text(*e) : std::string();
}

// The video source a request names: its controller and the lock its sets hold.
struct Source {
    ISensorController& controller;
    std::mutex& lock;
    DescriptionCache& cache;
};

using SourceHandler = bool (*)(Source& source, const TiXmlElement& request, std::string& answer,
                               Fault& fault);

// Every imaging operation but GetServiceCapabilities names a video source: resolved here, once.
template <SourceHandler handler>
bool onSource(Context& context, const TiXmlElement& request, std::string& answer, Fault& fault)
{
    std::string name = argument(request, "VideoSourceToken");
    int index = channelOfToken(context, name, "VideoSource_");
    if (index < 0) {
        fault = noSourceFault(name);
        return false;
    }
    Source source{*context.channels[index], context.channelLocks[index], context.descriptions[index]};
    return handler(source, request, answer, fault);
}

// The description of the source's controls, read again only when its style text changed; false
// with the fault when the style does not parse.
std::shared_ptr<const controls::Description> describe(Source& source, Fault& fault)
{
    std::string style = source.controller.getUIStyleFile();
    std::lock_guard<std::mutex> lock(source.cache.mutex);
    if (source.cache.description == nullptr || source.cache.style != style) {
        auto fresh = std::make_shared<controls::Description>();
        std::string why;
        if (!fresh->read(source.controller, why)) {
            fault = actionFailedFault("the controls of this video source cannot be read: " + why);
            return nullptr;
        }
        source.cache.style = std::move(style);
        source.cache.description = std::move(fresh);
    }
    return source.cache.description;
}

bool getServiceCapabilities(Context&, const TiXmlElement&, std::string& answer, Fault&)
{
    answer = element("timg:GetServiceCapabilitiesResponse", imagingServiceCapabilities());
    return true;
}

// GetImagingSettings and GetOptions: the mapping's leaves of the live description, nested.
template <std::vector<mapping::Leaf> (*produce)(mapping::Live&)>
bool liveAnswer(Source& source, const char* response, const char* element, std::string& answer, Fault& fault)
{
    std::shared_ptr<const controls::Description> description = describe(source, fault);
    if (description == nullptr)
        return false;
    mapping::Live live{source.controller, *description};
    answer = xml::element(response, xml::element(element, mapping::nest(produce(live), "tt:")));
    return true;
}

bool getImagingSettings(Source& source, const TiXmlElement&, std::string& answer, Fault& fault)
{
    return liveAnswer<mapping::settings>(source, "timg:GetImagingSettingsResponse", "timg:ImagingSettings",
                                         answer, fault);
}

bool getOptions(Source& source, const TiXmlElement&, std::string& answer, Fault& fault)
{
    return liveAnswer<mapping::options>(source, "timg:GetOptionsResponse", "timg:ImagingOptions", answer,
                                        fault);
}

// Sends the pairs in order, recorded in the active scheme. When one fails, the pairs sent before it
// get their earlier values back, so a failed request leaves the settings as they were.
bool apply(ISensorController& controller, const std::vector<KeyVal>& pairs, const std::vector<int>& before,
           Fault& fault)
{
    for (size_t i = 0; i < pairs.size(); ++i) {
        int result =
            controller.setParameter(static_cast<int>(pairs[i].key), static_cast<int>(pairs[i].value), true);
        if (result == 0)
            continue;
        for (size_t j = i; j-- > 0;)
            controller.setParameter(static_cast<int>(pairs[j].key), before[j], true);
        fault = actionFailedFault("the ISP refused key " + std::to_string(pairs[i].key) + " (result " +
                                  std::to_string(result) + "); the settings sent before it were restored");
        return false;
    }
    return true;
}

// Saves the active scheme, so the settings outlive a restart; a save the library refuses, or a
// factory set active (which has no file), is answered as a fault that says the settings hold until
// the next start only.
bool save(ISensorController& controller, Fault& fault)
{
    int scheme = -1;
    controller.getParamScheme(scheme);
    if (scheme < 0 || static_cast<u32>(scheme) >= controller.schemeSum()) {
        fault =
            actionFailedFault("the settings were applied, but the active scheme is the factory set, which is "
                              "never saved: they hold until the next start");
        return false;
    }
    int result = controller.flush();
    if (result != 0) {
        fault = actionFailedFault("the settings were applied, but the library refused to save scheme " +
                                  std::to_string(scheme) + " (result " + std::to_string(result) +
                                  "): they hold until the next start");
        return false;
    }
    return true;
}

bool setImagingSettings(Source& source, const TiXmlElement& request, std::string& answer, Fault& fault)
{
    ISensorController& controller = source.controller;
    const TiXmlElement* settings = xml::child(request, ns::kImaging, "ImagingSettings");
    if (settings == nullptr) {
        fault = invalidArgsFault("SetImagingSettings needs ImagingSettings");
        return false;
    }
    // One set at a time per channel: the check and the apply see the same values.
    std::lock_guard<std::mutex> lock(source.lock);
    std::shared_ptr<const controls::Description> description = describe(source, fault);
    if (description == nullptr)
        return false;
    mapping::Live live{controller, *description};
    std::vector<KeyVal> pairs;
    if (!mapping::requestedPairs(live, *settings, pairs, fault))
        return false;
    // What each key holds now, to give back if the ISP refuses a later pair.
    std::vector<int> before;
    for (const KeyVal& pair : pairs) {
        int value = static_cast<int>(pair.value);
        controller.getParameter(static_cast<int>(pair.key), value);
        before.push_back(value);
    }
    if (!apply(controller, pairs, before, fault) || !save(controller, fault))
        return false;
    answer = "<timg:SetImagingSettingsResponse/>";
    return true;
}

// The lens's position range is not known through the controller, so only continuous moves (one
// focus step per request, its direction the speed's sign) are offered; absolute and relative
// moves are still carried out, with the ISP judging the position.
bool getMoveOptions(Source& source, const TiXmlElement&, std::string& answer, Fault&)
{
    ISensorController& controller = source.controller;
    std::string options;
    if (controller.hasLens())
        options =
            element("tt:Continuous", element("tt:Speed", element("tt:Min", "-1") + element("tt:Max", "1")));
    answer = element("timg:GetMoveOptionsResponse", element("timg:MoveOptions", options));
    return true;
}

// A float argument of a move: the whole text, finite, and for a position a whole number.
bool moveNumber(const TiXmlElement& parent, const char* name, bool whole, double& out)
{
    const TiXmlElement* e = xml::child(parent, ns::kSchema, name);
    if (e == nullptr)
        return false;
    std::string text = xml::text(*e);
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(out))
        return false;
    return !whole || (std::fabs(out) < INT_MAX && std::fabs(out - std::round(out)) < 1e-3);
}

bool move(Source& source, const TiXmlElement& request, std::string& answer, Fault& fault)
{
    ISensorController& controller = source.controller;
    const TiXmlElement* focus = xml::child(request, ns::kImaging, "Focus");
    const TiXmlElement* absolute = focus != nullptr ? xml::child(*focus, ns::kSchema, "Absolute") : nullptr;
    const TiXmlElement* relative = focus != nullptr ? xml::child(*focus, ns::kSchema, "Relative") : nullptr;
    const TiXmlElement* continuous =
        focus != nullptr ? xml::child(*focus, ns::kSchema, "Continuous") : nullptr;
    if (!controller.hasLens()) {
        fault = actionNotSupportedFault("Move");
        fault.subcode2 = "ter:NoImagingForSource";
        fault.reason = "this video source has no focus lens";
        return false;
    }
    double x = 0;
    bool done = false;
    std::lock_guard<std::mutex> lock(source.lock);
    if (absolute != nullptr && moveNumber(*absolute, "Position", true, x)) {
        done = controller.setFocusValue(static_cast<int>(std::lround(x)));
    } else if (relative != nullptr && moveNumber(*relative, "Distance", true, x)) {
        int position = 0;
        long long target = 0;
        done = controller.getFocusValue(position) && (target = position + std::llround(x)) >= INT_MIN &&
               target <= INT_MAX && controller.setFocusValue(static_cast<int>(target));
    } else if (continuous != nullptr && moveNumber(*continuous, "Speed", false, x) && x >= -1 && x <= 1) {
        done = x == 0 || (x > 0 ? controller.focusFar() : controller.focusNear());
    } else {
        fault = invalidArgValFault(
            "ter:SettingsInvalid",
            "Move needs Focus with Absolute Position, Relative Distance (whole numbers) or "
            "Continuous Speed from -1 to 1");
        return false;
    }
    if (!done) {
        fault = actionFailedFault("the lens refused the move");
        return false;
    }
    answer = "<timg:MoveResponse/>";
    return true;
}

// Each move is one step that has ended when Move answers: there is nothing left to stop.
bool stop(Source&, const TiXmlElement&, std::string& answer, Fault&)
{
    answer = "<timg:StopResponse/>";
    return true;
}

bool getStatus(Source& source, const TiXmlElement&, std::string& answer, Fault&)
{
    ISensorController& controller = source.controller;
    int position = 0;
    std::string status;
    if (controller.hasLens() && controller.getFocusValue(position))
        status = element("tt:FocusStatus20",
                         element("tt:Position", std::to_string(position)) + element("tt:MoveStatus", "IDLE"));
    answer = element("timg:GetStatusResponse", element("timg:Status", status));
    return true;
}

std::string preset(int scheme)
{
    return "<timg:Preset token=\"Scheme_" + std::to_string(scheme) + "\" type=\"Custom\">" +
           element("timg:Name", "Scheme " + std::to_string(scheme)) + "</timg:Preset>";
}

bool getPresets(Source& source, const TiXmlElement&, std::string& answer, Fault&)
{
    ISensorController& controller = source.controller;
    std::string presets;
    for (u32 k = 0; k < controller.schemeSum(); ++k)
        presets += preset(static_cast<int>(k));
    answer = element("timg:GetPresetsResponse", presets);
    return true;
}

// The factory set is no preset: while it is active the answer holds none.
bool getCurrentPreset(Source& source, const TiXmlElement&, std::string& answer, Fault&)
{
    ISensorController& controller = source.controller;
    int scheme = -1;
    bool user =
        controller.getParamScheme(scheme) && scheme >= 0 && static_cast<u32>(scheme) < controller.schemeSum();
    answer = element("timg:GetCurrentPresetResponse", user ? preset(scheme) : std::string());
    return true;
}

bool setCurrentPreset(Source& source, const TiXmlElement& request, std::string& answer, Fault& fault)
{
    ISensorController& controller = source.controller;
    std::string name = argument(request, "PresetToken");
    std::string digits = name.compare(0, 7, "Scheme_") == 0 ? name.substr(7) : "";
    bool valid =
        !digits.empty() && digits.size() <= 3 && digits.find_first_not_of("0123456789") == std::string::npos;
    int scheme = valid ? std::atoi(digits.c_str()) : -1;
    if (scheme < 0 || static_cast<u32>(scheme) >= controller.schemeSum()) {
        fault = invalidArgValFault("ter:NoImagingPreset", "no imaging preset " + name);
        return false;
    }
    std::lock_guard<std::mutex> lock(source.lock);
    if (!controller.setParamScheme(scheme)) {
        fault = actionFailedFault("the controller refused to switch to scheme " + std::to_string(scheme));
        return false;
    }
    answer = "<timg:SetCurrentPresetResponse/>";
    return true;
}

constexpr Operation kRows[] = {
    {"GetServiceCapabilities", getServiceCapabilities},
    {"GetImagingSettings", onSource<getImagingSettings>},
    {"SetImagingSettings", onSource<setImagingSettings>},
    {"GetOptions", onSource<getOptions>},
    {"GetMoveOptions", onSource<getMoveOptions>},
    {"Move", onSource<move>},
    {"Stop", onSource<stop>},
    {"GetStatus", onSource<getStatus>},
    {"GetPresets", onSource<getPresets>},
    {"GetCurrentPreset", onSource<getCurrentPreset>},
    {"SetCurrentPreset", onSource<setCurrentPreset>},
};

} // namespace

std::string imagingServiceCapabilities()
{
    return "<timg:Capabilities ImageStabilization=\"true\" Presets=\"true\" AdaptablePreset=\"true\"/>";
}

const OperationTable kImagingOperations = {ns::kImaging, kRows, sizeof kRows / sizeof kRows[0]};

} // namespace sensoronvif
