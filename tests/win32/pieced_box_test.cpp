// The real window's input box, holding a long line in pieces, edited at
// random through the EDIT's own messages (what its keys, menu and Wine's
// Insert keys send), against a plain copy of the text edited the same way:
// the text the runtime reads must be the plain one after every step, and
// what the box copies by itself must land on the clipboard as the text.
// Needs a display: CTest runs it under Wine on an Xvfb of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "snippet/snippet.h"
#include "tests/support/win32_window.h"
#include "ui/forms.h"
#include "ui/win32/handles.h"
#include "ui/win32/win32_forms.h"

namespace lettrimo::win32 {
namespace {

using ui::ControlId;

class NoHandlers final : public ui::EventSink {
 public:
  bool Raise(ControlId, ui::Event, const ui::MouseArgs&) override { return true; }
  bool HasHandler(ControlId, ui::Event) const override { return false; }
};

using testing::PumpMessages;
// What the box shows, soft breaks and all.
Text Shown(HWND box) { return testing::WindowText(box); }

Text Clipboard() {
  ClipboardSession session;
  if (!session.Open(nullptr, 2000)) return u"(busy)";
  const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return Text();
  const GlobalLock lock(data);
  return lock.data() == nullptr ? Text() : Text(static_cast<const char16_t*>(lock.data()));
}

// Where text offset `t` is shown, counting the box's soft breaks (CR CR LF,
// which the text it shows in pieces never holds): before one at `t`.
std::size_t ShownAt(const Text& shown, std::size_t t) {
  std::size_t text = 0, at = 0;
  while (at < shown.size()) {
    if (shown.compare(at, 3, u"\r\r\n") == 0) {
      if (text == t) return at;
      at += 3;
      continue;
    }
    if (text == t) return at;
    ++text;
    ++at;
  }
  return at;
}

void SetKeys(bool ctrl, bool shift) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = ctrl ? 0x80 : 0;
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  ::SetKeyboardState(keys);
}

TEST(PiecedBoxTest, RandomEditsThroughTheBoxKeepTheText) {
  NoHandlers sink;
  Win32Forms forms(::GetModuleHandleW(nullptr));
  ASSERT_TRUE(forms.Open(sink, SW_SHOWNOACTIVATE));
  std::mt19937 random(20270104);
  Text plain;
  for (int i = 0; i < 40000; ++i)
    plain.push_back(i % 9 == 8 ? u' ' : static_cast<char16_t>(u'a' + i % 26));
  ASSERT_TRUE(forms.WriteText(ControlId::Text1, plain).ok);
  PumpMessages(200);  // the box that does not wrap takes the input box's place
  const auto box = [&] { return forms.control_window(ControlId::Text1); };
  ASSERT_NE(Shown(box()).find(u"\r\r\n"), Text::npos) << "the line is not shown in pieces";

  std::vector<Text> history;  // the texts the steps before left
  int in_pieces = 0;

  const char16_t* const kInserts[] = {u"x", u"yz", u"\r\n", u"\xD83D\xDE00", u" w ", u"\u2060"};
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const Text shown = Shown(box());
    const bool pieces = shown.size() != plain.size();  // soft breaks in it
    in_pieces += pieces;

    const std::size_t a = random() % (plain.size() + 1);
    const std::size_t b =
        std::min(plain.size(), a + (random() % 8 == 0 ? random() % 3000 : random() % 40));
    const auto at = [&](std::size_t t) { return pieces ? ShownAt(shown, t) : t; };
    const int kind = static_cast<int>(random() % 7);
    const Text before_step = plain;
    SetKeys(false, false);
    if (kind == 0) {
      // A paste or a hand edit of a range (as a paste reaches the EDIT).
      Text inserted = kInserts[random() % std::size(kInserts)];
      // A soft break's look-alike, late: the box shows its text whole from then on.
      if (step > 250 && random() % 4 == 0) inserted = u"q\r\r\nq";
      if (random() % 4 == 0) inserted = Text(5000, u'p');
      ::SendMessageW(box(), EM_SETSEL, at(a), at(b));
      ::SendMessageW(box(), EM_REPLACESEL, TRUE,
                     reinterpret_cast<LPARAM>(reinterpret_cast<const wchar_t*>(inserted.c_str())));
      plain.replace(a, b - a, inserted);
    } else if (kind == 1) {
      // A letter typed at a caret.
      ::SendMessageW(box(), EM_SETSEL, at(a), at(a));
      ::SendMessageW(box(), WM_CHAR, L'k', 0);
      plain.insert(a, u"k");
    } else if (kind == 2 || kind == 3) {
      // Backspace at the start of a piece, Delete at the end of one.
      if (!pieces) continue;
      const std::size_t soft = shown.find(u"\r\r\n", random() % shown.size());
      if (soft == Text::npos) continue;
      std::size_t t = 0;  // the soft break's text offset
      for (std::size_t i = 0; i < soft;) i += shown.compare(i, 3, u"\r\r\n") == 0 ? 3 : (++t, 1);
      const bool back = kind == 2;
      // Past any other soft break next to it: the text's unit beyond.
      std::size_t caret = back ? soft + 3 : soft;
      if (back) {
        while (shown.compare(caret, 3, u"\r\r\n") == 0) caret += 3;
      }
      ::SendMessageW(box(), EM_SETSEL, caret, caret);
      if (back) {
        ::SendMessageW(box(), WM_CHAR, VK_BACK, 0);
        if (t > 0) {
          const bool pair = t >= 2 && plain[t - 1] >= 0xDC00 && plain[t - 1] <= 0xDFFF &&
                            plain[t - 2] >= 0xD800 && plain[t - 2] <= 0xDBFF;
          plain.erase(t - (pair ? 2 : 1), pair ? 2 : 1);
        }
      } else {
        ::SendMessageW(box(), WM_KEYDOWN, VK_DELETE, 0);
        if (t < plain.size()) {
          const bool pair = t + 1 < plain.size() && plain[t] >= 0xD800 && plain[t] <= 0xDBFF &&
                            plain[t + 1] >= 0xDC00 && plain[t + 1] <= 0xDFFF;
          plain.erase(t, pair ? 2 : 1);
        }
      }
    } else if (kind == 4) {
      // A selection of raw box offsets, inside soft breaks too, cleared:
      // whatever it held of the text goes, and nothing else.
      const std::size_t from = random() % (shown.size() + 1);
      const std::size_t to = std::min(shown.size(), from + random() % 200);
      std::size_t t_from = 0, t_to = 0;
      for (std::size_t i = 0; i < to;) {
        if (shown.compare(i, 3, u"\r\r\n") == 0 && pieces) {
          // A soft break cut into still counts as not text.
          i += 3;
          continue;
        }
        if (i < from) ++t_from;
        ++t_to;
        ++i;
      }
      ::SendMessageW(box(), EM_SETSEL, from, to);
      ::SendMessageW(box(), WM_CLEAR, 0, 0);
      plain.erase(t_from, t_to - t_from);
    } else if (kind == 6) {
      // The EDIT's undo takes its last change back, where it kept one.
      ::SendMessageW(box(), WM_UNDO, 0, 0);
      PumpMessages(5);
      Text read;
      ASSERT_TRUE(forms.ReadText(ControlId::Text1, read).ok);
      // Wine's EDIT merges neighbouring changes into one step of undo: a
      // text the box held before, never one the user did not have.
      ASSERT_TRUE(read == plain || std::find(history.begin(), history.end(), read) != history.end())
          << "undo gave a text of " << read.size() << " units, held by no step before";
      plain = read;
    } else {
      // The box's own copy of a range: Ctrl+C or Ctrl+Insert, which Wine's
      // EDIT runs without a WM_COPY; the copy lands as the text.
      ::SendMessageW(box(), EM_SETSEL, at(a), at(b));
      const bool insert_key = random() % 2 == 0;
      SetKeys(true, false);
      if (insert_key)
        ::SendMessageW(box(), WM_KEYDOWN, VK_INSERT, 0);
      else
        ::SendMessageW(box(), WM_COPY, 0, 0);
      SetKeys(false, false);
      PumpMessages(20);
      const Text copied = Clipboard();
      if (a < b) {
        EXPECT_TRUE(copied == plain.substr(a, b - a))
            << (insert_key ? "Ctrl+Insert" : "WM_COPY") << ": " << copied.size() << " units for "
            << b - a;
      }
    }
    PumpMessages(5);
    Text read;
    ASSERT_TRUE(forms.ReadText(ControlId::Text1, read).ok);
    ASSERT_EQ(read.size(), plain.size());
    ASSERT_TRUE(read == plain) << "kind " << kind;
    if (history.size() == 64) history.erase(history.begin());
    history.push_back(before_step);
  }
  // Most steps met the line in pieces, not shown whole.
  EXPECT_GT(in_pieces, 200);
  ::DestroyWindow(forms.window());
}

}  // namespace
}  // namespace lettrimo::win32
