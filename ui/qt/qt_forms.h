// The forms runtime on Qt 6 Widgets: builds Form1 from its description,
// delivers the controls' events to an EventSink and offers the clipboard.
// Needs a QApplication for its whole life.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/forms.h"
#include "ui/runtime_events.h"
#include "ui/window_description.h"

class QFont;
class QLabel;
class QPlainTextEdit;
class QStyle;
class QTimer;
class QWidget;

namespace lettrimo::qt {

class PiecedBox;
class PlainTextWriter;

class QtForms : public QObject, public ui::FormsRuntime {
 public:
  QtForms();
  ~QtForms() override;
  QtForms(const QtForms&) = delete;
  QtForms& operator=(const QtForms&) = delete;

  // Creates the window and everything in it, shows it, runs the event loop
  // delivering events to `events`, and returns the exit code: 0 when the
  // user closed the window, 1 after a run-time error or when anything could
  // not be created (then the window is never shown).
  int Run(ui::EventSink& events);
  // The start of Run without its event loop, for a host that runs its own
  // (the tests): the window shown with the focus in the first control of the
  // tab order, the timer started. False once the failure has been reported.
  bool Open(ui::EventSink& events);

  ui::Status ReadText(ui::ControlId box, Text& out) override;
  ui::Status WriteText(ui::ControlId box, const Text& text) override;
  ui::Status ReadSelStart(ui::ControlId box, std::int32_t& out) override;
  ui::Status WriteBackColor(ui::ControlId control, ui::Colour colour) override;
  ui::Status WriteLocked(ui::ControlId box, bool locked) override;
  ui::Status WriteCaption(ui::ControlId label, const Text& caption) override;
  ui::Status ReadClipboard() override;
  ui::Status ClipboardClear() override;
  ui::Status ClipboardSetText(const Text& text) override;
  // A modal message box on the window; OK ends the program with exit code 1.
  void ReportFatal(const std::string& message) noexcept override;

  // For tests and the accessibility driver: the window, and the widget of a
  // control (nullptr for the timer). Every widget's objectName is its
  // control's name.
  QWidget* window() const { return window_.get(); }
  QWidget* widget(ui::ControlId id) const { return widgets_[static_cast<std::size_t>(id)]; }
  bool ended() const { return events_.ended(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

  // What start-up creates, one call each, so that a test build can make any
  // of them fail: a control's widget (null: not created), a label's font,
  // the timer's start.
  virtual QWidget* CreateWidget(const ui::ControlDescription& desc, QWidget* parent);
  virtual bool MakeFont(const ui::FontDescription& desc, QFont& out);
  virtual bool StartTimer(QTimer& timer);

 private:
  // Start-up, in the order of the description: the window, then each
  // control (or the timer), then the tab order. False once a control could
  // not be created.
  bool Create();
  void CreateForm();
  void CreateTimer(const ui::ControlDescription& desc);
  bool CreateControl(const ui::ControlDescription& desc);
  void ChainTabOrder();
  // Start-up stops: the report names what could not be created and why.
  bool CreationFailed(std::string_view object, std::string_view interface_name,
                      const ui::Status& why);
  bool OnButtonMouse(ui::ControlId id, QEvent* event);
  bool OnBoxKey(QPlainTextEdit* box, QEvent* event);
  void OnWindowShown(QEvent* event);
  QPlainTextEdit* MultiLineBox(ui::ControlId id) const;
  std::optional<ui::ControlId> IdOf(const QObject* object) const;

  std::unique_ptr<QStyle> style_;
  std::unique_ptr<QWidget> window_;
  std::array<QWidget*, ui::kControlCount> widgets_{};
  // The same widgets by kind, found once: the timer reads a box and writes a
  // label a hundred times a second.
  std::array<QPlainTextEdit*, ui::kControlCount> multi_line_boxes_{};
  std::array<QLabel*, ui::kControlCount> labels_{};
  // The multi-line boxes that may show a long line in pieces, which are
  // read and written only through themselves.
  std::array<PiecedBox*, ui::kControlCount> pieced_boxes_{};
  // One for each other multi-line box; gone before the widgets.
  std::array<std::unique_ptr<PlainTextWriter>, ui::kControlCount> writers_;
  QTimer* timer_ = nullptr;
  ui::RuntimeEvents events_;
  std::string creation_error_;
  bool ticking_ = false;  // the timer runs: the window is shown
};

}  // namespace lettrimo::qt
