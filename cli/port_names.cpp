// How the tool names, shows and lists ports, over the system's own list and names
// (platform/port_listing.h): portable.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "device_link.h"
#include "port_names.h"
#include "screen_text.h"

namespace {

// "\\.\COM10" and "com10" are the port "COM10": compared without the prefix and case.
std::string SamePortKey(const std::string& linkName) {
    std::string key = linkName.rfind("\\\\.\\", 0) == 0 ? linkName.substr(4) : linkName;
    if (ComPortNumber(key) > 0)
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
}

bool IsFileOrFolder(const std::string& name) {
    std::error_code error;
    const auto type = std::filesystem::status(name, error).type();
    return type == std::filesystem::file_type::regular || type == std::filesystem::file_type::directory;
}

}  // namespace

std::vector<PortCandidate> DefaultPorts() { return ListPorts(); }

std::string PortNameForLink(const std::string& given, std::string* problem) {
    const std::string name = SystemPortName(given);
    if (name.size() >= static_cast<size_t>(PORT_NAME_CAPACITY)) {
        // The link keeps the name to reopen the port at the upload's speed, in a buffer of
        // fixed size. A symbolic link is followed to the same long name, so it does not help.
        if (problem != nullptr)
            *problem = IsFileOrFolder(name)
                           ? "not a serial port"
                           : "its device name " + name + " is longer than the " +
                                 std::to_string(PORT_NAME_CAPACITY - 1) +
                                 " characters the tool can keep for a port; give the device a shorter name";
        return "";
    }
    return name;
}

bool PortNameNamesNothing(const std::string& name) {
    std::error_code error;
    const auto status = std::filesystem::status(name, error);
    return status.type() == std::filesystem::file_type::not_found;
}

std::string PortNamesListing(const std::vector<PortCandidate>& ports) {
    std::string text;
    for (const PortCandidate& port : ports) {
        // A name the shell could not take as one word is left out rather than split.
        if (port.name.empty() || port.name.find_first_of("\n\r") != std::string::npos) continue;
        text.append(port.name).append("\n");
    }
    return text;
}

std::string ShownPortName(const std::string& given, const std::string& linkName) {
    if (linkName.empty() || SamePortKey(linkName) == SamePortKey(given)) return VisibleText(given);
    return VisibleText(given) + " (" + VisibleText(linkName) + ")";
}

std::vector<PortCandidate> DistinctPorts(const std::vector<PortCandidate>& ports) {
    std::vector<PortCandidate> distinct;
    std::vector<std::string> keys;
    for (const PortCandidate& port : ports) {
        const std::string linkName = PortNameForLink(port.name, nullptr);
        // A name that cannot be used is kept: probing it says why.
        const std::string key = linkName.empty() ? port.name : SamePortKey(linkName);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        distinct.push_back(port);
    }
    return distinct;
}

std::string PortPermissionHint(const std::string& device, uint32_t osError) {
    const PortPermission permission = PortPermissionOf(device, osError);
    switch (permission.remedy) {
    case PortPermission::Remedy::None: return "";
    case PortPermission::Remedy::AskAdministrator:
        return "only its owner may open it; ask the administrator to give the port to a group such as dialout";
    case PortPermission::Remedy::JoinGroup:
        return "the port belongs to the group " + permission.group + ": sudo usermod -aG " + permission.group +
               " $USER, then log in again";
    }
    return "";
}
