// Permissions that hold for root too: while a PermissionsEnforced lives, root's power to read and
// write where the permissions forbid it (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) is set aside, so
// that a read-only folder or an unreadable file is one for root as well. It stays permitted and
// comes back at the end. Does nothing for a user without it.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PermissionsEnforced {
public:
    PermissionsEnforced() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct enforced[2] = {saved_[0], saved_[1]};
        enforced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = syscall(SYS_capset, &header_, enforced) == 0;
    }
    ~PermissionsEnforced() {
        if (changed_) syscall(SYS_capset, &header_, saved_);
    }
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool changed_ = false;
};
