#pragma once

#include <ole2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kalvora::win32 {

// The files and folders that a drag carries (UTF-8), where the flow's drop rule takes them;
// none otherwise.
std::vector<std::string> DroppedPaths(IDataObject* data);

// Takes files and folders dropped on a window as a file manager drops them: frames the window
// (through kSetDropTarget) while they are dragged over it, and hands them on when they are
// dropped. Anything else is refused.
class FileDropTarget final : public IDropTarget {
 public:
  using Dropped = std::function<void(const std::vector<std::string>& paths)>;

  // A target for window, which calls dropped with the paths.
  FileDropTarget(HWND window, Dropped dropped) : window_(window), dropped_(std::move(dropped)) {}
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at,
                                      DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;

 private:
  ~FileDropTarget() = default;
  void Frame(bool on);

  HWND window_;
  Dropped dropped_;
  LONG references_ = 1;
  bool takes_ = false;
};

// Makes window take dropped files through a new FileDropTarget; false when OLE refuses.
bool TakeFileDrops(HWND window, FileDropTarget::Dropped dropped);

}  // namespace kalvora::win32
