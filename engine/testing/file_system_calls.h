#pragma once

#include <string_view>

namespace kalvora::testing {

// The calls of a file system that the test file systems make fail, interrupt or watch, so that
// a misspelt call does not compile.
enum class FsCall {
  kOpen,
  kRead,
  kRewind,
  kScratch,
  kInspect,
  kCreate,
  kWrite,
  kSync,
  kClose,
  kRename,
  kLink,
  kSyncFolder,
  kMakeFolder,
  kRandom,
};

}  // namespace kalvora::testing
