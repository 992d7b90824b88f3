#pragma once

#include <ole2.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace kalvora::win32 {

// The one file that a drag carries, as the flow's drop rule takes it, or nothing.
std::optional<std::wstring> DroppedFile(IDataObject* data);

// Takes a file dropped on a window as a file manager drops it: frames the window (through
// kSetDropTarget) while a single file is dragged over it, and hands the file on when it is
// dropped. Anything else is refused.
class FileDropTarget final : public IDropTarget {
 public:
  using Dropped = std::function<void(const std::wstring& path)>;

  // A target for window, which calls dropped with the file.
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
