// The numeric ids of Form1's controls as child windows (GetDlgItem, the
// WM_COMMAND of a control): the runtime creates the controls with them, and
// the probe, the benchmarks and the end-to-end harness (which reads this
// file) find the controls by them.
#pragma once

#include "ui/forms.h"

namespace lettrimo::win32 {

inline constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL

// Creation order from kFirstControlId on.
constexpr int ControlWindowId(ui::ControlId id) { return kFirstControlId + static_cast<int>(id); }

}  // namespace lettrimo::win32
