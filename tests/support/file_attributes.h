// Extended attributes for tests of what a save carries over: reading one back, and the values of
// those bound to a file's bytes, built as the kernel stores them.
#pragma once

#include <linux/capability.h>
#include <sys/xattr.h>

#include <cstddef>
#include <string>
#include <vector>

// The attribute's value, or "(none)".
inline std::string AttributeOf(const std::string& path, const char* name) {
    std::vector<char> value(65536);
    const ssize_t size = lgetxattr(path.c_str(), name, value.data(), value.size());
    return size < 0 ? "(none)" : std::string(value.data(), static_cast<std::size_t>(size));
}

// A file capability ("security.capability") granting cap_dac_read_search, effective and
// permitted: what a helper binary that reads every file holds.
inline std::string DacReadSearchCapability() {
    vfs_cap_data caps{};
    caps.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    caps.data[0].permitted = 1u << CAP_DAC_READ_SEARCH;
    return std::string(reinterpret_cast<const char*>(&caps), XATTR_CAPS_SZ_2);
}
