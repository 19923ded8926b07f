// Names and decodes the ISP traffic and the video notifications, for people and for JSON.
#pragma once

#include "Host.h"
#include "Output.h"

#include "ispsim.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ctl
{

// Name of an ISP command: the key-command row that carries it, else the ISP's own commands that
// no key carries (day/night state, version text, ...); empty when unknown.
std::string ispCommandName(const Host& host, int cmd);

// ispsim's line for the call, then the command's name and the decoded record, if any.
std::string describeCall(const Host& host, const ispsim::Call& call);
nlohmann::ordered_json callJson(const Host& host, const ispsim::Call& call);

std::string describeNotification(const Host& host, const Notification& note);
nlohmann::ordered_json notificationJson(const Host& host, const Notification& note);

// The ISP calls and notifications made since a mark, for --trace and for commands that show
// what reached the ISP.
struct TrafficMark {
    std::size_t calls = 0;
    std::size_t notes = 0;
};
TrafficMark markTraffic(Host& host);
std::vector<ispsim::Call> callsSince(const TrafficMark& mark);
std::vector<Notification> notesSince(Host& host, const TrafficMark& mark);

// Prints (text) or adds as "isp" and "video" members (JSON) the traffic since mark.
void reportTraffic(Host& host, Output& out, const TrafficMark& mark);

} // namespace ctl
