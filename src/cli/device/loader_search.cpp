#include "cli/device/loader_search.h"

#include "cli/command.h"
#include "cli/device/device_messages.h"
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
std::string ExplainNoLoader(DeviceLink& link, const LoaderCommands& commands) {
  const std::uint32_t attached = CountAttached(link);
  // The one device was greeted last: a reply, even a wrong one, names what answered.
  if (attached == 1 && commands.LastGreeting().received > 0)
    return WrongGreetingText(0, commands.LastGreeting());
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
  if (!poll.DeviceReady()) throw CommandFailure(ExplainNoLoader(link, commands));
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
  if (!commands.Handshake())
    throw CommandFailure(commands.LastGreeting().received > 0
                             ? WrongGreetingText(index, commands.LastGreeting())
                             : NotALoaderText(index));
  const LoaderIdentity identity = ReadIdentity(commands);
  RequireIdentity(commands, index);
  return {index, identity};
}

// The device's names, once its loader has answered or not.
void Name(DeviceReport& report) {
  const std::string serial = report.state == DeviceState::kLoader && report.identityProblem.empty()
                                 ? report.identity.serial
                                 : std::string();
  report.names = NamesOf(report.index, report.description, serial);
}

// The driver's description comes first: opening a chip takes it from the kernel's serial driver,
// and the report says how the chip was found.
DeviceReport Survey(DeviceLink& link, LoaderCommands& commands, int index) {
  DeviceReport report;
  report.index = index;
  report.description = DescribeDevice(index);
  if (!link.OpenPort(index, kBaudRate)) {
    report.state = DeviceState::kCannotOpen;
    report.openStatus = link.LastOpenStatus();
    report.openProblem = CurrentOpenProblem(link);
    Name(report);
    return report;
  }
  {
    const PortCloser closer(link);
    if (std::uint8_t latency = 0; FT_GetLatencyTimer(link.Handle(), &latency) == FT_OK)
      report.latencyMs = latency;
    if (commands.Handshake()) {
      report.state = DeviceState::kLoader;
      report.identity = ReadIdentity(commands);
      if (const auto& missing = commands.FirstMissingReply())
        report.identityProblem = "answered the greeting but not " + UnansweredText(*missing);
    }
  }
  Name(report);
  return report;
}

// The devices with what the driver knows of them, without opening any.
std::vector<DeviceReport> DescribeDevices(DeviceLink& link) {
  const std::uint32_t attached = CountAttached(link);
  std::vector<DeviceReport> reports;
  for (std::uint32_t i = 0; i < attached; ++i) {
    DeviceReport report;
    report.index = static_cast<int>(i);
    report.description = DescribeDevice(report.index);
    Name(report);
    reports.push_back(report);
  }
  return reports;
}

// The index of the one device that answers to a name. A loader's serial number is known only
// after each device has been greeted; the other names come without opening any device.
int ResolveName(DeviceLink& link, LoaderCommands& commands, const DeviceSelector& selector) {
  const std::vector<DeviceReport> reports = selector.kind == DeviceSelector::Kind::kLoaderSerial
                                                ? SurveyDevices(link, commands)
                                                : DescribeDevices(link);
  std::vector<DeviceNames> names;
  for (const DeviceReport& report : reports)
    names.push_back(report.names);
  const std::vector<int> matching = MatchingDevices(selector, names);
  if (matching.empty())
    throw CommandFailure("No FTDI device is named " + SelectorText(selector) +
                         "; attached: " + AttachedText(reports) + ".");
  if (matching.size() > 1)
    throw CommandFailure(SelectorText(selector) + " names " + std::to_string(matching.size()) +
                         " devices; attached: " + AttachedText(reports) +
                         ". Choose one by another name.");
  return matching.front();
}

std::string ProcessText(const ft::Process& process) {
  if (process.pid == 0) return "a program that could not be identified";
  const std::string pid = "pid " + std::to_string(process.pid);
  return process.name.empty() ? "a program with " + pid : process.name + " (" + pid + ")";
}

}  // namespace

FoundLoader FindLoader(DeviceLink& link, LoaderCommands& commands,
                       const std::optional<DeviceSelector>& device) {
  if (!device) return PollForLoader(link, commands);
  if (device->kind == DeviceSelector::Kind::kIndex)
    return GreetNamedDevice(link, commands, device->index);
  return GreetNamedDevice(link, commands, ResolveName(link, commands, *device));
}

ft::DeviceDescription DescribeDevice(int index) {
  ft::DeviceDescription description;
  ft::Backend* driver = ft::CurrentBackend();
  if (driver == nullptr || driver->Describe(index, &description) != FT_OK) return {};
  return description;
}

std::string HoldersText(const std::vector<ft::Process>& holders) {
  std::string text;
  for (const ft::Process& process : holders)
    text += (text.empty() ? "" : ", ") + ProcessText(process);
  return text;
}

std::string AttachedText(const std::vector<DeviceReport>& reports) {
  std::string text;
  for (const DeviceReport& report : reports) {
    if (!text.empty()) text += "; ";
    const std::string names = NamesText(report.names);
    const std::size_t comma = names.find(", ");
    text += std::to_string(report.index);
    std::string details = comma == std::string::npos ? "" : names.substr(comma + 2);
    if (!report.description.holders.empty())
      details += (details.empty() ? "" : ", ") + std::string("in use by ") +
                 HoldersText(report.description.holders);
    if (!details.empty()) text += " (" + details + ")";
  }
  return text;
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

std::string UnseenProcessesText(const std::vector<DeviceReport>& reports) {
  std::vector<ft::Process> unseen;
  for (const DeviceReport& report : reports)
    if (unseen.size() < report.description.uninspected.size())
      unseen = report.description.uninspected;
  if (unseen.empty()) return {};
  // A desktop has many; the first few say what kind they are.
  constexpr std::size_t kNamed = 4;
  const std::size_t more = unseen.size() > kNamed ? unseen.size() - kNamed : 0;
  const std::string named =
      HoldersText({unseen.begin(), unseen.end() - static_cast<std::ptrdiff_t>(more)});
  return "The open files of " + std::to_string(unseen.size()) +
         (unseen.size() == 1 ? " process" : " processes") + " of other users could not be read (" +
         named + (more > 0 ? " and " + std::to_string(more) + " more" : "") +
         "); a serial port that one of them holds is not seen and would be taken. Run as root "
         "to see them all.";
}

}  // namespace vemrak::cli
