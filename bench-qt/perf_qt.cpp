// The Qt window side by side with a bare Qt window of the same shape doing
// the same work. One process hosts one window (or, for the update path,
// both, taking turns) and prints key=value lines that scripts/bench-qt
// gathers into tables:
//   perf_qt update ROUNDS        update path, median ms, both windows in turn
//   perf_qt idle real|bare S     CPU used in S seconds with the window open
//   perf_qt wakeups real|bare S  timer events a second: shown, minimised, restored
//   perf_qt startup real|bare    ends at the window's first paint
//   perf_qt memory real|bare     anonymous resident memory around a 10 Mi paste
//   perf_qt keys ROUNDS          a keystroke's change written into a snippet
//                                box: whole, or only what changed, two ways
//   perf_qt type SIZE COUNT      keystrokes in the middle of SIZE characters in
//                                the real window, for a profiler
//   perf_qt paste real|bare BOX SHAPE SIZE
//                                a paste of SIZE characters into the input box
//                                or the name box (BOX: input|name) until
//                                painted, a key typed after it, then the CPU
//                                used while the box keeps the focus; SHAPE:
//                                line (no break, no space), words (spaces, no
//                                break), lines (a break every 100)
//   perf_qt smoke                each once, briefly, checking the results
// The real window is the product's own: QtForms, Form1 and the Dispatcher,
// wired as the program's main does.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/paint_counter.h"
#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/forwarding_runtime.h"
#include "ui/qt/qt_forms.h"
#include "ui/qt/qt_text_write.h"
#include "ui/window_description.h"

namespace {

namespace ui = lettrimo::ui;
using ui::ControlId;
using Clock = std::chrono::steady_clock;

int failures = 0;
void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "CHECK FAILED: %s\n", what.c_str());
  ++failures;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// n characters of printable text with a line break (CR LF) every 68.
QString Message(int n) {
  QString text;
  text.reserve(n);
  for (int i = 0; text.size() < n; ++i) {
    if (i % 70 == 68 && text.size() + 2 <= n) {
      text += QStringLiteral("\r\n");
      ++i;
    } else {
      text += QChar(u'a' + i % 26);
    }
  }
  text.resize(n);
  return text;
}

// The snippet spelt out here, not with the builder: the count is the caret,
// a break counting two; after the whole message unless given.
QString Snippet(const QString& message, qsizetype caret = -1) {
  const QString count = QString::number(caret < 0 ? message.size() : caret);
  return QStringLiteral("new string[") + count +
         QStringLiteral("];\r\nformat(string, sizeof(string), \"") + message +
         QStringLiteral("\");");
}

lettrimo::TextView View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// What a document holds for a text written with CR LF breaks.
QString AsDocument(QString text) {
  return text.replace(QStringLiteral("\r\n"), QString(QChar(0x2029)));
}

// Until the event queue is drained and the window painted.
void Settle(QWidget* window) {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  window->repaint();
}

using lettrimo::testing::PaintCounter;

// Until the event queue is drained: what the change left to paint in the
// two boxes is painted, as the event loop paints it after the change, and
// nothing more (the real window's nine other controls are not the update's
// to paint, and a box's unchanged lines are not painted again).
void SettleBoxes() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Where one update's time goes, step by step (ms); the caller resets it.
struct Steps {
  double handler = 0;  // Text1_Change, from its start to its return
  double read = 0;     // the handler's reads of the boxes
  double write = 0;    // the handler's write of the snippet box
  void Reset() { handler = read = write = 0; }
};

// A window under test: its input box, its snippet box, and how it answers
// a change of the input box.
class Window {
 public:
  virtual ~Window() = default;
  virtual QWidget* window() = 0;
  virtual QPlainTextEdit* input() = 0;
  virtual QPlainTextEdit* snippet() = 0;
  virtual QLineEdit* name() = 0;
  // The bare window needs its snippet before the change; the real one
  // builds its own.
  virtual void Expect(const QString& snippet) = 0;
  virtual void Reset() = 0;
  // Whether its write compares the new snippet with the one before.
  virtual bool compares() const { return false; }
  // What the last update spent in each timed step.
  Steps steps;
  // The paints of each box's text area since CountPaints.
  PaintCounter input_paints, snippet_paints;
  void CountPaints() {
    input()->viewport()->installEventFilter(&input_paints);  // installed once however often
    snippet()->viewport()->installEventFilter(&snippet_paints);
    input_paints.paints = snippet_paints.paints = 0;
  }
  void Show() {
    window()->show();
    window()->activateWindow();
    input()->setFocus();
    Settle(window());
  }
};

// The runtime as the handlers see it, timing the reads and the write.
class TimedRuntime final : public ui::ForwardingRuntime {
 public:
  TimedRuntime(ui::FormsRuntime& inner, Steps& steps) : ForwardingRuntime(inner), steps_(steps) {}
  ui::Status ReadText(ControlId box, lettrimo::Text& out) override {
    return Time(steps_.read, [&] { return ForwardingRuntime::ReadText(box, out); });
  }
  ui::Status ReadSelStart(ControlId box, std::int32_t& out) override {
    return Time(steps_.read, [&] { return ForwardingRuntime::ReadSelStart(box, out); });
  }
  ui::Status WriteText(ControlId box, const lettrimo::Text& text) override {
    if (box != ControlId::Text2) return ForwardingRuntime::WriteText(box, text);
    return Time(steps_.write, [&] { return ForwardingRuntime::WriteText(box, text); });
  }

 private:
  template <typename Call>
  ui::Status Time(double& into, Call call) {
    const Clock::time_point start = Clock::now();
    ui::Status status = call();
    into += MsSince(start);
    return status;
  }
  Steps& steps_;
};

// The events as the runtime raises them, timing the input box's Change.
class TimedSink final : public ui::EventSink {
 public:
  TimedSink(ui::EventSink& inner, Steps& steps) : inner_(inner), steps_(steps) {}
  bool Raise(ControlId control, ui::Event event, const ui::MouseArgs& args) override {
    if (control != ControlId::Text1 || event != ui::Event::Change)
      return inner_.Raise(control, event, args);
    const Clock::time_point start = Clock::now();
    const bool raised = inner_.Raise(control, event, args);
    steps_.handler += MsSince(start);
    return raised;
  }
  bool HasHandler(ControlId control, ui::Event event) const override {
    return inner_.HasHandler(control, event);
  }

 private:
  ui::EventSink& inner_;
  Steps& steps_;
};

class RealWindow final : public Window {
 public:
  // Timed, the handlers reach the runtime through the timing decorator and
  // the runtime's events reach the dispatcher through the timing sink, with
  // a clock read around each; untimed, the window is wired exactly as the
  // program's main wires it, for the figures that time no step.
  explicit RealWindow(bool timed) {
    ui::FormsRuntime& forms =
        timed ? static_cast<ui::FormsRuntime&>(timed_.emplace(runtime_, steps)) : runtime_;
    form1_.emplace(forms);
    dispatcher_.emplace(forms, *form1_);
    ui::EventSink& events =
        timed ? static_cast<ui::EventSink&>(sink_.emplace(*dispatcher_, steps)) : *dispatcher_;
    ok_ = runtime_.Open(events);
  }
  bool ok() const { return ok_; }
  QWidget* window() override { return runtime_.window(); }
  QPlainTextEdit* input() override {
    return qobject_cast<QPlainTextEdit*>(runtime_.widget(ControlId::Text1));
  }
  QPlainTextEdit* snippet() override {
    return qobject_cast<QPlainTextEdit*>(runtime_.widget(ControlId::Text2));
  }
  QLineEdit* name() override { return qobject_cast<QLineEdit*>(runtime_.widget(ControlId::Text3)); }
  void Expect(const QString&) override {}
  bool compares() const override { return true; }
  lettrimo::qt::QtForms& runtime() { return runtime_; }
  void Reset() override {
    runtime_.WriteText(ControlId::Text1, u"");
    Settle(window());
  }

 private:
  lettrimo::qt::QtForms runtime_;
  std::optional<TimedRuntime> timed_;
  std::optional<ui::Form1> form1_;
  std::optional<ui::Dispatcher> dispatcher_;
  std::optional<TimedSink> sink_;
  bool ok_ = false;
};

// Form1's frame with its two boxes alone, made as the runtime makes them
// (the same widget, style, settings and places), its timer at the same
// interval with nothing to do, and the snippet written from the input box's
// change, where the real window's handler writes it.
class BareWindow final : public Window {
 public:
  BareWindow() : style_(QStyleFactory::create(QStringLiteral("Windows"))) {
    const ui::FormDescription& form = ui::Form1Description();
    window_.setWindowTitle(QStringLiteral("Bare"));
    window_.setStyle(style_.get());
    window_.setFixedSize(ui::TwipsToPixels(form.client_width, 96),
                         ui::TwipsToPixels(form.client_height, 96));
    input_ = Box(ControlId::Text1);
    snippet_ = Box(ControlId::Text2);
    snippet_->setReadOnly(true);
    snippet_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QObject::connect(input_, &QPlainTextEdit::textChanged, [this] {
      const Clock::time_point start = Clock::now();
      const QSignalBlocker quiet(snippet_);
      snippet_->setPlainText(next_);
      steps.write += MsSince(start);
      steps.handler += MsSince(start);
    });
    timer_.setObjectName(QStringLiteral("Timer"));  // as the real window's
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [] {});
    timer_.start();
  }
  QWidget* window() override { return &window_; }
  QPlainTextEdit* input() override { return input_; }
  QPlainTextEdit* snippet() override { return snippet_; }
  // Made on first use: only the paste benchmark has the name box.
  QLineEdit* name() override {
    if (name_ == nullptr) {
      const ui::ControlDescription& desc = ui::DescriptionOf(ControlId::Text3);
      name_ = new QLineEdit(&window_);
      name_->setStyle(style_.get());
      name_->setMaxLength(std::numeric_limits<int>::max());
      name_->setGeometry(ui::TwipsToPixels(desc.left, 96), ui::TwipsToPixels(desc.top, 96),
                         ui::TwipsToPixels(desc.width, 96), ui::TwipsToPixels(desc.height, 96));
      name_->show();
    }
    return name_;
  }
  void Expect(const QString& snippet) override { next_ = snippet; }
  void Reset() override {
    next_ = Snippet(QString());
    input_->clear();
    Settle(&window_);
  }

 private:
  QPlainTextEdit* Box(ControlId id) {
    const ui::ControlDescription& desc = ui::DescriptionOf(id);
    auto* box = new QPlainTextEdit(&window_);
    box->setStyle(style_.get());
    box->setTabChangesFocus(true);
    const bool scrolls = desc.scroll_bars == ui::ScrollBars::Both;
    box->setLineWrapMode(scrolls ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    box->setHorizontalScrollBarPolicy(policy);
    box->setVerticalScrollBarPolicy(policy);
    box->setGeometry(ui::TwipsToPixels(desc.left, 96), ui::TwipsToPixels(desc.top, 96),
                     ui::TwipsToPixels(desc.width, 96), ui::TwipsToPixels(desc.height, 96));
    return box;
  }

  std::unique_ptr<QStyle> style_;
  QWidget window_;
  QPlainTextEdit* input_;
  QPlainTextEdit* snippet_;
  QLineEdit* name_ = nullptr;
  QTimer timer_;
  QString next_;
};

// --- Update path: a change of the input box until the snippet box holds
// the new snippet and the window is painted.

// The caret put at a document position, as a click puts it.
void PlaceCaret(QPlainTextEdit* box, int position) {
  QTextCursor caret = box->textCursor();
  caret.setPosition(position);
  box->setTextCursor(caret);
}

// A key typed where the caret is.
void Type(QPlainTextEdit* box, QChar c) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QString(c));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QString(c));
  QCoreApplication::sendEvent(box, &press);
  QCoreApplication::sendEvent(box, &release);
}

enum class Change { kPaste, kTypedAtEnd, kTypedInTheMiddle };

struct UpdateRow {
  const char* name;
  int size;
  Change change;
  int max_rounds = 0;  // 0: as many as asked for
};

// Where the keystroke of a row goes in its message: the last character, or
// the one in the middle (never the LF of a CR LF).
int KeyIndex(const UpdateRow& row, const QString& message) {
  if (row.change == Change::kTypedAtEnd) return static_cast<int>(message.size()) - 1;
  int at = static_cast<int>(message.size()) / 2;
  while (message[at] == u'\r' || message[at] == u'\n') ++at;
  return at;
}

// One update's time (ms) in total and per step: the input box's own work
// (the keystroke or the paste outside the Change handler), the handler's
// reads, its build (the rest of the handler), the write of the snippet box,
// and the paint of both boxes after it.
struct UpdateTimes {
  double total, input, read, build, write, compare, paint;
};

// The runtime's comparison of the snippet it wrote before with the new one,
// run again on the same two snippets (spelt out here) after the update: the
// real window's write is timed whole, and this is the part of it that reads
// both texts in full. Nothing is copied during the update for it.
double TimeCompare(const QString& before, const QString& after) {
  const lettrimo::Text old_snippet(View(before));
  const lettrimo::Text new_snippet(View(after));
  // The runtime keeps a text of units below 0x100 one byte a unit.
  lettrimo::qt::KeptText kept;
  kept.Assign(old_snippet);
  const Clock::time_point start = Clock::now();
  const ui::ReplacementPlan plan = kept.narrow() ? ui::PlanReplacements(kept.bytes(), new_snippet)
                                                 : ui::PlanReplacements(kept.wide(), new_snippet);
  const double ms = MsSince(start);
  Check(plan.full_write || !plan.ranges.empty(), "the snippet changed");
  return ms;
}

UpdateTimes TimeUpdate(Window& w, const UpdateRow& row, const QString& message) {
  w.Reset();
  const int key = row.change == Change::kPaste ? 0 : KeyIndex(row, message);
  const QString expected =
      row.change == Change::kPaste ? Snippet(message) : Snippet(message, key + 1);
  Clock::time_point start;
  QString before = Snippet(QString());  // as after Reset
  if (row.change != Change::kPaste) {
    QString rest = message;
    rest.remove(key, 1);
    before = Snippet(rest);
    w.Expect(before);
    w.input()->insertPlainText(rest);
    Settle(w.window());
    w.Expect(expected);
    // A break is one position in the document.
    const int position = key - static_cast<int>(message.left(key).count(QStringLiteral("\r\n")));
    // The caret goes there first and the view follows it, as when the user
    // clicks there: the keystroke is what is timed.
    PlaceCaret(w.input(), position);
    Settle(w.window());
    w.steps.Reset();
    w.CountPaints();
    start = Clock::now();
    Type(w.input(), message[key]);
  } else {
    w.Expect(expected);
    w.steps.Reset();
    w.CountPaints();
    start = Clock::now();
    w.input()->insertPlainText(message);  // what a paste does
  }
  const double changed = MsSince(start);
  SettleBoxes();
  const double total = MsSince(start);
  Check(w.snippet()->document()->toRawText() == AsDocument(expected),
        std::string(row.name) + ": the snippet box holds the snippet");
  Check(w.input_paints.paints > 0 && w.snippet_paints.paints > 0,
        std::string(row.name) + ": both boxes painted");
  const Steps& s = w.steps;
  return {total,          changed - s.handler,
          s.read,         s.handler - s.read - s.write,
          s.write,        w.compares() ? TimeCompare(before, expected) : 0,
          total - changed};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0
                   : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

int Update(int rounds, const std::vector<UpdateRow>& rows) {
  RealWindow real(true);
  if (!real.ok()) return 1;
  BareWindow bare;
  real.Show();
  bare.Show();
  for (const UpdateRow& row : rows) {
    const QString message = Message(row.size);
    std::vector<UpdateTimes> got[2];  // real, bare
    const int n = row.max_rounds > 0 ? std::min(rounds, row.max_rounds) : rounds;
    for (int i = 0; i < n; ++i) {
      // Taking turns, each the active window while it works.
      Window* order[2] = {&real, &bare};
      if (i % 2) std::swap(order[0], order[1]);
      for (Window* w : order) {
        w->window()->activateWindow();
        w->window()->raise();
        got[w == &real ? 0 : 1].push_back(TimeUpdate(*w, row, message));
      }
    }
    const auto median = [&](int which, double UpdateTimes::*step) {
      std::vector<double> v;
      for (const UpdateTimes& t : got[which]) v.push_back(t.*step);
      return Median(v);
    };
    const double real_ms = median(0, &UpdateTimes::total);
    const double bare_ms = median(1, &UpdateTimes::total);
    std::printf(
        "update row=\"%s\" size=%d rounds=%d real_ms=%.2f bare_ms=%.2f ratio=%.2f "
        "real_input_ms=%.3f real_read_ms=%.3f real_build_ms=%.3f real_write_ms=%.3f "
        "real_compare_ms=%.3f real_paint_ms=%.3f bare_input_ms=%.3f bare_write_ms=%.3f "
        "bare_paint_ms=%.3f\n",
        row.name, row.size, n, real_ms, bare_ms, real_ms / bare_ms, median(0, &UpdateTimes::input),
        median(0, &UpdateTimes::read), median(0, &UpdateTimes::build),
        median(0, &UpdateTimes::write), median(0, &UpdateTimes::compare),
        median(0, &UpdateTimes::paint), median(1, &UpdateTimes::input),
        median(1, &UpdateTimes::write), median(1, &UpdateTimes::paint));
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}

// --- Keystrokes: one keystroke's change (the count and one character in
// the middle of the message) written into a box made as the snippet box,
// alone in a window of Form1's size, until it is painted.

// The ranges applied with the box's own cursor, undo on, then what
// setPlainText leaves reset by hand.
void WriteWithTheBoxCursor(QPlainTextEdit& box, const QString& next) {
  QTextDocument* doc = box.document();
  const QString now = doc->toRawText();
  const ui::ReplacementPlan plan = ui::PlanReplacements(View(now), View(next));
  if (plan.full_write) {
    box.setPlainText(next);
    return;
  }
  QTextCursor cursor = box.textCursor();
  cursor.beginEditBlock();
  for (auto r = plan.ranges.rbegin(); r != plan.ranges.rend(); ++r) {
    cursor.setPosition(static_cast<int>(r->at));
    cursor.setPosition(static_cast<int>(r->at + r->removed), QTextCursor::KeepAnchor);
    cursor.insertText(
        next.mid(static_cast<qsizetype>(r->from), static_cast<qsizetype>(r->inserted)));
  }
  cursor.endEditBlock();
  doc->clearUndoRedoStacks();
  doc->setModified(false);
  box.setTextCursor(QTextCursor(doc));
  box.horizontalScrollBar()->setValue(0);
  box.verticalScrollBar()->setValue(0);
}

class SnippetBox {
 public:
  SnippetBox() : style_(QStyleFactory::create(QStringLiteral("Windows"))) {
    const ui::FormDescription& form = ui::Form1Description();
    window_.setStyle(style_.get());
    window_.setFixedSize(ui::TwipsToPixels(form.client_width, 96),
                         ui::TwipsToPixels(form.client_height, 96));
    const ui::ControlDescription& desc = ui::DescriptionOf(ControlId::Text2);
    box_ = new QPlainTextEdit(&window_);
    box_->setStyle(style_.get());
    box_->setTabChangesFocus(true);
    box_->setLineWrapMode(QPlainTextEdit::NoWrap);
    box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box_->setGeometry(ui::TwipsToPixels(desc.left, 96), ui::TwipsToPixels(desc.top, 96),
                      ui::TwipsToPixels(desc.width, 96), ui::TwipsToPixels(desc.height, 96));
    box_->setReadOnly(true);
    box_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    window_.show();
    Settle(&window_);
  }
  QPlainTextEdit& box() { return *box_; }
  QWidget& window() { return window_; }

 private:
  std::unique_ptr<QStyle> style_;
  QWidget window_;
  QPlainTextEdit* box_;
};

struct KeysRow {
  const char* name;
  int size;
  int rounds;  // at most
};

enum Way { kWhole, kBoxCursor, kRuntime, kWays };
constexpr const char* kWayNames[kWays] = {"whole", "box_cursor", "runtime"};

// One keystroke's change written whole, with the box's own cursor and by
// the runtime's writer, each in a box of its own, in turns.
void KeystrokeRows(const std::vector<KeysRow>& rows, SnippetBox (&boxes)[kWays]) {
  lettrimo::qt::PlainTextWriter writer(boxes[kRuntime].box());
  for (const KeysRow& row : rows) {
    const QString message = Message(row.size);
    int mid = row.size / 2;
    if (message[mid - 1] == u'\r') ++mid;
    QString typed = message;
    typed.insert(mid, QChar(u'Q'));
    const QString before = Snippet(message);
    const QString after = Snippet(typed);
    const QString after_doc = lettrimo::qt::DocumentForm(View(after));
    std::vector<double> total[kWays], write[kWays];
    int in_place = 0;
    for (int i = 0; i < row.rounds; ++i) {
      for (int k = 0; k < kWays; ++k) {
        const int way = (i + k) % kWays;  // rotating which goes first
        QPlainTextEdit& box = boxes[way].box();
        if (way == kRuntime)
          writer.Write(View(before), true);  // as it wrote the snippet before the keystroke
        else
          box.setPlainText(before);
        Settle(&boxes[way].window());
        const Clock::time_point start = Clock::now();
        switch (way) {
          case kWhole: box.setPlainText(after); break;  // what the runtime did until now
          case kBoxCursor:
            WriteWithTheBoxCursor(box, lettrimo::qt::DocumentForm(View(after)));
            break;
          case kRuntime: in_place += writer.Write(View(after), true).in_place ? 1 : 0; break;
        }
        write[way].push_back(MsSince(start));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();  // the paint of what the write invalidated
        total[way].push_back(MsSince(start));
        Check(box.document()->toRawText() == after_doc,
              std::string(row.name) + " " + kWayNames[way] + ": the box holds the new snippet");
      }
    }
    std::printf("keys row=\"%s\" size=%d rounds=%d in_place=%d", row.name, row.size, row.rounds,
                in_place);
    for (int way = 0; way < kWays; ++way)
      std::printf(" %s_ms=%.3f %s_write_ms=%.3f", kWayNames[way], Median(total[way]),
                  kWayNames[way], Median(write[way]));
    std::printf("\n");
    std::fflush(stdout);
  }
}

// Where the threshold lies: larger changes, written whole or in place with
// no limit, in the same box.
void ShareRows(int rounds, int largest, SnippetBox (&boxes)[kWays]) {
  struct ShareRow {
    int size;
    int pasted;   // characters pasted in the middle, or
    int changes;  // one-character changes spread evenly over the message
  };
  const std::vector<ShareRow> shares = {
      {100 * 1024, 8 * 1024, 0},    {100 * 1024, 32 * 1024, 0},   {100 * 1024, 100 * 1024, 0},
      {100 * 1024, 0, 16},          {100 * 1024, 0, 64},          {1024 * 1024, 32 * 1024, 0},
      {1024 * 1024, 128 * 1024, 0}, {1024 * 1024, 512 * 1024, 0}, {1024 * 1024, 1024 * 1024, 0},
      {1024 * 1024, 0, 16},         {1024 * 1024, 0, 64}};
  ui::ReplacementLimits unlimited;
  unlimited.max_changed_share = 1 << 20;
  unlimited.max_ranges = 1 << 20;
  for (const ShareRow& row : shares) {
    if (row.size > largest) continue;
    const QString message = Message(row.size);
    QString changed = message;
    if (row.pasted > 0) {
      int at = row.size / 2;
      if (changed[at - 1] == u'\r') ++at;
      changed.insert(at, Message(row.pasted));
    }
    for (int i = 0; i < row.changes; ++i) {
      int at = static_cast<int>((static_cast<qint64>(row.size) * (2 * i + 1)) / (2 * row.changes));
      while (changed[at] == u'\r' || changed[at] == u'\n') ++at;
      changed[at] = u'#';
    }
    const QString before = Snippet(message);
    const QString after = Snippet(changed, message.size());
    std::vector<double> ms[2];
    int in_place_rounds = 0;
    for (int i = 0; i < std::max(3, rounds / 2); ++i) {
      for (int k = 0; k < 2; ++k) {
        const int way = (i + k) % 2;  // 0 whole, 1 in place
        QPlainTextEdit& box = boxes[way].box();
        lettrimo::qt::PlainTextWriter any(box, unlimited);
        if (way == 1)
          any.Write(View(before), false);
        else
          box.setPlainText(before);
        Settle(&boxes[way].window());
        const Clock::time_point start = Clock::now();
        if (way == 0)
          box.setPlainText(after);
        else
          in_place_rounds += any.Write(View(after), false).in_place ? 1 : 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ms[way].push_back(MsSince(start));
      }
    }
    std::printf(
        "share size=%d pasted=%d changes=%d share=%.4f whole_ms=%.3f in_place_ms=%.3f "
        "in_place=%d rounds=%zu\n",
        row.size, row.pasted, row.changes,
        static_cast<double>(row.pasted + 2 * row.changes) / static_cast<double>(after.size()),
        Median(ms[0]), Median(ms[1]), in_place_rounds, ms[1].size());
    std::fflush(stdout);
  }
}

// Clear of the input box: a box made as the input box holding the message,
// emptied by setPlainText or by removing all of it in place.
void ClearRows(const std::vector<KeysRow>& rows) {
  enum ClearWay { kSetPlainText, kRemoveAll, kClearWays };
  const char* const clear_names[kClearWays] = {"set_plain_text", "remove_all"};
  SnippetBox inputs[kClearWays];
  for (SnippetBox& b : inputs) {
    b.box().setReadOnly(false);
    b.box().setLineWrapMode(QPlainTextEdit::WidgetWidth);
    b.box().setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    b.box().setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  for (const KeysRow& row : rows) {
    if (row.size > 1024 * 1024) continue;
    const QString message = Message(row.size);
    std::vector<double> ms[kClearWays];
    for (int i = 0; i < row.rounds; ++i) {
      for (int k = 0; k < kClearWays; ++k) {
        const int way = (i + k) % kClearWays;
        QPlainTextEdit& box = inputs[way].box();
        box.setPlainText(message);
        box.moveCursor(QTextCursor::End);
        Settle(&inputs[way].window());
        const Clock::time_point start = Clock::now();
        if (way == kSetPlainText) {
          box.setPlainText(QString());
        } else {
          QTextDocument* doc = box.document();
          doc->setUndoRedoEnabled(false);
          QTextCursor all(doc);
          all.select(QTextCursor::Document);
          all.removeSelectedText();
          doc->setUndoRedoEnabled(true);
          doc->setModified(false);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ms[way].push_back(MsSince(start));
        Check(box.document()->isEmpty(), std::string(row.name) + ": the input box is empty");
      }
    }
    std::printf("clear row=\"%s\" size=%d rounds=%d", row.name, row.size, row.rounds);
    for (int way = 0; way < kClearWays; ++way)
      std::printf(" %s_ms=%.3f", clear_names[way], Median(ms[way]));
    std::printf("\n");
  }
}

int Keys(int rounds, int largest) {
  std::vector<KeysRow> rows;
  for (const KeysRow& row :
       {KeysRow{"1 Ki", 1024, rounds * 3}, KeysRow{"100 Ki", 100 * 1024, rounds * 2},
        KeysRow{"1 Mi", 1024 * 1024, rounds},
        KeysRow{"10 Mi", 10 * 1024 * 1024, std::max(3, rounds / 3)}})
    if (row.size <= largest) rows.push_back(row);
  SnippetBox boxes[kWays];
  KeystrokeRows(rows, boxes);
  ShareRows(rounds, largest, boxes);  // in the whole and the box cursor's boxes
  ClearRows(rows);
  return failures == 0 ? 0 : 1;
}

// --- Keystrokes for a profiler: a character typed in the middle of a
// message in the real window and taken out again with Backspace, in turns,
// each until painted.

int Type(int size, int count) {
  RealWindow real(false);
  if (!real.ok()) return 1;
  real.Show();
  real.input()->insertPlainText(Message(size));
  const int position = real.input()->document()->characterCount() / 2;
  PlaceCaret(real.input(), position);
  Settle(real.window());
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const Clock::time_point start = Clock::now();
    if (i % 2 == 0) {
      Type(real.input(), QChar(u'a' + i % 26));
    } else {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QCoreApplication::sendEvent(real.input(), &press);
    }
    SettleBoxes();
    ms.push_back(MsSince(start));
  }
  std::printf("type size=%d keystrokes=%d median_ms=%.2f\n", size, count, Median(ms));
  return 0;
}

// --- Idle: the window open and active, nothing happening.

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

int Idle(Window& w, double seconds) {
  w.Show();
  Wait(500);  // start-up's own work done
  const double cpu = CpuMs();
  const Clock::time_point start = Clock::now();
  Wait(static_cast<int>(seconds * 1000));
  const double wall = MsSince(start);
  const double used = CpuMs() - cpu;
  std::printf("idle cpu_ms=%.1f wall_ms=%.0f percent=%.2f\n", used, wall, 100 * used / wall);
  return 0;
}

// --- Wake-ups: timer events, the program's and Qt's own (the caret's
// blink), counted application-wide while the window is shown, minimised,
// and shown again.

class TimerEvents final : public QObject {
 public:
  long long all = 0;
  long long counter = 0;  // the counter's timer: the runtime names it "Timer"

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Timer) return false;
    ++all;
    if (watched->objectName() == QLatin1String("Timer")) ++counter;
    return false;
  }
};

struct Rates {
  double all = 0, counter = 0;
};

Rates WakeupsPerSecond(TimerEvents& events, double seconds) {
  const long long all = events.all, counter = events.counter;
  const Clock::time_point start = Clock::now();
  Wait(static_cast<int>(seconds * 1000));
  const double s = MsSince(start) / 1000;
  return {static_cast<double>(events.all - all) / s,
          static_cast<double>(events.counter - counter) / s};
}

// No window manager on the benchmark's display: showMinimized() changes the
// window's state as a window manager's iconify would, without unmapping it.
int Wakeups(Window& w, double seconds) {
  TimerEvents events;
  qApp->installEventFilter(&events);
  w.Show();
  Wait(500);
  const Rates shown = WakeupsPerSecond(events, seconds);
  w.window()->showMinimized();
  Wait(100);
  const Rates minimised = WakeupsPerSecond(events, seconds);
  w.window()->showNormal();
  Wait(100);
  const Rates restored = WakeupsPerSecond(events, seconds);
  qApp->removeEventFilter(&events);
  std::printf(
      "wakeups shown=%.1f minimised=%.1f restored=%.1f counter_shown=%.1f "
      "counter_minimised=%.1f counter_restored=%.1f\n",
      shown.all, minimised.all, restored.all, shown.counter, minimised.counter, restored.counter);
  return 0;
}

// --- Start-up: QApplication made, window created, shown and painted.

class FirstPaint final : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return false;
  }
};

int Startup(Window& w) {
  FirstPaint first;
  w.input()->viewport()->installEventFilter(&first);
  w.window()->show();
  w.window()->activateWindow();
  w.input()->setFocus();
  QTimer::singleShot(5000, qApp, [] { std::exit(3); });
  QApplication::exec();
  std::printf("startup painted\n");
  return 0;
}

// --- Memory around a paste of 10 Mi characters.

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

int Memory(Window& w, int size) {
  w.Show();
  Wait(300);
  const long start = StatusKiB("RssAnon");
  {
    const QString message = Message(size);
    QGuiApplication::clipboard()->setText(message);  // the clipboard keeps the one copy
    w.Expect(Snippet(message));
  }
  const Clock::time_point t = Clock::now();
  w.input()->paste();
  Settle(w.window());
  const double paste_s = MsSince(t) / 1000;
  Wait(200);
  const long pasted = StatusKiB("RssAnon");
  QGuiApplication::clipboard()->clear();
  w.Expect(QString());
  Wait(200);
  const long emptied = StatusKiB("RssAnon");
  Check(w.input()->document()->characterCount() - 1 == size - size / 70,
        "the input box holds the paste");
  std::printf(
      "memory start_kib=%ld pasted_kib=%ld emptied_kib=%ld peak_kib=%ld paste_s=%.2f text_kib=%d\n",
      start, pasted, emptied, StatusKiB("VmHWM"), paste_s, size * 2 / 1024);
  return failures == 0 ? 0 : 1;
}

// --- A paste into a box of one of three shapes, then a key, then idle.

// n characters: one line of letters; words of five letters and a space; or
// lines of 99 letters and a break (LF, as a clipboard holds it).
QString Pasted(const std::string& shape, int n) {
  QString text;
  text.reserve(n);
  for (int i = 0; text.size() < n; ++i) {
    if (shape == "words" && i % 6 == 5)
      text += u' ';
    else if (shape == "lines" && i % 100 == 99)
      text += u'\n';
    else
      text += QChar(u'a' + i % 26);
  }
  return text;
}

int Paste(Window& w, const std::string& box, const std::string& shape, int size) {
  if (box == "name") w.name();  // before the window shows
  w.Show();
  QWidget* target = box == "name" ? static_cast<QWidget*>(w.name()) : w.input();
  target->setFocus();
  if (auto* line = qobject_cast<QLineEdit*>(target)) line->clear();
  Settle(w.window());
  Wait(300);
  const QString pasted = Pasted(shape, size);
  QGuiApplication::clipboard()->setText(pasted);
  QString message = box == "name" ? QString() : pasted;
  message.replace(u'\n', QStringLiteral("\r\n"));
  w.Expect(Snippet(message));
  Clock::time_point start = Clock::now();
  if (auto* line = qobject_cast<QLineEdit*>(target))
    line->paste();
  else
    w.input()->paste();
  Settle(w.window());
  const double paste_ms = MsSince(start);
  // A key at the end; in the input box it changes the snippet again.
  if (box != "name") message += u'a';
  w.Expect(Snippet(message));
  start = Clock::now();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(target, &press);
  QCoreApplication::sendEvent(target, &release);
  Settle(w.window());
  const double key_ms = MsSince(start);
  Wait(500);  // what the key left behind
  const double cpu = CpuMs();
  start = Clock::now();
  Wait(3000);
  const double idle = 100 * (CpuMs() - cpu) / MsSince(start);
  if (auto* real = dynamic_cast<RealWindow*>(&w)) {
    lettrimo::Text text;
    real->runtime().ReadText(ControlId::Text2, text);
    // The name box has no handler: the snippet box stays as it was, empty.
    const QString snippet = box == "name" ? QString() : Snippet(message);
    Check(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())) == snippet,
          "the snippet is the message's");
    real->runtime().ReadText(ControlId::Text3, text);
    Check(static_cast<qsizetype>(text.size()) == (box == "name" ? size + 1 : 6),
          "the name box holds the paste");
  }
  std::printf("paste box=%s shape=%s size=%d paste_ms=%.0f key_ms=%.0f idle_percent=%.2f\n",
              box.c_str(), shape.c_str(), size, paste_ms, key_ms, idle);
  return failures == 0 ? 0 : 1;
}

std::unique_ptr<Window> Make(const std::string& which, bool timed = false) {
  if (which == "bare") return std::make_unique<BareWindow>();
  auto real = std::make_unique<RealWindow>(timed);
  if (!real->ok()) std::exit(1);
  return real;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto arg = [&](std::size_t i, const char* fallback) {
    return i < args.size() ? args[i] : std::string(fallback);
  };
  const std::string mode = arg(0, "smoke");
  const std::vector<UpdateRow> rows = {
      {"100 Ki, a line break every 68", 100 * 1024, Change::kPaste},
      {"1 Mi, a line break every 68", 1024 * 1024, Change::kPaste},
      {"last character typed at the end of 1 Mi", 1024 * 1024, Change::kTypedAtEnd},
      {"a character typed in the middle of 1 Ki", 1024, Change::kTypedInTheMiddle},
      {"a character typed in the middle of 100 Ki", 100 * 1024, Change::kTypedInTheMiddle},
      {"a character typed in the middle of 1 Mi", 1024 * 1024, Change::kTypedInTheMiddle},
      {"a character typed in the middle of 10 Mi", 10 * 1024 * 1024, Change::kTypedInTheMiddle, 3}};
  if (mode == "update") return Update(std::atoi(arg(1, "5").c_str()), rows);
  if (mode == "type")
    return Type(std::atoi(arg(1, "1048576").c_str()), std::atoi(arg(2, "50").c_str()));
  if (mode == "keys") return Keys(std::atoi(arg(1, "5").c_str()), 10 * 1024 * 1024);
  if (mode == "idle") return Idle(*Make(arg(1, "real")), std::atof(arg(2, "10").c_str()));
  if (mode == "wakeups") return Wakeups(*Make(arg(1, "real")), std::atof(arg(2, "5").c_str()));
  if (mode == "startup") return Startup(*Make(arg(1, "real")));
  if (mode == "memory") return Memory(*Make(arg(1, "real")), 10 * 1024 * 1024);
  if (mode == "paste")
    return Paste(*Make(arg(1, "real")), arg(2, "input"), arg(3, "line"),
                 std::atoi(arg(4, "65536").c_str()));
  if (mode == "smoke") {
    // Each benchmark once, small: it runs and the windows hold the right texts.
    int rc = Update(1, {{"1 Ki", 1024, Change::kPaste},
                        {"typed at the end of 1 Ki", 1024, Change::kTypedAtEnd},
                        {"typed in the middle of 1 Ki", 1024, Change::kTypedInTheMiddle}});
    rc |= Keys(1, 64 * 1024);
    for (const char* which : {"real", "bare"}) {
      rc |= Idle(*Make(which), 0.2);
      rc |= Wakeups(*Make(which), 0.2);
      rc |= Memory(*Make(which), 64 * 1024);
    }
    return rc;
  }
  std::fprintf(stderr,
               "usage: perf_qt update ROUNDS | keys ROUNDS | type SIZE COUNT | idle real|bare S | "
               "wakeups real|bare S | "
               "startup real|bare | memory real|bare | smoke\n");
  return 2;
}
