// The multi-line boxes' word-break procedure: its answers for each code, and
// an input box wrapping with it at the same places as with the system's own
// procedure wherever words are separated by spaces.
// Needs a display: CTest runs it under Wine on an Xvfb of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    const std::vector<LRESULT> system = LineStarts(boxes_[0]);
    EXPECT_GT(system.size(), 1u) << "the text wraps";
    EXPECT_EQ(LineStarts(boxes_[1]), system) << std::string(text.begin(), text.end());
  }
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
  EXPECT_EQ(LineStarts(boxes_[1]), LineStarts(boxes_[0]));
}

}  // namespace
}  // namespace lettrimo::win32
