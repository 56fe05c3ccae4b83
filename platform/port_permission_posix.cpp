// Who may open a serial device on POSIX: devices belong to a group (dialout, uucp, ...),
// and a user in that group may open them once logged in again.
#include <grp.h>
#include <sys/stat.h>

#include <cerrno>

#include "port_listing.h"

PortPermission PortPermissionOf(const std::string& device, uint32_t osError) {
    PortPermission permission;
    if (osError != EACCES && osError != EPERM) return permission;
    struct stat status {};
    if (stat(device.c_str(), &status) != 0) return permission;
    // Joining the group helps only where the group may read and write, and never ask
    // anyone to join root's group.
    const bool groupMayUse = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (!groupMayUse || status.st_gid == 0) {
        permission.remedy = PortPermission::Remedy::AskAdministrator;
        return permission;
    }
    const struct group* owner = getgrgid(status.st_gid);
    permission.remedy = PortPermission::Remedy::JoinGroup;
    permission.group = owner != nullptr ? owner->gr_name : std::to_string(status.st_gid);
    return permission;
}
