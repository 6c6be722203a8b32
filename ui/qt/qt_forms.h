// The forms runtime on Qt 6 Widgets: builds Form1 from its description,
// delivers the controls' events to an EventSink and offers the clipboard.
// Needs a QApplication for its whole life.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <string>

#include "ui/forms.h"

class QPlainTextEdit;
class QStyle;
class QTimer;
class QWidget;

namespace lettrimo::qt {

class QtForms final : public QObject, public ui::FormsRuntime {
 public:
  // Creates the window and its controls, not yet shown.
  QtForms();
  ~QtForms() override;
  QtForms(const QtForms&) = delete;
  QtForms& operator=(const QtForms&) = delete;

  // Start, then the event loop; returns the exit code: 0 when the user closed
  // the window, 1 after a run-time error or when start-up failed.
  int Run(ui::EventSink& events);

  // Shows the window with the focus in the first control of the tab order
  // and starts the timer; events go to `events` from now on. False when the
  // window could not be made (reported already; the window stays hidden).
  bool Start(ui::EventSink& events);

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
  // The timer's interval as delivered, in milliseconds.
  int timer_interval() const;
  bool ended() const { return fatal_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Create();
  void Raise(ui::ControlId id, ui::Event event, const ui::MouseArgs& args = {});
  bool OnButtonMouse(ui::ControlId id, QEvent* event);
  bool OnBoxKey(QPlainTextEdit* box, QEvent* event);
  QPlainTextEdit* MultiLineBox(ui::ControlId id) const;
  ui::ControlId IdOf(const QObject* object, bool& found) const;

  std::unique_ptr<QStyle> style_;
  std::unique_ptr<QWidget> window_;
  std::array<QWidget*, ui::kControlCount> widgets_{};
  QTimer* timer_ = nullptr;
  ui::EventSink* events_ = nullptr;
  std::string creation_error_;  // empty when the window was made
  bool fatal_ = false;
};

}  // namespace lettrimo::qt
