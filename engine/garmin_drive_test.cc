#include "garmin_drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_file_system.h"

namespace kalvora {
namespace {

using ::kalvora::testing::RecordingFileSystem;

TEST(GarminDrivesTest, AreTheDrivesWithAGarminDeviceFileInAnyCase) {
  RecordingFileSystem files;
  files.driveRoots = {"/media/stick", "/media/nuvi", "/media/drive", "/run/media/u/ZUMO"};
  files.files["/media/stick/Garmin/readme.txt"] = "";
  files.files["/media/nuvi/GARMIN/garmindevice.XML"] = "<Device/>";
  files.files["/media/drive/GarminDevice.xml"] = "";
  files.files["/run/media/u/ZUMO/Garmin/GarminDevice.xml"] = "<Device/>";
  EXPECT_EQ(GarminDrives(files),
            (std::vector<std::string>{"/media/nuvi", "/run/media/u/ZUMO"}));
}

TEST(PoiFolderOnTest, IsTheDevicesPoiFolderMadeWhereMissing) {
  RecordingFileSystem files;
  files.files["/media/nuvi/GARMIN/GarminDevice.xml"] = "";
  EXPECT_EQ(PoiFolderOn(files, "/media/nuvi"), "/media/nuvi/GARMIN/POI");
  EXPECT_EQ(files.calls, std::vector<std::string>{"make-folder /media/nuvi/GARMIN/POI"});

  RecordingFileSystem used;
  used.files["/media/nuvi/garmin/poi/Poi.gpi"] = "";
  EXPECT_EQ(PoiFolderOn(used, "/media/nuvi/"), "/media/nuvi/garmin/poi");
  EXPECT_EQ(used.calls, std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvora
