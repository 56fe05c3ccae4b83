// Which ports the tool tries, the name the device link is given for each, and how a
// port is shown. The system's lists and names come from platform/port_listing.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "port_listing.h"

// A port to try: its name as the user sees it and what the system knows of it.
using PortCandidate = ListedPort;

// The ports to try when --port is not given, in order.
std::vector<PortCandidate> DefaultPorts();

// The names of ports, one a line, as --port-names prints them for the shell's completion.
std::string PortNamesListing(const std::vector<PortCandidate>& ports);

// The name to hand to OpenPort for a port the user named: symbolic links resolved on
// Linux (the link takes at most 24 characters), \\.\COM10 and above on Windows. Returns
// an empty string and says why in *problem when the name cannot be used.
std::string PortNameForLink(const std::string& given, std::string* problem);

// True when the name is of nothing at all on this system, as far as it can tell: a
// too-long name is said to be absent before it is said to be long.
bool PortNameNamesNothing(const std::string& name);

// The name to show: as given, with the resolved device in parentheses where it differs
// (the \\.\ form of a COM port is the same port, so it is not shown); control characters
// spelled out (screen_text.h).
std::string ShownPortName(const std::string& given, const std::string& linkName);
// The ports with every later name of an earlier port's device left out, so that one
// device reached by two names is probed once; order kept.
std::vector<PortCandidate> DistinctPorts(const std::vector<PortCandidate>& ports);

// For a permission refusal on device (the name the link opened): which group owns it and
// the command that adds the user to that group. Empty for any other error, and where the
// system has no such remedy.
std::string PortPermissionHint(const std::string& device, uint32_t osError);
