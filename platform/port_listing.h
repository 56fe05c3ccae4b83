// The serial ports this system has, the name its serial layer opens for a port a user
// named, and who may open a port: one listing per operating system, chosen by CMake
// (port_listing_linux.cpp reads sysfs and /dev; port_listing_win32.cpp the registry).
// Facts only: the words about them belong to the programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ListedPort {
    std::string name;   // what the user sees and gives back with --port
    std::string label;  // what the system knows of it (USB product name), may be empty
};

// The ports to try when none is named, in order. Linux: USB adapters first, then the
// on-board ports with a UART, never the kernel's active consoles. Windows: COM1 to COM5,
// then the further COM ports the registry lists.
std::vector<ListedPort> ListPorts();

// The name the serial layer opens for a name the user gave: symbolic links resolved on
// Linux (a name that does not resolve stays as given), \\.\COM10 and above on Windows.
std::string SystemPortName(const std::string& given);

// Why the system refused to open a port, for a refusal of permission: nothing to do,
// only the owner may open it, or a group whose members may.
struct PortPermission {
    enum class Remedy { None, AskAdministrator, JoinGroup };
    Remedy remedy = Remedy::None;
    std::string group;  // for JoinGroup
};
// For the error of a failed open of device (the name the serial layer opened).
PortPermission PortPermissionOf(const std::string& device, uint32_t osError);

// Windows' scan order, portable so that every build tests it (com_port_order.cpp): the
// number of a "COMn" name in any case (0 when it is not one), and COM1 to COM5 in order,
// then the registered COM ports above COM5 by number, each once. A registered port keeps
// the driver's device name as its label.
int ComPortNumber(const std::string& name);
std::vector<ListedPort> MergePortLists(const std::vector<ListedPort>& registered);

#ifndef _WIN32
// The Linux scan under other roots, so tests can build a small tree of their own:
// sysClassTty stands for /sys/class/tty, devDir for /dev.
std::vector<ListedPort> ListPortsUnder(const std::string& sysClassTty, const std::string& devDir);
#endif
