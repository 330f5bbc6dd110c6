#include "cli/loader_search.h"

#include "cli/command.h"
#include "cli/device_messages.h"
#include "core/poll/device_poll.h"

namespace vemrak::cli {
namespace {

// Keeps what one poll tick shows, in place of the window's fields.
class RecordingView final : public PollView {
 public:
  void SetOperationsEnabled(bool) override {}
  void SetVersionText(const std::string& text) override { identity.version = text; }
  void SetSerialText(const std::string& text) override { identity.serial = text; }

  LoaderIdentity identity;
};

// The number of attached devices; throws when there is none or the list cannot be read.
std::uint32_t CountAttached(DeviceLink& link) {
  const DeviceCount devices = link.CountDevices();
  if (devices.status != FT_OK) throw CommandFailure(ListFailureText(devices.status, DriverText()));
  if (devices.count == 0) throw CommandFailure(NoDeviceText());
  return devices.count;
}

std::string CurrentOpenProblem(const DeviceLink& link) {
  return OpenProblem(link.LastOpenStatus(), DriverText());
}

// The poll's identity read, on a port where the loader has just answered the greeting. Stops at
// the first reply that does not arrive, which the commands then hold.
LoaderIdentity ReadIdentity(LoaderCommands& commands) {
  LoaderIdentity identity;
  commands.ForgetMissingReply();
  const SessionKey key = commands.OpenSession(0);
  if (!commands.Halted()) identity.version = VersionText(commands.GetVersion(key));
  if (!commands.Halted()) commands.GetSerialNumber(key, identity.serial);
  if (!commands.Halted()) commands.CloseSession(key);
  return identity;
}

// Throws when a reply of the identity read on device `index` did not arrive.
void RequireIdentity(const LoaderCommands& commands, int index) {
  if (const auto& missing = commands.FirstMissingReply())
    throw CommandFailure(UnusableLoaderText(index, *missing));
}

// Called after a poll tick found no loader: tells a device that will not open from a device that
// opens but does not answer.
std::string ExplainNoLoader(DeviceLink& link) {
  const std::uint32_t attached = CountAttached(link);
  for (std::uint32_t i = 0; i < attached; ++i) {
    const int index = static_cast<int>(i);
    if (!link.OpenPort(index, kBaudRate))
      return NoLoaderWithOpenFailureText(attached, index, CurrentOpenProblem(link));
    link.ClosePort();
  }
  return NoLoaderText(attached);
}

FoundLoader PollForLoader(DeviceLink& link, LoaderCommands& commands) {
  DevicePoll poll(link, commands);
  RecordingView view;
  commands.ForgetMissingReply();
  poll.Tick(view);
  if (!poll.DeviceReady()) throw CommandFailure(ExplainNoLoader(link));
  RequireIdentity(commands, poll.DeviceIndex());
  return {poll.DeviceIndex(), view.identity};
}

FoundLoader GreetNamedDevice(DeviceLink& link, LoaderCommands& commands, int index) {
  const std::uint32_t attached = CountAttached(link);
  if (static_cast<std::uint32_t>(index) >= attached)
    throw CommandFailure(NoSuchDeviceText(index, attached));
  if (!link.OpenPort(index, kBaudRate))
    throw CommandFailure(OpenFailureText(index, CurrentOpenProblem(link)));
  const PortCloser closer(link);
  if (!commands.Handshake()) throw CommandFailure(NotALoaderText(index));
  const LoaderIdentity identity = ReadIdentity(commands);
  RequireIdentity(commands, index);
  return {index, identity};
}

DeviceReport Survey(DeviceLink& link, LoaderCommands& commands, int index) {
  DeviceReport report;
  report.index = index;
  if (!link.OpenPort(index, kBaudRate)) {
    report.state = DeviceState::kCannotOpen;
    report.openProblem = CurrentOpenProblem(link);
    return report;
  }
  const PortCloser closer(link);
  if (!commands.Handshake()) return report;
  report.state = DeviceState::kLoader;
  report.identity = ReadIdentity(commands);
  if (const auto& missing = commands.FirstMissingReply())
    report.identityProblem = "answered the greeting but not " + UnansweredText(*missing);
  return report;
}

}  // namespace

FoundLoader FindLoader(DeviceLink& link, LoaderCommands& commands, std::optional<int> device) {
  return device ? GreetNamedDevice(link, commands, *device) : PollForLoader(link, commands);
}

std::string ExplainLostLoader(DeviceLink& link, int index) {
  if (!link.OpenPort(index, kBaudRate)) return OpenFailureText(index, CurrentOpenProblem(link));
  link.ClosePort();
  return LoaderStoppedText(index);
}

std::vector<DeviceReport> SurveyDevices(DeviceLink& link, LoaderCommands& commands) {
  const std::uint32_t attached = CountAttached(link);
  std::vector<DeviceReport> reports;
  for (std::uint32_t i = 0; i < attached; ++i)
    reports.push_back(Survey(link, commands, static_cast<int>(i)));
  return reports;
}

}  // namespace vemrak::cli
