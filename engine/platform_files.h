#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "io_error.h"

// The operating system beneath the engine. One implementation per platform:
// platform_files_posix.cc and platform_files_win32.cc.
namespace kalvora::platform {

// The files of the operating system. It holds no state of its own but the temporary files
// not yet in place, which a signal handler must be able to find without any object.
FileSystem& SystemFiles() noexcept;

// The failure an operating-system error number (errno; GetLastError on Windows) stands for: the
// kind that means the same, or kSystem, with the number beside it.
IoError SystemError(int number);

// Removes every temporary file of this process that is not in place yet; safe in a signal
// handler on POSIX and in a console handler on Windows.
void RemoveTemporaryFiles() noexcept;

// Makes an interrupt (Ctrl-C, a closed terminal or console, a termination request) first
// remove the temporary files, and then end the process as it would have ended it.
void RemoveTemporaryFilesOnInterrupt() noexcept;

#ifndef _WIN32
// The mount points at and under /media, /run/media and /mnt in a mount table as the kernel
// writes it (/proc/self/mounts), in its order: the drives a device may be, without the file
// systems of a network (NFS, CIFS, sshfs and the like), where a hung server would stall a look.
std::vector<std::string> RemovableMountPointsIn(std::string_view table);
#endif

}  // namespace kalvora::platform
