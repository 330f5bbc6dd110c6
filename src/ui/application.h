// Start-up of the window program: the application object, the main window, the message loop.
#pragma once

#include <string>

namespace ft {
class Backend;
}

// Runs the window with FT_* calls going to `backend` (none: no device is ever found). An error
// that escapes start-up is shown in the standard error box; the exit code is 0 either way. A
// `notice` (the demo's) is shown in the same box before the window opens.
int RunLoaderApplication(int argc, char** argv, ft::Backend* backend,
                         const std::string& notice = {});
