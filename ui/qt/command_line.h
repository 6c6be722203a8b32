// The Linux program's command line, read before anything needs a display:
// -h/--help and -v/--version answer and end the program, a mistake ends it
// with a hint to --help; Qt's own options (-platform, -style, -display, ...)
// are left for QApplication.
#pragma once

#include <optional>

namespace lettrimo::qt {

// The exit code when the program ends here, nothing when it goes on.
std::optional<int> ReadCommandLine(int argc, char** argv);

}  // namespace lettrimo::qt
