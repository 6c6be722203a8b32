// The multi-line boxes' word-break procedure: its answers for each code, and
// an input box wrapping with it at the same places as with the system's own
// procedure wherever words are separated by spaces. Where the system's
// procedure does not break after spaces (with some fonts Wine's box does not
// wrap at all), the box is held to the line starts that breaking after spaces
// gives, computed from the font's own widths.
// Needs a display: CTest runs it under Wine on an Xvfb of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "ui/win32/handles.h"
#include "ui/win32/win32_system.h"
#include "ui/win32/word_break.h"
#include "ui/window_description.h"

namespace lettrimo::win32 {
namespace {

struct ProcCase {
  const wchar_t* text;
  int index;
  int code;
  int expected;
};

// '|' in a comment marks index.
const ProcCase kProcCases[] = {
    // WB_LEFT: the last word start before index.
    {L"hello world", 8, WB_LEFT, 6},     // hello wo|rld
    {L"hello world", 6, WB_LEFT, 0},     // hello |world: strictly before
    {L"hello world", 11, WB_LEFT, 6},    // at the end
    {L"a   b", 4, WB_LEFT, 0},           // a   |b: across the run of spaces
    {L"a   b c", 7, WB_LEFT, 6},         // a   b |c
    {L"a\tb", 3, WB_LEFT, 2},            // a tab is a delimiter too
    {L"  lead", 6, WB_LEFT, 2},          // leading spaces: the word after them
    {L"nospacesatall", 9, WB_LEFT, 0},   // no start before: the box breaks by width
    {L"hello", 0, WB_LEFT, 0},           // nothing before
    {L"one two three", 99, WB_LEFT, 8},  // past the end: taken as the end
    // WB_RIGHT: the first word start at or after index.
    {L"hello world", 1, WB_RIGHT, 6},
    {L"hello world", 6, WB_RIGHT, 6},
    {L"hello world", 7, WB_RIGHT, 11},  // none left: the end
    {L"a   b", 2, WB_RIGHT, 4},
    {L"trailing  ", 3, WB_RIGHT, 10},
    {L"hello", -5, WB_RIGHT, 5},
    // WB_ISDELIMITER
    {L"a b", 1, WB_ISDELIMITER, TRUE},
    {L"a\tb", 1, WB_ISDELIMITER, TRUE},
    {L"a b", 0, WB_ISDELIMITER, FALSE},
    {L"a b", 3, WB_ISDELIMITER, FALSE},  // past the last character
    {L"a\x00A0"
     L"b",
     1, WB_ISDELIMITER, FALSE},  // a no-break space holds
};

TEST(WordBreakTest, AnswersEachCode) {
  for (const ProcCase& c : kProcCases) {
    std::wstring text = c.text;
    const int count = static_cast<int>(text.size());
    EXPECT_EQ(WordBreak(text.data(), c.index, count, c.code), c.expected)
        << "text \"" << std::string(text.begin(), text.end()) << "\" index " << c.index << " code "
        << c.code;
    EXPECT_EQ(text, c.text) << "the text is left as it was";
  }
}

TEST(WordBreakTest, LooksOnlyAtTheCharactersItIsGiven) {
  // The box hands the rest of a line: what lies beyond count is not read.
  std::wstring text = L"ab cd ef";
  EXPECT_EQ(WordBreak(text.data(), 1, 4, WB_RIGHT), 3);
  EXPECT_EQ(WordBreak(text.data(), 4, 4, WB_RIGHT), 4);
  EXPECT_EQ(WordBreak(text.data(), 3, 0, WB_LEFT), 0);
  EXPECT_EQ(WordBreak(nullptr, 3, 8, WB_LEFT), 0);
}

// --- Two input boxes side by side, one with each procedure.

constexpr DWORD kInputStyle = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;

class WrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ::CreateWindowExW(0, L"STATIC", L"Word break", WS_OVERLAPPED | WS_CAPTION, 0, 0, 900,
                              300, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(form_, nullptr);
    const ui::ControlDescription& input = ui::DescriptionOf(ui::ControlId::Text1);
    const int dpi = SystemDpi();
    const LOGFONTW message_font = MessageFont(dpi);
    font_ = ::CreateFontIndirectW(&message_font);
    for (int i = 0; i < 2; ++i) {
      boxes_[i] = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", kInputStyle, 10 + i * 420, 10,
                                    ui::TwipsToPixels(input.width, dpi),
                                    ui::TwipsToPixels(input.height, dpi), form_, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
      ASSERT_NE(boxes_[i], nullptr);
      ::SendMessageW(boxes_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
      ::SendMessageW(boxes_[i], EM_SETLIMITTEXT, 0, 0);
    }
    const EDITWORDBREAKPROCW word_break = WordBreak;
    ::SendMessageW(boxes_[1], EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(word_break));
    ::ShowWindow(form_, SW_SHOWNOACTIVATE);
  }
  void TearDown() override {
    if (form_ != nullptr) ::DestroyWindow(form_);
    if (font_ != nullptr) ::DeleteObject(font_);
  }

  // Where each line starts.
  static std::vector<LRESULT> LineStarts(HWND box) {
    std::vector<LRESULT> starts;
    const LRESULT lines = ::SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    for (LRESULT line = 0; line < lines; ++line)
      starts.push_back(::SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    return starts;
  }

  static bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

  // The width of text[from, to) in the boxes' font, and the width their
  // lines have.
  class Measure {
   public:
    Measure(HWND box, HFONT font) : dc_(box), font_(dc_.get(), font) {
      RECT format{};
      ::SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
      line_width = format.right - format.left;
    }
    int operator()(const std::wstring& text, size_t from, size_t to) const {
      SIZE size{};
      ::GetTextExtentPoint32W(dc_.get(), text.c_str() + from, static_cast<int>(to - from), &size);
      return size.cx;
    }
    int line_width = 0;

   private:
    WindowDc dc_;
    SelectObjectScope font_;
  };

  // The line starts that breaking after spaces gives: a line takes the
  // words that fit, each with the spaces after it; a word wider than a line
  // is cut by width, as the box cuts it (one character short of what fits).
  std::vector<LRESULT> BreakingAfterSpaces(const std::wstring& text) const {
    const Measure width(boxes_[0], font_);
    std::vector<LRESULT> starts{0};
    size_t start = 0;
    for (;;) {
      const size_t found = text.find(L"\r\n", start);
      const size_t end = found == std::wstring::npos ? text.size() : found;
      while (width(text, start, end) > width.line_width) {
        size_t next = 0;
        for (size_t at = start + 1; at < end; ++at) {
          if (!IsSpace(text[at - 1]) || IsSpace(text[at])) continue;
          if (width(text, start, at) > width.line_width) break;
          next = at;
        }
        if (next == 0) {
          next = start + 1;
          while (next < end && width(text, start, next + 1) <= width.line_width) ++next;
          if (next > start + 1) --next;
        }
        starts.push_back(static_cast<LRESULT>(next));
        start = next;
      }
      if (found == std::wstring::npos) return starts;
      start = found + 2;
      starts.push_back(static_cast<LRESULT>(start));
    }
  }

  // Whether the system's procedure wrapped `text` into `starts` the way the
  // comparison assumes: into more than one line, each starting after a
  // line break, at a word, or inside a word wider than a line.
  bool BrokeAfterSpaces(const std::wstring& text, const std::vector<LRESULT>& starts) const {
    if (starts.size() < 2) return false;
    const Measure width(boxes_[0], font_);
    for (const LRESULT line_start : starts) {
      const size_t at = static_cast<size_t>(line_start);
      if (at == 0 || at >= text.size()) continue;
      if (text[at - 1] == L'\n') continue;
      if (IsSpace(text[at - 1]) && !IsSpace(text[at])) continue;
      size_t from = at, to = at;
      while (from > 0 && !IsSpace(text[from - 1]) && text[from - 1] != L'\n') --from;
      while (to < text.size() && !IsSpace(text[to]) && text[to] != L'\r') ++to;
      if (width(text, from, to) <= width.line_width) return false;
    }
    return true;
  }

  // What the box with this program's procedure must give for `text`: the
  // system's line starts where its procedure breaks after spaces, the
  // reference otherwise.
  std::vector<LRESULT> Expected(const std::wstring& text) const {
    const std::vector<LRESULT> reference = BreakingAfterSpaces(text);
    EXPECT_GT(reference.size(), 1u) << "the font's widths make the text wrap: line width "
                                    << Measure(boxes_[0], font_).line_width;
    const std::vector<LRESULT> system = LineStarts(boxes_[0]);
    if (BrokeAfterSpaces(text, system)) return system;
    std::cout << "note: the system's procedure breaks elsewhere (" << system.size()
              << " lines): comparing with the line starts that breaking after spaces gives\n";
    return reference;
  }

  static std::wstring TextOf(HWND box) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  HWND form_ = nullptr;
  HFONT font_ = nullptr;
  HWND boxes_[2] = {};
};

TEST_F(WrapTest, WrapsWhereTheSystemsProcedureWraps) {
  std::wstring words;
  for (int i = 0; i < 40; ++i) words += L"word" + std::to_wstring(i * 37) + L" ";
  const std::wstring long_word(300, L'x');
  const std::wstring texts[] = {
      words,
      L"Welcome to the server, %s! Type /help to see the commands you may use here.",
      L"spaces   between    the     words      widen       them        on         the line",
      long_word + L" after a word wider than the box, " + long_word,
      L"two paragraphs of words that wrap at the right edge of the box\r\n" + words,
  };
  for (const std::wstring& text : texts) {
    for (const HWND box : boxes_) ::SetWindowTextW(box, text.c_str());
    EXPECT_EQ(LineStarts(boxes_[1]), Expected(text)) << std::string(text.begin(), text.end());
  }
}

TEST_F(WrapTest, BreaksAfterSpacesLikeTheReference) {
  // Where the system's procedure breaks after spaces, the reference that
  // stands in for it elsewhere gives its line starts.
  std::wstring words;
  for (int i = 0; i < 40; ++i) words += L"word" + std::to_wstring(i * 37) + L" ";
  const std::wstring text =
      L"spaces   between    the     words\r\n" + words + std::wstring(200, L'x');
  ::SetWindowTextW(boxes_[0], text.c_str());
  const std::vector<LRESULT> system = LineStarts(boxes_[0]);
  if (!BrokeAfterSpaces(text, system)) GTEST_SKIP() << "the system's procedure breaks elsewhere";
  EXPECT_EQ(BreakingAfterSpaces(text), system);
}

TEST_F(WrapTest, RewrapsAfterATypedCharacter) {
  std::wstring text;
  for (int i = 0; i < 30; ++i) text += L"typing into a wrapped paragraph ";
  for (const HWND box : boxes_) {
    ::SetWindowTextW(box, text.c_str());
    // A word in the first line grows until it no longer fits there.
    for (int i = 0; i < 12; ++i) {
      ::SendMessageW(box, EM_SETSEL, 3, 3);
      ::SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"m"));
    }
  }
  ASSERT_EQ(TextOf(boxes_[1]), TextOf(boxes_[0]));
  EXPECT_EQ(LineStarts(boxes_[1]), Expected(TextOf(boxes_[0])));
}

}  // namespace
}  // namespace lettrimo::win32
