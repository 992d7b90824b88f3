#include "garmin_drive.h"

#include "path_names.h"

namespace kalvora {
namespace {

constexpr std::string_view kGarminFolder = "Garmin";
constexpr std::string_view kDeviceFile = "GarminDevice.xml";
constexpr std::string_view kPoiFolder = "POI";

}  // namespace

std::vector<std::string> GarminDrives(FileSystem& files) {
  std::vector<std::string> drives;
  for (const std::string& root : files.DriveRoots()) {
    const std::optional<std::string> garmin = NameNoCase(files, root, kGarminFolder);
    if (garmin && NameNoCase(files, PathIn(root, *garmin), kDeviceFile)) drives.push_back(root);
  }
  return drives;
}

std::string PoiFolderOn(FileSystem& files, const std::string& root) {
  const std::string garmin =
      PathIn(root, NameNoCase(files, root, kGarminFolder).value_or(std::string(kGarminFolder)));
  const std::optional<std::string> poi = NameNoCase(files, garmin, kPoiFolder);
  const std::string folder = PathIn(garmin, poi.value_or(std::string(kPoiFolder)));
  if (!poi) files.MakeFolder(folder);
  return folder;
}

}  // namespace kalvora
