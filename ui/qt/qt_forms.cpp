#include "ui/qt/qt_forms.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <new>

#include "ui/qt/qt_forms_parts.h"
#include "ui/qt/qt_pieced_box.h"
#include "ui/qt/qt_session.h"
#include "ui/qt/qt_system.h"
#include "ui/qt/qt_text_write.h"
#include "ui/window_description.h"

namespace lettrimo::qt {

QtForms::QtForms() {
#ifdef __GLIBC__
  // A text the size of a box's content (read, built, converted) is made and
  // freed on every change. glibc would raise its mmap threshold to the size
  // of the first such block freed and keep the later ones in the heap: after
  // a 10 MB paste that held 130 MB the process no longer used. Fixed, every
  // block over 1 MiB is mapped and goes back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

QtForms::~QtForms() {
  // The filter goes before the widgets that it watches.
  for (QWidget* w : widgets_)
    if (w != nullptr) w->removeEventFilter(this);
  if (window_) window_->removeEventFilter(this);
}

int QtForms::Run(ui::EventSink& events) {
  if (!Open(events) || events_.ended()) return kFatalExitCode;
  const CloseOnSignals close_on_signals(*window_);
  const int code = QApplication::exec();
  return events_.ended() ? kFatalExitCode : code;
}

bool QtForms::Open(ui::EventSink& events) {
  events_.Connect(events);
  bool created = false;
  try {
    created = Create();
  } catch (const std::bad_alloc&) {
    created = CreationFailed(ui::Form1Description().name, "Form",
                             Status::Fail(kErrorOutOfMemory, "not enough memory"));
  }
  if (!created) {
    ReportFatal(creation_error_);
    return false;
  }
  // Started before the window shows, so that a timer that cannot run stops
  // start-up with nothing on screen; no tick is delivered before the window
  // is up, as the event loop has not run yet.
  const ControlDescription& timer = ui::DescriptionOf(ControlId::Timer);
  if (timer.enabled && !StartTimer(*timer_)) {
    CreationFailed(timer.name, ui::InterfaceName(timer.kind),
                   Status::Fail(kErrorFail, "the timer did not start"));
    ReportFatal(creation_error_);
    return false;
  }
  ticking_ = timer.enabled;
  window_->show();
  window_->activateWindow();
  widget(ui::FirstInTabOrder())->setFocus(Qt::OtherFocusReason);
  return true;
}

std::optional<ControlId> QtForms::IdOf(const QObject* object) const {
  for (std::size_t i = 0; i < widgets_.size(); ++i)
    if (widgets_[i] == object && object != nullptr) return static_cast<ControlId>(i);
  return std::nullopt;
}

bool QtForms::eventFilter(QObject* watched, QEvent* event) {
  if (window_ && watched == window_.get()) {
    OnWindowShown(event);
    return false;
  }
  const std::optional<ControlId> id = IdOf(watched);
  if (!id) return false;
  try {
    if (ui::DescriptionOf(*id).kind == ControlKind::CommandButton) return OnButtonMouse(*id, event);
    if (auto* box = qobject_cast<QPlainTextEdit*>(watched)) return OnBoxKey(box, event);
  } catch (...) {
    // Nothing thrown gets back into Qt's event delivery.
    ReportFatal("Run-time error in the window's event handling.");
    return true;
  }
  return false;
}

// The counter only refreshes what is shown: its timer stops while the window
// is minimised or hidden, and on the way back the counter is brought up to
// date at once, before the window is painted again.
void QtForms::OnWindowShown(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide: break;
    default: return;
  }
  if (events_.ended() || timer_ == nullptr) return;
  const bool shown =
      event->type() != QEvent::Hide && window_->isVisible() && !window_->isMinimized();
  if (!shown && ticking_) {
    timer_->stop();
    ticking_ = false;
  } else if (shown && !ticking_ && ui::DescriptionOf(ControlId::Timer).enabled) {
    ticking_ = true;
    events_.Raise(ControlId::Timer, ui::Event::Timer);
    if (!events_.ended()) timer_->start();
  }
}

QPlainTextEdit* QtForms::MultiLineBox(ControlId id) const {
  return multi_line_boxes_[static_cast<std::size_t>(id)];
}

// --- The operations.

Status QtForms::ReadText(ControlId box, Text& out) {
  if (PiecedBox* pieced = pieced_boxes_[static_cast<std::size_t>(box)]) {
    pieced->Read(out);
    return Status::Ok();
  }
  if (QPlainTextEdit* edit = MultiLineBox(box)) {
    const QTextDocument* doc = edit->document();
    // The document keeps a paragraph break as U+2029; the handlers see CR LF.
    HandlerForm(doc->toRawText(), doc->blockCount(), out);
    return Status::Ok();
  }
  if (auto* line = qobject_cast<QLineEdit*>(widget(box))) {
    out = FromQString(line->text());
    return Status::Ok();
  }
  return Status::Fail(kErrorInvalidArg, "not a text box");
}

Status QtForms::WriteText(ControlId box, const Text& text) {
  // Only a box with a Change handler needs to know whether the text changed.
  const bool raise = events_.ListensForChange(box);
  bool changed = false;
  if (QPlainTextEdit* edit = MultiLineBox(box)) {
    // The runtime raises Change itself, once, below. Only what differs is
    // written, and the box ends as a whole write (setPlainText) leaves it;
    // CR LF, lone CR and lone LF each make a break.
    const QSignalBlocker quiet(edit);
    if (PiecedBox* pieced = pieced_boxes_[static_cast<std::size_t>(box)])
      pieced->Write(text, raise ? &changed : nullptr);
    else
      changed = writers_[static_cast<std::size_t>(box)]->Write(text, raise).changed;
  } else if (auto* line = qobject_cast<QLineEdit*>(widget(box))) {
    const QString before = line->text();
    {
      const QSignalBlocker quiet(line);
      line->setText(ToQString(text));
    }
    changed = raise && line->text() != before;
  } else {
    return Status::Fail(kErrorInvalidArg, "not a text box");
  }
  events_.Written(box, changed);
  return Status::Ok();
}

Status QtForms::ReadSelStart(ControlId box, std::int32_t& out) {
  if (PiecedBox* pieced = pieced_boxes_[static_cast<std::size_t>(box)]) {
    out = pieced->SelStart();
    return Status::Ok();
  }
  if (QPlainTextEdit* edit = MultiLineBox(box)) {
    // A break is one position in the document and two characters (CR LF) to
    // the handlers: before a position in paragraph n stand n breaks.
    const int start = edit->textCursor().selectionStart();
    out = start + edit->document()->findBlock(start).blockNumber();
    return Status::Ok();
  }
  if (auto* line = qobject_cast<QLineEdit*>(widget(box))) {
    out = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    return Status::Ok();
  }
  return Status::Fail(kErrorInvalidArg, "not a text box");
}

Status QtForms::WriteLocked(ControlId box, bool locked) {
  if (QPlainTextEdit* edit = MultiLineBox(box)) {
    edit->setReadOnly(locked);
    // Locked still lets the user place the caret, select and copy, with the
    // keyboard as well as the mouse.
    if (locked)
      edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return Status::Ok();
  }
  if (auto* line = qobject_cast<QLineEdit*>(widget(box))) {
    line->setReadOnly(locked);
    return Status::Ok();
  }
  return Status::Fail(kErrorInvalidArg, "not a text box");
}

Status QtForms::WriteCaption(ControlId id, const Text& caption) {
  QLabel* label = labels_[static_cast<std::size_t>(id)];
  if (label == nullptr) return Status::Fail(kErrorInvalidArg, "not a label");
  // The timer writes the caption every tick; an unchanged one costs nothing.
  const QStringView wanted(caption.data(), static_cast<qsizetype>(caption.size()));
  if (QStringView(label->text()) != wanted) label->setText(wanted.toString());
  return Status::Ok();
}

Status QtForms::ReadClipboard() {
  if (QGuiApplication::clipboard() == nullptr) return Status::Fail(kErrorFail, "no clipboard");
  return Status::Ok();
}

Status QtForms::ClipboardClear() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return Status::Fail(kErrorFail, "no clipboard");
  clipboard->clear(QClipboard::Clipboard);
  return Status::Ok();
}

Status QtForms::ClipboardSetText(const Text& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return Status::Fail(kErrorFail, "no clipboard");
  auto* data = new QMimeData;
  data->setText(ToQString(text));
  clipboard->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns it
  // The clipboard gives back what it holds: our data only if it took it (on
  // X11, only if the program became the selection's owner).
  if (clipboard->mimeData(QClipboard::Clipboard) != data)
    return Status::Fail(kErrorFail, "the clipboard could not be taken");
  return Status::Ok();
}

void QtForms::ReportFatal(const std::string& message) noexcept {
  if (events_.ended()) return;
  events_.End();
  // The message box runs its own event loop: no tick may reach a handler.
  if (timer_ != nullptr) timer_->stop();
  try {
    QWidget* owner = window_ && window_->isVisible() ? window_.get() : nullptr;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lettrimo"),
                    QString::fromStdString(message), QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("RuntimeError"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  } catch (...) {
  }
  QCoreApplication::exit(kFatalExitCode);
}
}  // namespace lettrimo::qt
