// The screen capture: one open period of the port that reads the instrument's screen, then the
// picture drawn from it. Shared by the window and the command-line tool.
#pragma once

#include <QImage>
#include <optional>

#include "core/link/device_link.h"
#include "core/link/loader_commands.h"

namespace vemrak {

// Opens device `deviceIndex`, greets the loader, reads the screen in a session of mode 0, closes
// the session and the port, then renders. Nothing when the port cannot be opened or no loader
// answers the greeting. The port is closed on every way out, exceptions included; a geometry that
// the frame cannot hold throws ScreenGeometryError once the port is closed.
std::optional<QImage> CaptureScreen(DeviceLink& link, LoaderCommands& commands, int deviceIndex);

}  // namespace vemrak
