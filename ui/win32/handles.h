// Move-only owners for the Win32 handles the runtime holds.
#pragma once

#include <windows.h>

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
inline void DestroyIconHandle(HICON h) noexcept { ::DestroyIcon(h); }

using unique_hbrush = UniqueHandle<HBRUSH, DeleteGdiObject>;
using unique_hfont = UniqueHandle<HFONT, DeleteGdiObject>;
using unique_hglobal = UniqueHandle<HGLOBAL, FreeGlobal>;
using unique_hicon = UniqueHandle<HICON, DestroyIconHandle>;

// An open clipboard, closed on scope exit.
class ClipboardSession {
 public:
  ClipboardSession() = default;
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
  ~ClipboardSession() {
    if (open_) ::CloseClipboard();
  }
  // Another program may hold the clipboard for a moment: try again briefly,
  // about a quarter of a second in all, before giving up.
  bool Open(HWND owner) noexcept {
    for (int attempt = 0;; ++attempt) {
      if (::OpenClipboard(owner)) return open_ = true;
      if (attempt == 10) return false;
      ::Sleep(25);
    }
  }

 private:
  bool open_ = false;
};

// Global memory locked for writing, unlocked on scope exit.
class GlobalLock {
 public:
  explicit GlobalLock(HGLOBAL h) noexcept : handle_(h), data_(::GlobalLock(h)) {}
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

// Restores the object selected into a DC.
class SelectObjectScope {
 public:
  SelectObjectScope(HDC dc, HGDIOBJ object) noexcept
      : dc_(dc), previous_(::SelectObject(dc, object)) {}
  SelectObjectScope(const SelectObjectScope&) = delete;
  SelectObjectScope& operator=(const SelectObjectScope&) = delete;
  ~SelectObjectScope() { ::SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace lettrimo::win32
