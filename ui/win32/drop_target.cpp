#include "drop_target.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "flow.h"
#include "owner_drawn_controls.h"
#include "path_text.h"

namespace kalvora::win32 {

std::vector<std::string> DroppedPaths(IDataObject* data) {
  if (data == nullptr) return {};
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return {};
  std::vector<std::string> paths;
  if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring path(length + 1, L'\0');
      DragQueryFileW(drop, i, path.data(), length + 1);
      path.resize(length);
      paths.push_back(Utf8(path));
    }
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  if (!TakesDrop(paths)) return {};
  return paths;
}

HRESULT FileDropTarget::QueryInterface(REFIID id, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FileDropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG FileDropTarget::Release() {
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  // While a box is open over the window, the window takes nothing.
  takes_ = IsWindowEnabled(GetAncestor(window_, GA_ROOT)) && !DroppedPaths(data).empty();
  Frame(takes_);
  *effect = takes_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT FileDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  *effect = takes_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT FileDropTarget::DragLeave() {
  takes_ = false;
  Frame(false);
  return S_OK;
}

HRESULT FileDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  takes_ = false;
  Frame(false);
  const bool enabled = IsWindowEnabled(GetAncestor(window_, GA_ROOT));
  const std::vector<std::string> paths = enabled ? DroppedPaths(data) : std::vector<std::string>();
  *effect = paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
  if (!paths.empty()) dropped_(paths);
  return S_OK;
}

void FileDropTarget::Frame(bool on) { SendMessageW(window_, kSetDropTarget, on ? TRUE : FALSE, 0); }

bool TakeFileDrops(HWND window, FileDropTarget::Dropped dropped) {
  auto* target = new FileDropTarget(window, std::move(dropped));
  const HRESULT registered = RegisterDragDrop(window, target);
  // The target starts with one reference and a successful registration adds its own. Giving up
  // ours leaves the window's as the last, or deletes the target at once if registration failed.
  target->Release();
  return SUCCEEDED(registered);
}

}  // namespace kalvora::win32
