// Test builds only: an event sink in front of the handlers that counts the
// timer's ticks reaching them and keeps the count in the file named by
// LETTRIMO_TICK_FILE, rewritten at every tick, so that a test outside the
// process sees whether the timer stood still (while the window was
// minimised, say). Without the variable it only passes events on.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "ui/forms.h"

namespace lettrimo::ui {

class TickCounter final : public EventSink {
 public:
  explicit TickCounter(EventSink& inner) : inner_(inner) {
    if (const char* path = std::getenv("LETTRIMO_TICK_FILE")) file_ = std::fopen(path, "w");
    Write();
  }
  ~TickCounter() {
    if (file_ != nullptr) std::fclose(file_);
  }
  TickCounter(const TickCounter&) = delete;
  TickCounter& operator=(const TickCounter&) = delete;

  bool Raise(ControlId control, Event event, const MouseArgs& args = {}) override {
    if (event == Event::Timer) {
      ++ticks_;
      Write();
    }
    return inner_.Raise(control, event, args);
  }
  bool HasHandler(ControlId control, Event event) const override {
    return inner_.HasHandler(control, event);
  }

 private:
  void Write() {
    if (file_ == nullptr) return;
    std::rewind(file_);
    std::fprintf(file_, "%llu\n", ticks_);
    std::fflush(file_);
  }

  EventSink& inner_;
  std::FILE* file_ = nullptr;
  unsigned long long ticks_ = 0;
};

}  // namespace lettrimo::ui
