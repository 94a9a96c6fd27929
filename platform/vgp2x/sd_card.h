// The SD card folder ("/mnt/sd/" on the device) where the engine writes temporary files.
// On this machine it is a private folder (mode 0700) made on first use and removed at exit.
#pragma once

#include <string>

namespace vgp2x {

// Host path of the folder, ending in '/'. Empty when the folder could not be made.
const std::string& SdCardFolder();

}  // namespace vgp2x
