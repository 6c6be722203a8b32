// Typed references to the controls of a form. Each call tests the backend's
// status at once and turns a failure into a RuntimeError naming the control,
// its interface and the operation.
#pragma once

#include "ui/forms.h"

namespace lettrimo::ui {

class ControlRef {
 public:
  ControlRef(FormsRuntime& runtime, ControlId id) : runtime_(&runtime), id_(id) {}
  ControlId id() const { return id_; }

 protected:
  void Check(const Status& status, Operation op) const;
  FormsRuntime& runtime() const { return *runtime_; }

 private:
  FormsRuntime* runtime_;
  ControlId id_;
};

class TextBox : public ControlRef {
 public:
  using ControlRef::ControlRef;
  Text GetText() const;
  void SetText(const Text& text) const;
  std::int32_t GetSelStart() const;
  void SetBackColor(Colour colour) const;
  void SetLocked(bool locked) const;
};

class Label : public ControlRef {
 public:
  using ControlRef::ControlRef;
  void SetCaption(const Text& caption) const;
};

class CommandButton : public ControlRef {
 public:
  using ControlRef::ControlRef;
  void SetBackColor(Colour colour) const;
};

// The system clipboard. Obtaining it is an operation with a status of its own.
class Clipboard {
 public:
  static Clipboard Get(FormsRuntime& runtime);
  void Clear() const;
  void SetText(const Text& text) const;

 private:
  explicit Clipboard(FormsRuntime& runtime) : runtime_(&runtime) {}
  void Check(const Status& status, Operation op) const;
  FormsRuntime* runtime_;
};

// A form: getting a control returns it, with no status. Asking for a control
// by the wrong kind is a programming error and aborts in debug builds.
class Form {
 public:
  explicit Form(FormsRuntime& runtime) : runtime_(runtime) {}
  TextBox GetTextBox(ControlId id) const;
  Label GetLabel(ControlId id) const;
  CommandButton GetCommandButton(ControlId id) const;
  FormsRuntime& runtime() const { return runtime_; }

 private:
  FormsRuntime& runtime_;
};

}  // namespace lettrimo::ui
