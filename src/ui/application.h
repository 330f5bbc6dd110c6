// Start-up of the window program: the application object, the main window, the message loop.
#pragma once

#include <optional>
#include <string>

class QLocale;

namespace ft {
class Backend;
}

// The window's texts in the language of `locale` (English where there is no translation).
void InstallTranslations(const QLocale& locale);

// What the demo's window says of its simulated instrument at start: where its memory is kept
// (an empty path: nowhere).
struct SimulatedInstrumentNote {
  std::string memoryPath;
};

// Runs the window with FT_* calls going to `backend` (none: no device is ever found). An error
// that escapes start-up is shown in the standard error box; the exit code is 0 either way. A
// `notice` (the demo's) is shown in the same box before the window opens; `simulated` puts the
// demo's note in the status line.
int RunLoaderApplication(int argc, char** argv, ft::Backend* backend,
                         const std::string& notice = {},
                         const std::optional<SimulatedInstrumentNote>& simulated = std::nullopt);
