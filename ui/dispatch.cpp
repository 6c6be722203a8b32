/*
 * Runs the handler bound to an event and turns whatever the outermost one throws into a single
 * fatal report. depth_ tells nested calls from the outermost, and ended_, once set, turns away
 * later events.
 */
#include "ui/dispatch.h"

#include <new>

namespace lettrimo::ui {

void Dispatcher::Fail(const std::string& message) noexcept {
  // Set before the report, so that an event raised while it is shown runs no handler.
  ended_ = true;
  runtime_.ReportFatal(message);
}

bool Dispatcher::Raise(ControlId control, Event event, const MouseArgs& args) {
  if (ended_) return false;
  const Binding* binding = FindBinding(control, event);
  if (binding == nullptr) return false;

  // Counts down on a throw too, so depth_ is 0 again before a catch below runs.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  };
  if (depth_ > 0) {
    const Depth nested(depth_);
    binding->invoke(form1_, args);
    return true;
  }
  try {
    const Depth outer(depth_);
    binding->invoke(form1_, args);
  } catch (const RuntimeError& error) {
    Fail(error.what());
  } catch (const std::bad_alloc&) {
    // A bad_alloc does not say where it arose, so the handler's name is built here, as in
    // Command1_Click.
    Fail("Run-time error: out of memory in " + std::string(ControlName(control)) + "_" +
         std::string(EventName(event)));
  } catch (const std::exception& error) {
    Fail(std::string("Run-time error: ") + error.what());
  } catch (...) {
    Fail("Run-time error: unknown failure");
  }
  return true;
}

}  // namespace lettrimo::ui
