/*
 * Finds the Garmin devices among the drive roots and works out the POI folder of one of them. Both
 * lookups go on with the spelling NameNoCase finds. The folder's path is returned only once the
 * parts of it that exist have been resolved and shown to lie below the device's root.
 */
#include "garmin_drive.h"

#include "path_names.h"

namespace kalvora {
namespace {

constexpr std::string_view kGarminFolder = "Garmin";
constexpr std::string_view kDeviceFile = "GarminDevice.xml";
constexpr std::string_view kPoiFolder = "POI";

// Whether path lies inside folder, both resolved.
bool Inside(std::string_view path, std::string_view folder) noexcept {
  // The byte after the prefix must be a separator, or /media/GARMIN2 would pass as inside
  // /media/GARMIN. A folder that ends in a separator already has that boundary. The folder does
  // not lie inside itself.
  return path.starts_with(folder) && path.size() > folder.size() &&
         ((!folder.empty() && IsPathSeparator(folder.back())) ||
          IsPathSeparator(path[folder.size()]));
}

}  // namespace

std::vector<std::string> GarminDrives(FileSystem& files) {
  std::vector<std::string> drives;
  for (const std::string& root : files.DriveRoots()) {
    const std::optional<std::string> garmin =
        NameNoCase(files, root, kGarminFolder, EntryKind::kFolder);
    if (garmin && NameNoCase(files, PathIn(root, *garmin), kDeviceFile, EntryKind::kFile)) {
      drives.push_back(root);
    }
  }
  return drives;
}

std::string PoiFolderOn(FileSystem& files, const std::string& root) {
  const std::string garminName = NameNoCase(files, root, kGarminFolder, EntryKind::kFolder)
                                     .value_or(std::string(kGarminFolder));
  const std::string garmin = PathIn(root, garminName);
  const std::string poiName =
      NameNoCase(files, garmin, kPoiFolder, EntryKind::kFolder).value_or(std::string(kPoiFolder));
  const std::string folder = PathIn(garmin, poiName);
  // A prepared stick may hold links; a real Garmin, FAT, has none.
  const std::string device = files.ResolvedPath(root);
  for (const auto& [path, shown] :
       {std::pair{garmin, garminName}, std::pair{folder, garminName + "/" + poiName}}) {
    // A part that does not exist is passed over, so a device without POI still gets a path.
    if (!files.Exists(path)) continue;
    if (!Inside(files.ResolvedPath(path), device)) {
      throw IoError(kAccessDenied, shown + " führt über eine Verknüpfung vom Gerät weg");
    }
  }
  return folder;
}

}  // namespace kalvora
