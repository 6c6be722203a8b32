/*
 * Finds word starts by scanning outward from the given position, judging by the spaces and tabs
 * between characters, and keeps no state between calls.
 */
#include "ui/win32/word_break.h"

namespace lettrimo::win32 {
namespace {

bool IsDelimiter(wchar_t c) { return c == L' ' || c == L'\t'; }

// A word starts where a character that is no delimiter follows one that is.
bool IsWordStart(const wchar_t* text, int at) {
  return at > 0 && IsDelimiter(text[at - 1]) && !IsDelimiter(text[at]);
}

}  // namespace

int CALLBACK WordBreak(LPWSTR text, int index, int count, int code) noexcept {
  if (text == nullptr || count <= 0) return 0;
  if (index < 0) index = 0;
  if (index > count) index = count;
  switch (code) {
    case WB_LEFT: {
      // Starting one before index lets a caret already on a word start move on: in "ab cd", index
      // 3 gives 0.
      int at = index - 1;
      while (at > 0 && !IsWordStart(text, at)) --at;
      return at > 0 ? at : 0;
    }
    case WB_RIGHT: {
      int at = index;
      while (at < count && !IsWordStart(text, at)) ++at;
      return at;
    }
    case WB_ISDELIMITER: return index < count && IsDelimiter(text[index]) ? TRUE : FALSE;
    default: return 0;
  }
}

}  // namespace lettrimo::win32
