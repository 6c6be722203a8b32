#include "tests/faults/fault_injection.h"

#include <gtest/gtest.h>

#include "tests/support/fake_forms.h"

namespace lettrimo::ui {
namespace {

TEST(FaultPlan, Parses) {
  const struct {
    const char* text;
    bool valid;
    const char* object;
    Operation op;
    int occurrence;
  } cases[] = {
      {"Text3:ReadText", true, "Text3", Operation::ReadText, 1},
      {"Clipboard:ClipboardSetText:2", true, "Clipboard", Operation::ClipboardSetText, 2},
      {"Global:ReadClipboard:1", true, "Global", Operation::ReadClipboard, 1},
      {"", false, "", Operation::ReadText, 0},
      {"Text3", false, "", Operation::ReadText, 0},
      {":ReadText", false, "", Operation::ReadText, 0},
      {"Text3:Nope", false, "", Operation::ReadText, 0},
      {"Text3:ReadText:0", false, "", Operation::ReadText, 0},
      {"Text3:ReadText:x", false, "", Operation::ReadText, 0},
      {"Text3:ReadText:2x", false, "", Operation::ReadText, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto plan = ParseFaultPlan(c.text);
    ASSERT_EQ(plan.has_value(), c.valid);
    if (!plan) continue;
    EXPECT_EQ(plan->object, c.object);
    EXPECT_EQ(plan->op, c.op);
    EXPECT_EQ(plan->occurrence, c.occurrence);
  }
}

// A start-up failure is a plan of its own: no runtime call fails with it.
TEST(FaultPlan, CreationFaultsAreNotCallFaults) {
  const struct {
    const char* text;
    const char* kind;
  } cases[] = {{"Create:Font", "Font"}, {"Create:CommandButton", "CommandButton"},
               {"Create:", ""},         {"Text3:ReadText", ""},
               {"create:Font", ""},     {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CreationFault(c.text), c.kind);
    if (*c.kind != '\0') {
      EXPECT_FALSE(ParseFaultPlan(c.text).has_value());
    }
  }
}

// The decorator between the handlers and a runtime fails exactly the chosen
// call and passes every other through.
TEST(FaultInjectingRuntime, FailsOnlyTheChosenCall) {
  testing::FakeForms real;
  FaultInjectingRuntime faulty(real, FaultPlan{"Text3", Operation::ReadText, 2});
  Form1 form(faulty);
  Dispatcher dispatcher(faulty, form);
  real.Attach(&dispatcher);

  real.Type(ControlId::Text1, u"a");
  ASSERT_EQ(real.reports().size(), 1u);
  EXPECT_NE(real.reports()[0].find("Text3 (TextBox): read Text failed"), std::string::npos);
  // Reached the real runtime: the first read of the name and the count.
  EXPECT_EQ(real.Trace(), (std::vector<std::string>{"read Text3.Text", "read Text1.SelStart"}));
  EXPECT_EQ(real.state(ControlId::Text2).text, u"");
}

}  // namespace
}  // namespace lettrimo::ui
