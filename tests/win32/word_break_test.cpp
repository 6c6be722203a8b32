// The multi-line boxes' word-break procedure: its answers for each code, and
// an input box set up with it wrapping each line after the last word that
// fits, whatever the length of its paragraph: at the line starts of a
// reference that breaks after spaces and measures a line as the box does
// (shaped by Uniscribe). That the reference measures as the box does is
// checked on the box first; that the system's own procedure wraps early where
// the box's guess falls short is shown beside it.
// Needs a display: CTest runs it under Wine on an Xvfb of its own.
#include <windows.h>
#include <usp10.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// --- Input boxes side by side: the system's procedure in the first, this
// program's (UseWordBreak) in the second.

constexpr DWORD kInputStyle = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;

// n characters of five-letter words, each with a space after it, in one line.
std::wstring Words(std::size_t n) {
  static const std::wstring kAlphabet =
      L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::wstring words;
  for (std::size_t k = 0; k < 57; ++k) words += kAlphabet.substr(k, 5) + L" ";
  std::wstring text;
  while (text.size() < n) text += words;
  text.resize(n);
  return text;
}

class WrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = ::CreateWindowExW(0, L"STATIC", L"Word break", WS_OVERLAPPED | WS_CAPTION, 0, 0, 1300,
                              300, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(form_, nullptr);
    const ui::ControlDescription& input = ui::DescriptionOf(ui::ControlId::Text1);
    const int dpi = SystemDpi();
    const LOGFONTW message_font = MessageFont(dpi);
    font_ = ::CreateFontIndirectW(&message_font);
    for (int i = 0; i < 3; ++i) {
      boxes_[i] = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", kInputStyle, 10 + i * 420, 10,
                                    ui::TwipsToPixels(input.width, dpi),
                                    ui::TwipsToPixels(input.height, dpi), form_, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
      ASSERT_NE(boxes_[i], nullptr);
      ::SendMessageW(boxes_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
      ::SendMessageW(boxes_[i], EM_SETLIMITTEXT, 0, 0);
    }
    UseWordBreak(boxes_[1]);
    UseWordBreak(boxes_[2]);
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

  // The width of text[from, to) as the box measures a line of it (shaped
  // whole by Uniscribe in the box's font, kerning and all), and the width
  // the box's lines have.
  class Measure {
   public:
    Measure(HWND box, HFONT font) : dc_(box), font_(dc_.get(), font) {
      RECT format{};
      ::SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
      line_width = format.right - format.left;
    }
    int operator()(const std::wstring& text, size_t from, size_t to) const {
      const int n = static_cast<int>(to - from);
      if (n == 0) return 0;
      SCRIPT_STRING_ANALYSIS analysis = nullptr;
      if (FAILED(::ScriptStringAnalyse(dc_.get(), text.c_str() + from, n, 2 * n + 16, -1,
                                       SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, -1, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, &analysis)))
        return -1;
      const int width = static_cast<int>(::ScriptString_pSize(analysis)->cx);
      ::ScriptStringFree(&analysis);
      return width;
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

  // The reference's line starts for `text`, which must wrap.
  std::vector<LRESULT> Reference(const std::wstring& text) const {
    std::vector<LRESULT> reference = BreakingAfterSpaces(text);
    EXPECT_GT(reference.size(), 1u)
        << "the text wraps: line width " << Measure(boxes_[0], font_).line_width;
    return reference;
  }

  static std::wstring TextOf(HWND box) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  static std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.begin() + std::min<size_t>(text.size(), 120));
  }

  HWND form_ = nullptr;
  HFONT font_ = nullptr;
  HWND boxes_[3] = {};
};

// Narrow words, then wide ones: a line of the narrow ones holds far more
// characters than the paragraph's lines do on average, where Wine's box
// starts looking for a line's end.
std::wstring NarrowThenWide() {
  std::wstring text;
  for (int i = 0; i < 40; ++i) text += L"il ";
  for (int i = 0; i < 120; ++i) text += L"WWMW ";
  return text;
}

TEST_F(WrapTest, TheReferenceMeasuresAsTheBoxDoes) {
  // Each of the reference's lines, alone in a box, fits it; with the word
  // after it, it wraps. Neither asks where the box would wrap.
  std::wstring words;
  for (int i = 0; i < 40; ++i) words += L"word" + std::to_wstring(i * 37) + L" ";
  const std::wstring texts[] = {
      words,
      L"AVAVA To Wa Ty Yo LT P. F, Te Vo kerning pairs: AWAY, WAVY, Tyre, LYNX, T-Y, VA",
      NarrowThenWide(),
  };
  for (const std::wstring& text : texts) {
    const std::vector<LRESULT> starts = Reference(text);
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
      const auto from = static_cast<size_t>(starts[i]);
      const auto to = static_cast<size_t>(starts[i + 1]);
      const std::wstring line = text.substr(from, to - from);
      ::SetWindowTextW(boxes_[0], line.c_str());
      EXPECT_EQ(::SendMessageW(boxes_[0], EM_GETLINECOUNT, 0, 0), 1)
          << "the reference's line fits the box: \"" << Narrow(line) << "\"";
      // Up to the next word start, as the reference measures it.
      size_t next = to;
      while (next < text.size() && !IsSpace(text[next])) ++next;
      while (next < text.size() && IsSpace(text[next])) ++next;
      const std::wstring longer = text.substr(from, next - from);
      ::SetWindowTextW(boxes_[0], longer.c_str());
      EXPECT_GT(::SendMessageW(boxes_[0], EM_GETLINECOUNT, 0, 0), 1)
          << "with the next word the box wraps: \"" << Narrow(longer) << "\"";
    }
  }
}

TEST_F(WrapTest, WrapsAfterTheLastWordThatFits) {
  std::wstring words;
  for (int i = 0; i < 40; ++i) words += L"word" + std::to_wstring(i * 37) + L" ";
  const std::wstring long_word(300, L'x');
  const std::wstring texts[] = {
      words,
      L"Welcome to the server, %s! Type /help to see the commands you may use here. "
      L"Welcome to the server, %s! Type /help to see the commands you may use here.",
      L"spaces   between    the     words      widen       them        on         the line "
      L"spaces   between    the     words      widen       them        on         the line",
      long_word + L" after a word wider than the box, " + long_word,
      L"two paragraphs of words that wrap at the right edge of the box\r\n" + words,
      L"spaces   between    the     words\r\n" + words + std::wstring(200, L'x'),
      NarrowThenWide(),
  };
  for (const std::wstring& text : texts) {
    ::SetWindowTextW(boxes_[1], text.c_str());
    EXPECT_EQ(LineStarts(boxes_[1]), Reference(text)) << Narrow(text);
  }
}

TEST_F(WrapTest, WrapsALineAlikeAtAnyLength) {
  // The first 2,000 characters of a 16 Ki line of words wrap as the 2,000
  // alone do; and where Wine's box starts looking for a line's end short of
  // it (narrow words before wide ones), the system's procedure wraps early.
  const std::wstring shorter = Words(2000);
  const std::wstring longer = Words(16 * 1024);
  ::SetWindowTextW(boxes_[1], shorter.c_str());
  ::SetWindowTextW(boxes_[2], longer.c_str());
  std::vector<LRESULT> short_starts = LineStarts(boxes_[1]);
  std::vector<LRESULT> long_starts = LineStarts(boxes_[2]);
  ASSERT_GT(short_starts.size(), 2u);
  short_starts.pop_back();  // the last line of the 2,000 is cut short
  long_starts.resize(std::min(long_starts.size(), short_starts.size()));
  EXPECT_EQ(long_starts, short_starts);
  std::vector<LRESULT> reference = Reference(shorter);
  reference.resize(std::min(reference.size(), short_starts.size()));
  EXPECT_EQ(short_starts, reference);

  const std::wstring text = NarrowThenWide();
  ::SetWindowTextW(boxes_[0], text.c_str());
  const std::vector<LRESULT> system = LineStarts(boxes_[0]);
  const std::vector<LRESULT> narrow_first = Reference(text);
  ::SetWindowTextW(boxes_[1], text.c_str());
  EXPECT_EQ(LineStarts(boxes_[1]), narrow_first);
  ASSERT_GT(system.size(), 1u);
  std::cout << (system[1] < narrow_first[1] ? "" : "note: not ")
            << "early: the system's procedure wraps the first line at " << system[1]
            << ", the reference at " << narrow_first[1] << "\n";
}

TEST_F(WrapTest, RewrapsAfterATypedCharacter) {
  std::wstring text;
  for (int i = 0; i < 30; ++i) text += L"typing into a wrapped paragraph ";
  ::SetWindowTextW(boxes_[1], text.c_str());
  // A word in the first line grows until it no longer fits there.
  for (int i = 0; i < 12; ++i) {
    ::SendMessageW(boxes_[1], EM_SETSEL, 3, 3);
    ::SendMessageW(boxes_[1], EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"m"));
  }
  text.insert(3, 12, L'm');
  ASSERT_EQ(TextOf(boxes_[1]), text);
  EXPECT_EQ(LineStarts(boxes_[1]), Reference(text));
}

TEST_F(WrapTest, StepsByWordsInAWrappedLine) {
  // Ctrl+Left and Ctrl+Right in a wrapped line ask the procedure within the
  // line, which fits: it answers there, never past the caret.
  std::wstring words;
  for (int i = 0; i < 40; ++i) words += L"word" + std::to_wstring(i * 37) + L" ";
  ::SetWindowTextW(boxes_[1], words.c_str());
  const std::vector<LRESULT> starts = LineStarts(boxes_[1]);
  ASSERT_GT(starts.size(), 2u);
  const auto caret = static_cast<WPARAM>(starts[1] + 12);
  ::SetFocus(boxes_[1]);
  ::SendMessageW(boxes_[1], EM_SETSEL, caret, caret);
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  ::SendMessageW(boxes_[1], WM_KEYDOWN, VK_LEFT, 0);
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
  DWORD start = 0, end = 0;
  ::SendMessageW(boxes_[1], EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, static_cast<DWORD>(WordBreak(words.data() + starts[1], 12,
                                                static_cast<int>(starts[2] - starts[1]), WB_LEFT) +
                                      starts[1]));
  EXPECT_LT(start, caret);
}

}  // namespace
}  // namespace lettrimo::win32
