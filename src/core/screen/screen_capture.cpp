#include "core/screen/screen_capture.h"

#include "core/screen/screen_render.h"

namespace vemrak {
namespace {

std::optional<ScreenReply> ReadScreenOnce(DeviceLink& link, LoaderCommands& commands,
                                          int deviceIndex) {
  // A refused open may mean another holder's port is open: only a port opened here is closed.
  if (!link.OpenPort(deviceIndex, kBaudRate)) return std::nullopt;
  const PortCloser closer(link);
  if (!commands.Handshake()) return std::nullopt;
  const SessionKey key = commands.OpenSession(0);
  ScreenReply reply = commands.ReadScreen(key);
  commands.CloseSession(key);
  return reply;
}

}  // namespace

std::optional<QImage> CaptureScreen(DeviceLink& link, LoaderCommands& commands, int deviceIndex) {
  const std::optional<ScreenReply> reply = ReadScreenOnce(link, commands, deviceIndex);
  if (!reply) return std::nullopt;
  return RenderScreen(*reply);
}

}  // namespace vemrak
