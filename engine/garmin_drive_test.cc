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

TEST(GarminDrivesTest, AreTheDrivesWithAGarminDeviceFileInAnyCase) {
  RecordingFileSystem files;
  files.driveRoots = {Native("/media/stick"), Native("/media/nuvi"), Native("/media/drive"),
                      Native("/run/media/u/ZUMO")};
  files.files[Native("/media/stick/Garmin/readme.txt")] = "";
  files.files[Native("/media/nuvi/GARMIN/garmindevice.XML")] = "<Device/>";
  files.files[Native("/media/drive/GarminDevice.xml")] = "";
  files.files[Native("/run/media/u/ZUMO/Garmin/GarminDevice.xml")] = "<Device/>";
  EXPECT_EQ(GarminDrives(files),
            (std::vector<std::string>{Native("/media/nuvi"), Native("/run/media/u/ZUMO")}));
}

TEST(PoiFolderOnTest, IsTheDevicesPoiFolderMadeWhereMissing) {
  RecordingFileSystem files;
  files.files[Native("/media/nuvi/GARMIN/GarminDevice.xml")] = "";
  EXPECT_EQ(PoiFolderOn(files, Native("/media/nuvi")), Native("/media/nuvi/GARMIN/POI"));
  EXPECT_EQ(files.calls,
            std::vector<std::string>{"make-folder " + Native("/media/nuvi/GARMIN/POI")});

  RecordingFileSystem used;
  used.files[Native("/media/nuvi/garmin/poi/Poi.gpi")] = "";
  EXPECT_EQ(PoiFolderOn(used, Native("/media/nuvi/")), Native("/media/nuvi/garmin/poi"));
  EXPECT_EQ(used.calls, std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvora
