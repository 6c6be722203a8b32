// Move-only owners for Win32 handles, and scopes for what must be undone on
// the way out (a window DC, a selected object, an open clipboard, a locked
// block). The runtime, the probe and the Win32 benchmarks all take theirs
// from here.
#pragma once

#include <windows.h>
#include <usp10.h>

#include <utility>

namespace lettrimo::win32 {

template <typename Handle, auto Close, Handle Invalid = Handle{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) noexcept : handle_(h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Invalid; }
  // Gives the handle up without closing it: the system, or a window that
  // has already gone, owns it now.
  Handle release() noexcept { return std::exchange(handle_, Invalid); }
  void reset(Handle h = Invalid) noexcept {
    if (handle_ != Invalid) Close(handle_);
    handle_ = h;
  }

 private:
  Handle handle_ = Invalid;
};

inline void DeleteGdiObject(HGDIOBJ h) noexcept { ::DeleteObject(h); }
inline void FreeGlobal(HGLOBAL h) noexcept { ::GlobalFree(h); }
inline void FreeLocal(HLOCAL h) noexcept { ::LocalFree(h); }
inline void DestroyIconHandle(HICON h) noexcept { ::DestroyIcon(h); }
inline void DestroyWindowHandle(HWND h) noexcept { ::DestroyWindow(h); }
inline void CloseKernelHandle(HANDLE h) noexcept { ::CloseHandle(h); }
inline void UnhookHandle(HHOOK h) noexcept { ::UnhookWindowsHookEx(h); }
inline void FreeScriptString(SCRIPT_STRING_ANALYSIS h) noexcept { ::ScriptStringFree(&h); }

using unique_hbrush = UniqueHandle<HBRUSH, DeleteGdiObject>;
using unique_hfont = UniqueHandle<HFONT, DeleteGdiObject>;
using unique_hbitmap = UniqueHandle<HBITMAP, DeleteGdiObject>;
using unique_hglobal = UniqueHandle<HGLOBAL, FreeGlobal>;
using unique_hlocal = UniqueHandle<HLOCAL, FreeLocal>;
using unique_hicon = UniqueHandle<HICON, DestroyIconHandle>;
using unique_hwnd = UniqueHandle<HWND, DestroyWindowHandle>;
using unique_handle = UniqueHandle<HANDLE, CloseKernelHandle>;
using unique_hhook = UniqueHandle<HHOOK, UnhookHandle>;
using unique_script_string = UniqueHandle<SCRIPT_STRING_ANALYSIS, FreeScriptString>;

// A window's DC (the screen's for a null window), released on scope exit.
class WindowDc {
 public:
  explicit WindowDc(HWND window = nullptr) noexcept : window_(window), dc_(::GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
  }
  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// A paint begun with BeginPaint, ended on scope exit.
class PaintScope {
 public:
  explicit PaintScope(HWND window) noexcept : window_(window), dc_(::BeginPaint(window, &paint_)) {}
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  ~PaintScope() {
    if (dc_ != nullptr) ::EndPaint(window_, &paint_);
  }
  HDC get() const noexcept { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// Restores the object selected into a DC.
class SelectObjectScope {
 public:
  SelectObjectScope(HDC dc, HGDIOBJ object) noexcept
      : dc_(dc), previous_(::SelectObject(dc, object)) {}
  SelectObjectScope(const SelectObjectScope&) = delete;
  SelectObjectScope& operator=(const SelectObjectScope&) = delete;
  ~SelectObjectScope() {
    if (previous_ != nullptr && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// An open clipboard, closed on scope exit.
class ClipboardSession {
 public:
  ClipboardSession() = default;
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
  ~ClipboardSession() {
    if (open_) ::CloseClipboard();
  }
  // Another program may hold the clipboard for a moment: try again every
  // 25 ms until `patience_ms` have passed (about a quarter of a second for
  // the runtime, whose caller is the UI thread).
  bool Open(HWND owner, DWORD patience_ms = 250) noexcept {
    const ULONGLONG until = ::GetTickCount64() + patience_ms;
    while (!(open_ = ::OpenClipboard(owner) != FALSE)) {
      if (::GetTickCount64() >= until) return false;
      ::Sleep(25);
    }
    return true;
  }

 private:
  bool open_ = false;
};

// Global memory locked, unlocked on scope exit.
class GlobalLock {
 public:
  explicit GlobalLock(HGLOBAL h) noexcept : handle_(h), data_(h ? ::GlobalLock(h) : nullptr) {}
  GlobalLock(const GlobalLock&) = delete;
  GlobalLock& operator=(const GlobalLock&) = delete;
  ~GlobalLock() {
    if (data_ != nullptr) ::GlobalUnlock(handle_);
  }
  void* data() const noexcept { return data_; }

 private:
  HGLOBAL handle_;
  void* data_;
};

}  // namespace lettrimo::win32
