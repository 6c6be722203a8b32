#include "ui/win32/win32_long_lines.h"

#include <new>
#include <string>

#include "ui/win32/handles.h"

namespace lettrimo::win32 {

bool HasLongLine(const wchar_t* text, std::size_t length) noexcept {
  std::size_t run = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == L'\r' || text[i] == L'\n') {
      run = 0;
    } else if (++run > kLongLine) {
      return true;
    }
  }
  return false;
}

bool ClipboardHasLongLine(HWND owner) noexcept {
  ClipboardSession session;
  if (!session.Open(owner)) return false;
  const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return false;
  const GlobalLock locked(static_cast<HGLOBAL>(data));
  const auto* text = static_cast<const wchar_t*>(locked.data());
  if (text == nullptr) return false;
  // The clipboard's text ends at its first NUL, within its block.
  const std::size_t room = ::GlobalSize(static_cast<HGLOBAL>(data)) / sizeof(wchar_t);
  std::size_t length = 0;
  while (length < room && text[length] != L'\0') ++length;
  return HasLongLine(text, length);
}

bool BoxHasLongLine(HWND box) noexcept {
  const int length = ::GetWindowTextLengthW(box);
  if (length <= static_cast<int>(kLongLine)) return false;
  try {
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(box, text.data(), length + 1);
    return HasLongLine(text.data(), static_cast<std::size_t>(got));
  } catch (const std::bad_alloc&) {
    return true;  // where it cannot be looked at, the box stays as it is
  }
}

}  // namespace lettrimo::win32
