/*
 * Drives the form's handlers through a FakeWindow and checks them from two sides. The first tests
 * run a shared table of scenarios and compare the exact order of runtime operations, once
 * undisturbed and once for each operation made to fail. The later ones look at what the user would
 * see: snippet, counter, colours, lock and clipboard. Tests build a fresh window for each case,
 * because the edit flag, the caret and an ended dispatcher would otherwise carry over into the
 * next one.
 */
#include "ui/form1.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/support/fake_forms.h"
#include "ui/window_description.h"

namespace lettrimo::ui {
namespace {

using testing::FakeWindow;
using testing::Narrow;
using Lines = std::vector<std::string>;

// What one change of Text1 costs. The name in Text3 is read three times, once for each place it
// fills in the snippet, and the caret is read between the first and second because the count
// stands there: new name[count], then format(name, sizeof(name), ...).
const Lines kChangeOps{"read Text3.Text", "read Text1.SelStart", "read Text3.Text",
                       "read Text3.Text", "read Text1.Text",     "write Text2.Text"};

// Lets a scenario splice kChangeOps into its own list, for a handler whose write sets off the
// input's Change handler before it goes on.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One user action on a window in a given state, and the operations the
// handlers perform for it, in order.
struct Scenario {
  const char* name;
  // Brings the window into the starting state. The calls it causes are cleared before act runs, so
  // they do not belong in ops.
  std::function<void(FakeWindow&)> setup;
  std::function<void(FakeWindow&)> act;
  // Lines in the form Trace gives. Their number also sets how many failure runs the scenario gets,
  // so a missing line would leave an operation without its failure run.
  Lines ops;
};

// Command1_Click is the nested case: the write that empties Text1 raises Change, so the six
// rebuild operations run inside it, and then the counter is refreshed, 1 + 6 + 2 = 9 in all. Its
// setup must type something first, as clearing an empty box raises no Change and the middle six
// would be absent.
const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios{
      {"Text1_Change", [](FakeWindow& w) { w.forms.Type(ControlId::Text1, u"ab"); },
       [](FakeWindow& w) { w.forms.Type(ControlId::Text1, u"c"); }, kChangeOps},
      {"Timer_Timer",
       [](FakeWindow& w) { w.forms.Type(ControlId::Text1, u"abc"); },
       [](FakeWindow& w) { w.forms.Tick(); },
       {"read Text1.SelStart", "write Label1.Caption Characters: 3"}},
      {"Command1_Click", [](FakeWindow& w) { w.forms.Type(ControlId::Text1, u"abc"); },
       [](FakeWindow& w) { w.forms.Click(ControlId::Command1); },
       Concat({{"write Text1.Text"},
               kChangeOps,
               {"read Text1.SelStart", "write Label1.Caption Characters: 0"}})},
      {"Command2_Click (to editable)",
       [](FakeWindow&) {},
       [](FakeWindow& w) { w.forms.Click(ControlId::Command2); },
       {"write Text2.BackColor 0000FFFF", "write Text2.Locked False"}},
      {"Command2_Click (to read-only)",
       [](FakeWindow& w) { w.forms.Click(ControlId::Command2); },
       [](FakeWindow& w) { w.forms.Click(ControlId::Command2); },
       {"write Text2.BackColor 00FFFFFF", "write Text2.Locked True"}},
      {"Command3_Click",
       [](FakeWindow& w) { w.forms.Type(ControlId::Text1, u"abc"); },
       [](FakeWindow& w) { w.forms.Click(ControlId::Command3); },
       {"read Global.Clipboard", "Clipboard.Clear", "read Global.Clipboard", "read Text2.Text",
        "Clipboard.SetText"}},
      {"Command4_Click",
       [](FakeWindow& w) { w.forms.Type(ControlId::Text1, u"abc"); },
       [](FakeWindow& w) { w.forms.Click(ControlId::Command4); },
       {"read Global.Clipboard", "Clipboard.Clear", "read Global.Clipboard", "read Text1.Text",
        "Clipboard.SetText"}},
      {"Command1_MouseDown",
       [](FakeWindow&) {},
       [](FakeWindow& w) { w.forms.MouseDown(ControlId::Command1); },
       {"write Command1.BackColor 008080FF"}},
      {"Command1_MouseUp",
       [](FakeWindow&) {},
       [](FakeWindow& w) { w.forms.MouseUp(ControlId::Command1); },
       {"write Command1.BackColor 8000000F"}},
      {"Command2_MouseDown",
       [](FakeWindow&) {},
       [](FakeWindow& w) { w.forms.MouseDown(ControlId::Command2, MouseButton::Right); },
       {"write Command2.BackColor 008080FF"}},
      {"Command2_MouseUp",
       [](FakeWindow&) {},
       [](FakeWindow& w) { w.forms.MouseUp(ControlId::Command2, MouseButton::Right); },
       {"write Command2.BackColor 8000000F"}},
      {"Command3_MouseDown",
       [](FakeWindow&) {},
       [](FakeWindow& w) { w.forms.MouseDown(ControlId::Command3, MouseButton::Middle, kShift); },
       {"write Command3.BackColor 008080FF"}},
      {"Command3_MouseUp",
       [](FakeWindow&) {},
       [](FakeWindow& w) { w.forms.MouseUp(ControlId::Command3, MouseButton::Middle, kCtrl); },
       {"write Command3.BackColor 8000000F"}},
      {"Command4_MouseDown",
       [](FakeWindow&) {},
       [](FakeWindow& w) { w.forms.MouseDown(ControlId::Command4, MouseButton::Left, kAlt); },
       {"write Command4.BackColor 008080FF"}},
      {"Command4_MouseUp",
       [](FakeWindow&) {},
       [](FakeWindow& w) { w.forms.MouseUp(ControlId::Command4); },
       {"write Command4.BackColor 8000000F"}},
  };
  return scenarios;
}

TEST(Handlers, EachDoesExactlyItsOperationsInOrder) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    FakeWindow w;
    s.setup(w);
    // Drops the operations that setup caused, so that the trace starts with the first one of the
    // action under test.
    w.forms.ClearCalls();
    s.act(w);
    EXPECT_EQ(w.forms.Trace(), s.ops);
    EXPECT_TRUE(w.forms.reports().empty());
  }
}

// Failing each operation of each handler in turn: the handler stops at that
// operation, the error is reported once with its object, interface and
// operation, and nothing runs after it.
TEST(Handlers, FailingAnyOperationStopsAndReportsOnce) {
  for (const Scenario& s : Scenarios()) {
    // k counts from 1, and k = s.ops.size() fails the last operation. Each k needs its own window,
    // since a failure ends the dispatcher for good.
    for (std::size_t k = 1; k <= s.ops.size(); ++k) {
      SCOPED_TRACE(std::string(s.name) + ", failing operation " + std::to_string(k) + ": " +
                   s.ops[k - 1]);
      FakeWindow w;
      s.setup(w);
      w.forms.ClearCalls();
      // Set after setup, so that k refers to the operations of act: for Timer_Timer, k = 2 lets
      // the caret read through and fails the caption write.
      w.faults.FailCall(static_cast<int>(k));
      s.act(w);
      // The failed call never reached the double: the k-1 before it did.
      const Lines trace = w.forms.Trace();
      // Stops the test here on a mismatch, as the checks below compare with this same k.
      ASSERT_EQ(trace.size(), k - 1) << "operations ran after the failure";
      ASSERT_TRUE(w.faults.fired().has_value());
      const std::string expected_op = s.ops[k - 1];
      // Ties the fault that fired to the expected line: object Text3 must occur in "read
      // Text3.Text".
      EXPECT_NE(expected_op.find(w.faults.fired()->object), std::string::npos) << expected_op;
      ASSERT_EQ(w.forms.reports().size(), 1u);
      const std::string& report = w.forms.reports().front();
      EXPECT_NE(report.find(w.faults.fired()->object + " ("), std::string::npos) << report;
      EXPECT_NE(report.find(std::string(OperationName(w.faults.fired()->op)) + " failed"),
                std::string::npos)
          << report;
      EXPECT_NE(report.find("0x80004005"), std::string::npos) << report;
      EXPECT_TRUE(w.dispatcher.ended());

      // The program has ended: no further event reaches a handler.
      w.forms.Tick();
      // Tick and Click both have handlers in a running window, so an unchanged number of calls and
      // reports shows that the dispatcher no longer passes events on.
      w.forms.Click(ControlId::Command2);
      EXPECT_EQ(w.forms.calls().size(), k - 1);
      EXPECT_EQ(w.forms.reports().size(), 1u);
    }
  }
}

// One case for each kind of object the handlers use. The text in brackets is the interface, which
// differs from the object name for controls (Text3 is a TextBox) and equals it for Clipboard and
// Global.
TEST(Handlers, ReportNamesTheInterfaceOfTheObject) {
  const struct {
    const char* object;
    Operation op;
    std::function<void(FakeWindow&)> act;
    const char* expected;
  } cases[] = {
      {"Text3", Operation::ReadText, [](FakeWindow& w) { w.forms.Type(ControlId::Text1, u"a"); },
       "Text3 (TextBox): read Text failed"},
      {"Label1", Operation::WriteCaption, [](FakeWindow& w) { w.forms.Tick(); },
       "Label1 (Label): write Caption failed"},
      {"Command2", Operation::WriteBackColor,
       [](FakeWindow& w) { w.forms.MouseDown(ControlId::Command2); },
       "Command2 (CommandButton): write BackColor failed"},
      {"Clipboard", Operation::ClipboardSetText,
       [](FakeWindow& w) { w.forms.Click(ControlId::Command4); },
       "Clipboard (Clipboard): SetText failed"},
      {"Global", Operation::ReadClipboard,
       [](FakeWindow& w) { w.forms.Click(ControlId::Command3); },
       "Global (Global): read Clipboard failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    FakeWindow w;
    // Fails the first matching call. For Text3 that is the first of the three name reads, and for
    // the Clipboard it is SetText, which comes after a Clear that succeeds.
    w.FailOperation(c.object, c.op);
    c.act(w);
    ASSERT_EQ(w.forms.reports().size(), 1u);
    EXPECT_NE(w.forms.reports()[0].find(c.expected), std::string::npos) << w.forms.reports()[0];
  }
}

// Nothing is rolled back when a handler stops halfway, so the state left behind depends on the
// order of its steps. Each block fails a different step and pins down which effects are already in
// place.
TEST(Handlers, WorkDoneBeforeAFailureStays) {
  {
    SCOPED_TRACE("Edit: the lock write fails after the colour and the flag");
    FakeWindow w;
    w.FailOperation("Text2", Operation::WriteLocked);
    w.forms.Click(ControlId::Command2);
    EXPECT_EQ(w.forms.state(ControlId::Text2).back_colour, kEditableColour);
    // The flag has flipped although Text2 is still locked, which fixes the order colour, flag,
    // lock. Moving the flag after the lock write would break this check.
    EXPECT_EQ(w.form1().EditMode(), Form1::kTrue);
    EXPECT_TRUE(w.forms.state(ControlId::Text2).locked);
  }
  {
    SCOPED_TRACE("Edit: the colour write fails first, flag and lock unchanged");
    FakeWindow w;
    w.FailOperation("Text2", Operation::WriteBackColor);
    w.forms.Click(ControlId::Command2);
    EXPECT_EQ(w.form1().EditMode(), Form1::kFalse);
    EXPECT_TRUE(w.forms.state(ControlId::Text2).locked);
  }
  {
    SCOPED_TRACE("Copy: SetText fails after Clear, the clipboard stays empty");
    FakeWindow w;
    // A format other than text, so that an empty map can only come from Clear having run before
    // the failing SetText.
    w.forms.clipboard["bitmap"] = u"pixels";
    w.FailOperation("Clipboard", Operation::ClipboardSetText);
    w.forms.Click(ControlId::Command4);
    EXPECT_TRUE(w.forms.clipboard.empty());
  }
  {
    SCOPED_TRACE("Clear: the rebuild fails inside the write; Clear stops too");
    FakeWindow w;
    w.forms.Type(ControlId::Text1, u"abc");
    w.FailOperation("Text2", Operation::WriteText);
    w.forms.Click(ControlId::Command1);
    // The input is already empty because the double stores the new text before it raises Change;
    // the failure comes later, in the nested rebuild. The counter still has its starting caption,
    // as no tick has run and Clear stopped before refreshing it.
    EXPECT_EQ(w.forms.state(ControlId::Text1).text, u"");
    EXPECT_EQ(w.forms.state(ControlId::Label1).text, u"Characters: 200");
    EXPECT_EQ(w.forms.reports().size(), 1u);
  }
}

// --- What the user sees.

Text Snippet(FakeWindow& w) { return w.forms.state(ControlId::Text2).text; }
Text Counter(FakeWindow& w) { return w.forms.state(ControlId::Label1).text; }

// Follows three keystrokes and shows the different timing of the two outputs: the snippet is
// rebuilt within each Type, whereas the counter waits for a tick.
TEST(LiveSnippet, TypingRebuildsAfterEveryKeystroke) {
  FakeWindow w;
  EXPECT_EQ(Snippet(w), u"");
  EXPECT_EQ(Counter(w), u"Characters: 200");
  w.forms.Tick();
  EXPECT_EQ(Counter(w), u"Characters: 0");
  const char16_t* after[] = {u"new string[1];\r\nformat(string, sizeof(string), \"a\");",
                             u"new string[2];\r\nformat(string, sizeof(string), \"ab\");",
                             u"new string[3];\r\nformat(string, sizeof(string), \"abc\");"};
  const char16_t keys[] = u"abc";
  for (int i = 0; i < 3; ++i) {
    w.forms.Type(ControlId::Text1, Text(1, keys[i]));
    EXPECT_EQ(Snippet(w), after[i]);
  }
  EXPECT_EQ(Snippet(w).size(), 54u);
  EXPECT_EQ(Counter(w), u"Characters: 0") << "the counter follows only on a tick";
  w.forms.Tick();
  EXPECT_EQ(Counter(w), u"Characters: 3");
}

// Each case starts with "abc" typed and the caret at 3. The number in the snippet is the caret at
// the last change of the input, the one in the counter is the caret at the last tick, so moving
// the caret alone makes them differ.
TEST(LiveSnippet, CountIsTheCaretOffset) {
  struct Case {
    const char* what;
    std::function<void(FakeWindow&)> act;
    const char16_t* snippet;
    const char16_t* counter;
  } cases[] = {
      {"Home moves the counter, not the snippet",
       [](FakeWindow& w) { w.forms.Select(ControlId::Text1, 0); },
       u"new string[3];\r\nformat(string, sizeof(string), \"abc\");", u"Characters: 0"},
      {"typing at the start counts to the caret",
       [](FakeWindow& w) {
         w.forms.Select(ControlId::Text1, 0);
         // The caret lands after the "x", at 1, so the snippet says 1 although the input now holds
         // four characters.
         w.forms.Type(ControlId::Text1, u"x");
       },
       u"new string[1];\r\nformat(string, sizeof(string), \"xabc\");", u"Characters: 1"},
      {"Enter adds CR LF, two to the count",
       [](FakeWindow& w) { w.forms.Type(ControlId::Text1, u"\r\n"); },
       u"new string[5];\r\nformat(string, sizeof(string), \"abc\r\n\");", u"Characters: 5"},
      {"a selection shows its start", [](FakeWindow& w) { w.forms.Select(ControlId::Text1, 1, 2); },
       u"new string[3];\r\nformat(string, sizeof(string), \"abc\");", u"Characters: 1"},
      {"typing over a selection",
       [](FakeWindow& w) {
         w.forms.Select(ControlId::Text1, 1, 2);
         // "bc" is replaced by "Z": the text becomes "aZ" and the caret 1 + 1 = 2.
         w.forms.Type(ControlId::Text1, u"Z");
       },
       u"new string[2];\r\nformat(string, sizeof(string), \"aZ\");", u"Characters: 2"},
      {"a paste counts to after the pasted text",
       [](FakeWindow& w) {
         w.forms.Select(ControlId::Text1, 1);
         // Five characters go in at offset 1, so the caret ends at 1 + 5 = 6 while the text is
         // eight long.
         w.forms.Type(ControlId::Text1, u"12345");
       },
       u"new string[6];\r\nformat(string, sizeof(string), \"a12345bc\");", u"Characters: 6"},
      {"a new name applies at the next change of the input",
       [](FakeWindow& w) {
         // Set directly in the state, which raises no event. The snippet therefore keeps the old
         // name until the input changes.
         w.forms.state(ControlId::Text3).text = u"msg";
         EXPECT_EQ(Snippet(w), u"new string[3];\r\nformat(string, sizeof(string), \"abc\");");
         w.forms.Type(ControlId::Text1, u"d");
       },
       u"new msg[4];\r\nformat(msg, sizeof(msg), \"abcd\");", u"Characters: 4"},
      {"an empty name leaves the three places empty",
       [](FakeWindow& w) {
         // Emptied directly as well; the "d" typed next is what triggers the rebuild with the
         // empty name.
         w.forms.state(ControlId::Text3).text.clear();
         w.forms.Type(ControlId::Text1, u"d");
       },
       u"new [4];\r\nformat(, sizeof(), \"abcd\");", u"Characters: 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWindow w;
    w.forms.Type(ControlId::Text1, u"abc");
    c.act(w);
    // Needed after act, since the cases change the caret and the counter picks it up only on a
    // tick.
    w.forms.Tick();
    EXPECT_EQ(Snippet(w), c.snippet) << Narrow(Snippet(w));
    EXPECT_EQ(Counter(w), c.counter);
  }
}

TEST(Clear, EmptiesTheInputRebuildsAndShowsZeroAtOnce) {
  FakeWindow w;
  w.forms.Type(ControlId::Text1, u"hello");
  w.forms.Tick();
  w.forms.Click(ControlId::Command2);  // editable
  // Written behind the handlers' back, so that the check on the snippet proves Clear replaced it
  // by way of the rebuild.
  w.forms.state(ControlId::Text2).text = u"hand edit";
  w.forms.Click(ControlId::Command1);
  EXPECT_EQ(w.forms.state(ControlId::Text1).text, u"");
  EXPECT_EQ(Snippet(w), u"new string[0];\r\nformat(string, sizeof(string), \"\");");
  EXPECT_EQ(Counter(w), u"Characters: 0");
  EXPECT_EQ(w.form1().EditMode(), Form1::kTrue) << "Clear leaves the edit toggle";
  EXPECT_FALSE(w.forms.state(ControlId::Text2).locked);
  EXPECT_EQ(w.forms.state(ControlId::Text2).back_colour, kEditableColour);
}

// Writing empty text over empty text raises no Change in the double, so the zero must come from
// the counter refresh in the Clear handler itself, not from a rebuild.
TEST(Clear, OnAnEmptyBoxStillShowsZero) {
  FakeWindow w;
  w.forms.Click(ControlId::Command1);
  EXPECT_EQ(Counter(w), u"Characters: 0");
  EXPECT_EQ(Snippet(w), u"") << "no change, so no rebuild";
}

// Text2 starts with no colour of its own, and the first click gives it one. Four clicks cover two
// full rounds, to show that the second round repeats the first.
TEST(EditToggle, AlternatesFromTheFlagAlone) {
  FakeWindow w;
  EXPECT_EQ(w.form1().EditMode(), Form1::kFalse);
  EXPECT_FALSE(w.forms.state(ControlId::Text2).back_colour.has_value());
  const struct {
    Form1::Boolean edit_mode;
    bool locked;
    Colour colour;
  } after_click[] = {{Form1::kTrue, false, kEditableColour},
                     {Form1::kFalse, true, kReadOnlyColour},
                     {Form1::kTrue, false, kEditableColour},
                     {Form1::kFalse, true, kReadOnlyColour}};
  w.forms.Type(ControlId::Text1, u"abc");
  const Text snippet = Snippet(w);
  int clicks = 0;
  for (const auto& expected : after_click) {
    SCOPED_TRACE(++clicks);
    w.forms.Click(ControlId::Command2);
    EXPECT_EQ(w.form1().EditMode(), expected.edit_mode);
    EXPECT_EQ(w.forms.state(ControlId::Text2).locked, expected.locked);
    EXPECT_EQ(w.forms.state(ControlId::Text2).back_colour, expected.colour);
    EXPECT_EQ(Snippet(w), snippet) << "the toggle does not rebuild";
  }
  // The decision rests on the flag: a lock changed behind its back is ignored.
  w.forms.state(ControlId::Text2).locked = false;
  // The fourth click left the flag at kFalse, so this one turns editing on again. Deciding by the
  // lock, which is already off, would have gone the other way.
  w.forms.Click(ControlId::Command2);
  EXPECT_EQ(w.form1().EditMode(), Form1::kTrue);
}

// The click has to come first: Type does nothing on a locked box. A hand edit lasts until the next
// change of the input, which rewrites Text2 but leaves its lock and colour alone.
TEST(EditToggle, TypingInTheInputStillRebuildsAnEditableBox) {
  FakeWindow w;
  w.forms.Click(ControlId::Command2);
  w.forms.Type(ControlId::Text2, u"my own");
  EXPECT_EQ(Snippet(w), u"my own");
  w.forms.Type(ControlId::Text1, u"a");
  EXPECT_EQ(Snippet(w), u"new string[1];\r\nformat(string, sizeof(string), \"a\");");
  EXPECT_FALSE(w.forms.state(ControlId::Text2).locked);
  EXPECT_EQ(w.forms.state(ControlId::Text2).back_colour, kEditableColour);
}

// The input holds a line break and quotes, and the input and snippet differ, so copying from the
// wrong box or altering the text would show.
TEST(Copy, EachButtonCopiesItsOwnBoxAndNothingElseChanges) {
  const struct {
    ControlId button;
    ControlId source;
  } cases[] = {{ControlId::Command3, ControlId::Text2}, {ControlId::Command4, ControlId::Text1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ControlName(c.button)));
    FakeWindow w;
    w.forms.Type(ControlId::Text1, u"line one\r\nline \"two\"");
    w.forms.Tick();
    w.forms.clipboard["bitmap"] = u"an image";
    const Text input = w.forms.state(ControlId::Text1).text;
    const Text snippet = Snippet(w);
    const Text counter = Counter(w);
    w.forms.Click(c.button);
    // Compares the whole map: the "bitmap" entry put there beforehand must be gone, and "text"
    // must be the one format left.
    EXPECT_EQ(w.forms.clipboard,
              (std::map<std::string, Text>{{"text", w.forms.state(c.source).text}}));
    EXPECT_EQ(w.forms.state(ControlId::Text1).text, input);
    EXPECT_EQ(Snippet(w), snippet);
    EXPECT_EQ(Counter(w), counter);
  }
}

// Copying an empty box still replaces the clipboard: "old" becomes an empty "text" entry, not a
// missing one. The second half checks that Command3 takes the box as it stands, hand edits
// included, and does not build the snippet anew.
TEST(Copy, EmptyBoxAndHandEditedSnippet) {
  FakeWindow w;
  w.forms.clipboard["text"] = u"old";
  w.forms.Click(ControlId::Command4);
  EXPECT_EQ(w.forms.clipboard, (std::map<std::string, Text>{{"text", u""}}));

  w.forms.Type(ControlId::Text1, u"abc");
  w.forms.Click(ControlId::Command2);
  w.forms.Select(ControlId::Text2, 0);
  w.forms.Type(ControlId::Text2, u"// ");
  w.forms.Click(ControlId::Command3);
  EXPECT_EQ(w.forms.clipboard["text"],
            u"// new string[3];\r\nformat(string, sizeof(string), \"abc\");");
}

// Runs the four buttons against three mouse buttons, twelve windows in all, with the modifier keys
// held on the press. Neither the mouse button nor the modifiers may affect the colour.
TEST(PressColours, MouseDownAndUpOnTheirOwnButton) {
  for (ControlId button :
       {ControlId::Command1, ControlId::Command2, ControlId::Command3, ControlId::Command4}) {
    for (MouseButton which : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
      SCOPED_TRACE(std::string(ControlName(button)) + " mouse " +
                   std::to_string(static_cast<int>(which)));
      FakeWindow w;
      w.forms.MouseDown(button, which, kShift | kCtrl | kAlt);
      // The three buttons not pressed must hold kButtonFace already. No handler has written to
      // them, so this also checks the colour they got from the control table.
      for (const ui::ControlDescription& desc : ControlTable()) {
        if (desc.kind != ControlKind::CommandButton) continue;
        EXPECT_EQ(w.forms.state(desc.id).back_colour,
                  desc.id == button ? kPressColour : kButtonFace);
      }
      w.forms.MouseUp(button, which);
      EXPECT_EQ(w.forms.state(button).back_colour, kButtonFace);
    }
  }
}

// Presses are not counted: the second one writes the same colour again, and the first release
// restores the face while the left button is still down.
TEST(PressColours, FirstReleaseOfTwoHeldButtonsRestoresTheFace) {
  FakeWindow w;
  w.forms.MouseDown(ControlId::Command2, MouseButton::Left);
  w.forms.MouseDown(ControlId::Command2, MouseButton::Right);
  EXPECT_EQ(w.forms.state(ControlId::Command2).back_colour, kPressColour);
  w.forms.MouseUp(ControlId::Command2, MouseButton::Right);
  EXPECT_EQ(w.forms.state(ControlId::Command2).back_colour, kButtonFace);
}

// Goes through press, release and click in the order a real click has. The click switches the flag
// and colours Text2, so the button must keep the face colour its release gave it.
TEST(PressColours, EditButtonNeverShowsTheEditState) {
  FakeWindow w;
  w.forms.MouseDown(ControlId::Command2);
  w.forms.MouseUp(ControlId::Command2);
  w.forms.Click(ControlId::Command2);
  EXPECT_EQ(w.forms.state(ControlId::Command2).back_colour, kButtonFace);
  EXPECT_EQ(w.form1().EditMode(), Form1::kTrue);
}

// Calls the dispatcher directly, as its return value tells whether a handler was bound; going
// through the double's Raise would drop it. The empty call list confirms that no operation ran.
TEST(Dispatch, UnboundEventsRunNothing) {
  FakeWindow w;
  for (ControlId id :
       {ControlId::Text2, ControlId::Text3, ControlId::Label, ControlId::Label1, ControlId::Label2})
    for (Event e : {Event::Click, Event::Change, Event::MouseDown, Event::MouseUp})
      EXPECT_FALSE(w.dispatcher.Raise(id, e)) << ControlName(id) << "." << EventName(e);
  EXPECT_FALSE(w.dispatcher.Raise(ControlId::Text1, Event::Click));
  EXPECT_TRUE(w.forms.calls().empty());
}

}  // namespace
}  // namespace lettrimo::ui
