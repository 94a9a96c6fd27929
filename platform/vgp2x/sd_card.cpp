// Private temporary folder standing in for the SD card.
#include "platform/vgp2x/sd_card.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vgp2x {

namespace {

std::string gFolder;

void RemoveFolder() {
    if (gFolder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
}

std::string MakeFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "vgp2x-sd-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::string();  // mkdtemp makes it with mode 0700
    gFolder = pattern + "/";
    std::atexit(RemoveFolder);
    return gFolder;
}

}  // namespace

const std::string& SdCardFolder() {
    static const std::string folder = MakeFolder();
    return folder;
}

}  // namespace vgp2x
