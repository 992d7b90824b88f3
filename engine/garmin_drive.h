#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"

namespace kalvora {

// The roots of the Garmin devices connected as drives, in drive-letter or mount order: the
// drives whose root holds Garmin/GarminDevice.xml, each name in any case.
std::vector<std::string> GarminDrives(FileSystem& files);

// The folder of the device at root that its points of interest are read from, Garmin/POI in
// the case the device has it; a run that writes there makes it where it is missing. Throws
// IoError(kAccessDenied) where a link on the way leads off the device.
std::string PoiFolderOn(FileSystem& files, const std::string& root);

}  // namespace kalvora
