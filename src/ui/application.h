// Start-up of the window program: the application object, the main window, the message loop.
#pragma once

namespace ft {
class Backend;
}

// Runs the window with FT_* calls going to `backend` (none: no device is ever found). An error
// that escapes start-up is shown in the standard error box; the exit code is 0 either way.
int RunLoaderApplication(int argc, char** argv, ft::Backend* backend);
