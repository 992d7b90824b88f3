#include "garmin_drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform_files.h"
#include "recording_file_system.h"
#include "target_run.h"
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

#ifndef _WIN32
// A prepared stick's links never send the GPI off the device: a Garmin folder that leads
// elsewhere, a POI folder that leads to a sibling whose name starts with the device's, and a
// GPI in POI that leads out of it are each refused, and the file they lead to stays.
TEST(PoiFolderOnTest, LinksOffTheDeviceAreRefused) {
  using ::kalvora::testing::MakeLink;
  using ::kalvora::testing::ReadBytes;
  using ::kalvora::testing::WriteBytes;
  FileSystem& files = platform::SystemFiles();
  const ::kalvora::testing::TempDir dir;
  const std::string device = dir.File("GARMIN"), sibling = dir.File("GARMIN2");
  const std::string elsewhere = dir.File("elsewhere");
  for (const std::string& folder : {device, sibling, elsewhere, sibling + "/POI"}) {
    files.MakeFolder(folder);
  }
  MakeLink(elsewhere, device + "/Garmin");
  EXPECT_IO_ERROR(PoiFolderOn(files, device), kAccessDenied);

  std::filesystem::remove(::kalvora::testing::FsPath(device + "/Garmin"));
  files.MakeFolder(device + "/Garmin");
  MakeLink(sibling + "/POI", device + "/Garmin/POI");
  EXPECT_IO_ERROR(PoiFolderOn(files, device), kAccessDenied);

  std::filesystem::remove(::kalvora::testing::FsPath(device + "/Garmin/POI"));
  files.MakeFolder(device + "/Garmin/POI");
  const std::string poi = PoiFolderOn(files, device);
  EXPECT_EQ(poi, device + "/Garmin/POI");
  WriteBytes(elsewhere + "/ch.gpi", "kept");
  MakeLink(elsewhere + "/ch.gpi", poi + "/ch.gpi");
  WriteBytes(dir.File("ch_Original.txt"), "8.1,47.2,\"12345 ORT;Platz\"\r\n");
  TargetOptions options;
  options.folder = poi;
  EXPECT_IO_ERROR(RunTarget(TargetKind::Gpi, dir.File("ch_Original.txt"), Replace::kOwn, files,
                            LineChunkReader::Decoding::kDetect, nullptr, options),
                  kAccessDenied);
  EXPECT_EQ(ReadBytes(elsewhere + "/ch.gpi"), "kept");
}
#endif

}  // namespace
}  // namespace kalvora
