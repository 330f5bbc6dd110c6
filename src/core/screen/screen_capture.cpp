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
  // Under MissingReplyPolicy::kStop a capture that did not end as it should is no picture; the
  // commands tell which reply was missing.
  const SessionKey key = commands.OpenSession(0);
  if (commands.Halted()) return std::nullopt;
  ScreenReply reply = commands.ReadScreen(key);
  if (commands.Halted()) return std::nullopt;
  commands.CloseSession(key);
  if (commands.Halted()) return std::nullopt;
  return reply;
}

}  // namespace

std::optional<QImage> CaptureScreen(DeviceLink& link, LoaderCommands& commands, int deviceIndex) {
  const std::optional<ScreenReply> reply = ReadScreenOnce(link, commands, deviceIndex);
  if (!reply) return std::nullopt;
  return RenderScreen(*reply);
}

}  // namespace vemrak
