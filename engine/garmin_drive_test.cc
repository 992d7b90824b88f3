#include "garmin_drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_file_system.h"
#include "test_support.h"

namespace kalvora {
namespace {

using ::kalvora::testing::Native;
using ::kalvora::testing::RecordingFileSystem;

// A drive is a Garmin where its Garmin folder, in any case, holds the file GarminDevice.xml;
// a folder of another name, a device file that is a folder, or a file named like the folder
// are not one, and a file beside the folder does not hide it.
TEST(GarminDrivesTest, AreTheDrivesWithAGarminDeviceFileInAnyCase) {
  RecordingFileSystem files;
  files.driveRoots = {Native("/media/stick"),      Native("/media/nuvi"), Native("/media/drive"),
                      Native("/run/media/u/ZUMO"), Native("/media/my"),   Native("/media/xml"),
                      Native("/media/beside"),     Native("/mnt")};
  files.files[Native("/media/stick/Garmin/readme.txt")] = "";
  files.files[Native("/media/nuvi/GARMIN/garmindevice.XML")] = "<Device/>";
  files.files[Native("/media/drive/GarminDevice.xml")] = "";
  files.files[Native("/run/media/u/ZUMO/Garmin/GarminDevice.xml")] = "<Device/>";
  files.files[Native("/media/my/MyGarmin/GarminDevice.xml")] = "<Device/>";
  files.folders.insert(Native("/media/xml/Garmin/GarminDevice.xml"));
  files.files[Native("/media/beside/garmin")] = "";
  files.files[Native("/media/beside/GARMIN/GarminDevice.xml")] = "<Device/>";
  files.files[Native("/mnt/Garmin/GarminDevice.xml")] = "<Device/>";
  EXPECT_EQ(GarminDrives(files),
            (std::vector<std::string>{Native("/media/nuvi"), Native("/run/media/u/ZUMO"),
                                      Native("/media/beside"), Native("/mnt")}));
}

// The POI folder in the case the device has it, or Garmin/POI; nothing is made by asking.
TEST(PoiFolderOnTest, IsTheDevicesPoiFolderInItsCase) {
  RecordingFileSystem files;
  files.files[Native("/media/nuvi/GARMIN/GarminDevice.xml")] = "";
  EXPECT_EQ(PoiFolderOn(files, Native("/media/nuvi")), Native("/media/nuvi/GARMIN/POI"));
  EXPECT_TRUE(files.folders.empty());

  RecordingFileSystem used;
  used.files[Native("/media/nuvi/garmin/poi/Poi.gpi")] = "";
  EXPECT_EQ(PoiFolderOn(used, Native("/media/nuvi/")), Native("/media/nuvi/garmin/poi"));
}

}  // namespace
}  // namespace kalvora
