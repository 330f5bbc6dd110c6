// Every operation of the window against a simulated instrument that fails at each point in turn:
// unplugged at every driver call, silent from every request on, and sending short replies. Each
// run must end within the time-outs of the reads it made, leave the port closed (inside the
// write-error box: leave the operation's handle alone), leave the window able to find the loader
// again, and call a load good exactly when the instrument's memory holds the image.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "core/link/device_link.h"
#include "platform/clock.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/temp_folder.h"
#include "sim/sim_backend.h"
#include "support/qt_application.h"
#include "ui/main_form.h"
#include "ui/simulated_window.h"

namespace vemrak {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kSeed = 7;
// Neither 5 nor 9 bytes, nor what a cut reply makes of it (0x10), so that no page of data looks
// like a request in the traffic.
constexpr std::uint16_t kPageSize = 0x0110;
constexpr char kSerialText[] = "1962042A";

enum class Operation { kFirstTick, kLaterTick, kResetComm, kErase, kLoadFiles, kCapture };

const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::kFirstTick:
      return "FirstTick";
    case Operation::kLaterTick:
      return "LaterTick";
    case Operation::kResetComm:
      return "ResetComm";
    case Operation::kErase:
      return "Erase";
    case Operation::kLoadFiles:
      return "LoadFiles";
    case Operation::kCapture:
      return "Capture";
  }
  return "?";
}

void PrintTo(Operation operation, std::ostream* out) {
  *out << OperationName(operation);
}

// How a scenario makes the instrument fail.
struct Fault {
  std::string text;
  std::function<void(sim::SimBackend&, int slot, std::size_t requestsBefore)> apply;
};

// How many reads the reply to each request may take, by the command set: the most that an
// operation may wait for.
std::size_t ReadsAllowed(const std::vector<sim::TrafficEntry>& traffic) {
  std::size_t allowed = 0;
  for (const sim::TrafficEntry& entry : traffic) {
    if (entry.call != sim::Call::kWrite || entry.data.empty()) continue;
    const std::vector<std::uint8_t>& bytes = entry.data;
    if (bytes.size() == 9 && (bytes[0] == kReadPages || bytes[0] == kWritePages)) {
      allowed += static_cast<std::size_t>(bytes[7] | bytes[8] << 8);
    } else if (bytes.size() == 5) {
      switch (bytes[0]) {
        case kGetSerialNumber:
          allowed += 2;
          break;
        case kReadScreen:
          allowed += 4;
          break;
        case kEraseMemory:
        case kResetComm:
          break;
        default:
          allowed += 1;
      }
    }
  }
  return allowed;
}

std::size_t CountCalls(const std::vector<sim::TrafficEntry>& traffic, sim::Call call) {
  return static_cast<std::size_t>(std::count_if(
      traffic.begin(), traffic.end(), [call](const auto& entry) { return entry.call == call; }));
}

// Handles that an FT_Open gave and no FT_Close gave back.
std::set<FT_HANDLE> HandlesLeftOpen(const std::vector<sim::TrafficEntry>& traffic) {
  std::set<FT_HANDLE> open;
  for (const sim::TrafficEntry& entry : traffic) {
    if (entry.call == sim::Call::kOpen && entry.status == FT_OK) open.insert(entry.handle);
    if (entry.call == sim::Call::kClose) open.erase(entry.handle);
  }
  return open;
}

// Whether the port was opened: the device opened and took its flow control, without which the
// link closes it again at once.
bool PortOpened(const std::vector<sim::TrafficEntry>& traffic) {
  return std::any_of(traffic.begin(), traffic.end(), [](const auto& entry) {
    return entry.call == sim::Call::kSetFlowControl && entry.status == FT_OK;
  });
}

// What the traffic of a load shows of its page transfers.
struct LoadTraffic {
  bool allAcknowledged = false;  // a write was asked for and every page of it was accepted
  bool readBackWhole = false;    // a read-back was asked for and every page of it came in full
};

LoadTraffic ReadLoadTraffic(const std::vector<sim::TrafficEntry>& traffic) {
  LoadTraffic load;
  enum { kNone, kWriting, kReading } phase = kNone;
  std::size_t expected = 0;
  std::size_t acknowledged = 0;
  std::size_t wholePages = 0;
  for (const sim::TrafficEntry& entry : traffic) {
    const auto& bytes = entry.data;
    if (entry.call == sim::Call::kWrite && bytes.size() == 9 &&
        (bytes[0] == kWritePages || bytes[0] == kReadPages)) {
      phase = bytes[0] == kWritePages ? kWriting : kReading;
      expected = static_cast<std::size_t>(bytes[7] | bytes[8] << 8);
      acknowledged = wholePages = 0;
      continue;
    }
    if (entry.call != sim::Call::kRead) continue;
    if (phase == kWriting && entry.argument == 1 && bytes.size() == 1 && bytes[0] != 0)
      load.allAcknowledged = ++acknowledged == expected;
    if (phase == kReading && entry.argument > 1 && bytes.size() == entry.argument)
      load.readBackWhole = ++wholePages == expected;
  }
  return load;
}

// One window on one simulated instrument, made afresh for every scenario.
class World : public testing::SimulatedWindow {
 public:
  explicit World(const testing::TempFolder& folder) {
    slot_ = instrument.AddLoader(kSeed);
    Loader().SetPageSize(kPageSize);
    dialogs.files = {{folder.Write("SURVEY01.SWI", testing::kExampleProgram)}};
  }

  sim::SimulatedLoader& Loader() { return instrument.Loader(slot_); }
  int Slot() const { return slot_; }

 private:
  int slot_ = 0;
};

class FaultSweepTest : public ::testing::TestWithParam<Operation> {
 protected:
  static void SetUpTestSuite() { vemrak::testing::EnsureApplication(); }

  // Brings the window to where the operation starts: a loader found, except for the first tick.
  void Prepare(World& world) {
    if (GetParam() == Operation::kFirstTick) return;
    world.form.Timer1Timer();
    ASSERT_TRUE(world.form.Button3->isEnabled());
  }

  void Run(World& world) {
    switch (GetParam()) {
      case Operation::kFirstTick:
      case Operation::kLaterTick:
        world.form.Timer1Timer();
        break;
      case Operation::kResetComm:
        world.form.Button1Click();
        break;
      case Operation::kErase:
        world.form.Button2Click();
        break;
      case Operation::kLoadFiles:
        world.form.Button3Click();
        break;
      case Operation::kCapture:
        world.form.Button5Click();
        break;
    }
  }

  std::vector<std::uint8_t> Image() const {
    rtl::TMemoryStream stream;
    BuildMemoryImage([] { return kPageSize; }, stream, {folder_.Path("SURVEY01.SWI")});
    return {stream.Bytes().begin(), stream.Bytes().end()};
  }

  // The fault-free run: how many driver calls and loader requests the operation makes.
  struct Extent {
    std::size_t calls = 0;
    std::size_t requests = 0;
  };
  Extent Measure() {
    World world(folder_);
    Prepare(world);
    world.instrument.ClearTraffic();
    const std::size_t before = world.Loader().Log().size();
    Run(world);
    EXPECT_TRUE(world.dialogs.errors.empty());
    EXPECT_EQ(world.dialogs.writeErrors, 0);
    return {world.instrument.Traffic().size(), world.Loader().Log().size() - before};
  }

  void RunScenario(const Fault& fault) {
    SCOPED_TRACE(std::string(OperationName(GetParam())) + " with " + fault.text);
    ++scenarios_;
    World world(folder_);
    Prepare(world);
    world.instrument.ClearTraffic();
    fault.apply(world.instrument, world.Slot(), world.Loader().Log().size());
    world.dialogs.insideWriteError = [&world] {
      // The poll runs inside the box; the load still holds its port and session there.
      const std::size_t calls = world.instrument.Traffic().size();
      EXPECT_TRUE(world.form.PortOpen());
      world.form.Timer1Timer();
      EXPECT_EQ(world.instrument.Traffic().size(), calls) << "the poll touched the port";
      EXPECT_TRUE(world.form.PortOpen());
    };
    const Clock::time_point start = world.clock.Now();
    Run(world);
    const auto elapsed = world.clock.Now() - start;
    const std::vector<sim::TrafficEntry> traffic = world.instrument.Traffic();

    const std::size_t reads = CountCalls(traffic, sim::Call::kRead);
    EXPECT_LE(reads, ReadsAllowed(traffic));
    EXPECT_LE(elapsed, reads * kReadTimeout);
    EXPECT_FALSE(world.form.PortOpen());
    EXPECT_THAT(HandlesLeftOpen(traffic), ::testing::IsEmpty());
    CheckMessages(world, traffic);

    // The user unplugs the instrument, a tick sees it gone, and the tick after the replug must
    // find it again with its identity.
    world.instrument.Unplug(world.Slot());
    world.form.Timer1Timer();
    EXPECT_FALSE(world.form.Button3->isEnabled());
    world.instrument.Replug(world.Slot());
    world.Loader().Faults() = {};
    world.form.Timer1Timer();
    EXPECT_TRUE(world.form.Button3->isEnabled());
    EXPECT_EQ(world.form.DeviceIndex(), 0);
    EXPECT_EQ(world.form.Edit1->text().toStdString(), kSerialText);
  }

  void CheckMessages(World& world, const std::vector<sim::TrafficEntry>& traffic) {
    const auto& errors = world.dialogs.errors;
    EXPECT_LE(errors.size() + static_cast<std::size_t>(world.dialogs.writeErrors), 1u);
    if (GetParam() != Operation::kLoadFiles) {
      EXPECT_EQ(world.dialogs.writeErrors, 0);
      // A cut screen reply may give a geometry the frame cannot hold; nothing else may fail.
      for (const auto& [text, caption] : errors) {
        EXPECT_EQ(GetParam(), Operation::kCapture) << text;
        EXPECT_THAT(text, ::testing::StartsWith("The instrument reports a screen of"));
      }
      return;
    }
    // Without a page size no image can be built; that is the one error box a load may show.
    const std::vector<std::uint8_t>& memory = world.Loader().Memory();
    if (!PortOpened(traffic)) {
      // A device that cannot be opened ends the load without a word, and nothing is written.
      EXPECT_THAT(errors, ::testing::IsEmpty());
      EXPECT_EQ(world.dialogs.writeErrors, 0);
      EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](auto b) { return b == 0xFF; }));
      return;
    }
    for (const auto& [text, caption] : errors)
      EXPECT_EQ(text, "Division by zero.");
    const std::vector<std::uint8_t> image = Image();
    const bool memoryHoldsImage = std::equal(image.begin(), image.end(), memory.begin());
    const LoadTraffic load = ReadLoadTraffic(traffic);
    const bool reportedGood = errors.empty() && world.dialogs.writeErrors == 0;
    if (reportedGood) {
      EXPECT_TRUE(memoryHoldsImage) << "a load reported good left other bytes in the memory";
      EXPECT_TRUE(load.allAcknowledged) << "a load reported good had pages not acknowledged";
    }
    if (memoryHoldsImage && load.allAcknowledged && load.readBackWhole) {
      EXPECT_TRUE(reportedGood) << "a good load was reported as failed";
    }
  }

  void Report() {
    ::testing::Test::RecordProperty("scenarios", std::to_string(scenarios_));
    std::cout << OperationName(GetParam()) << ": " << scenarios_ << " fault scenarios\n";
  }

  testing::TempFolder folder_;
  int scenarios_ = 0;
};

TEST_P(FaultSweepTest, EndsInTimeClosesThePortAndReportsTruly) {
  const Extent extent = Measure();
  for (std::size_t calls = 0; calls <= extent.calls; ++calls) {
    RunScenario({"the device unplugged after " + std::to_string(calls) + " driver calls",
                 [calls](sim::SimBackend& instrument, int slot, std::size_t) {
                   instrument.UnplugAfterCalls(slot, calls);
                 }});
  }
  for (std::size_t requests = 0; requests <= extent.requests; ++requests) {
    RunScenario({"the loader silent after " + std::to_string(requests) + " requests",
                 [requests](sim::SimBackend& instrument, int slot, std::size_t before) {
                   instrument.Loader(slot).Faults().silentAfterRequests = before + requests;
                 }});
  }
  for (const std::size_t cut : {0, 1, 2, 3, 4, 5, 100}) {
    RunScenario({"every reply cut to " + std::to_string(cut) + " bytes",
                 [cut](sim::SimBackend& instrument, int slot, std::size_t) {
                   instrument.Loader(slot).Faults().replyCut = cut;
                 }});
  }
  RunScenario({"every reply short of its last byte",
               [](sim::SimBackend& instrument, int slot, std::size_t) {
                 instrument.Loader(slot).Faults().dropLastReplyByte = true;
               }});
  Report();
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweepTest,
                         ::testing::Values(Operation::kFirstTick, Operation::kLaterTick,
                                           Operation::kResetComm, Operation::kErase,
                                           Operation::kLoadFiles, Operation::kCapture),
                         [](const auto& info) { return std::string(OperationName(info.param)); });

// A load into an instrument that keeps a page or a byte from the image.
struct BadMemoryCase {
  const char* name;
  std::function<void(sim::LoaderFaults&)> set;
};

void PrintTo(const BadMemoryCase& fault, std::ostream* out) {
  *out << fault.name;
}

class BadMemoryTest : public ::testing::TestWithParam<BadMemoryCase> {
 protected:
  static void SetUpTestSuite() { vemrak::testing::EnsureApplication(); }
  testing::TempFolder folder_;
};

TEST_P(BadMemoryTest, EndsWithOneWriteErrorBox) {
  World world(folder_);
  world.form.Timer1Timer();
  GetParam().set(world.Loader().Faults());
  world.form.Button3Click();
  EXPECT_EQ(world.dialogs.writeErrors, 1);
  EXPECT_THAT(world.dialogs.errors, ::testing::IsEmpty());
  EXPECT_FALSE(world.form.PortOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadMemoryTest,
    ::testing::Values(
        BadMemoryCase{"FirstPageRefused", [](sim::LoaderFaults& f) { f.refusePage = 0; }},
        BadMemoryCase{"LastPageRefused", [](sim::LoaderFaults& f) { f.refusePage = 1; }},
        BadMemoryCase{"HeaderByteCorrupted",
                      [](sim::LoaderFaults& f) {
                        f.corruptRead = sim::ReadCorruption{0, 0x01};
                      }},
        BadMemoryCase{"RecordByteCorrupted",
                      [](sim::LoaderFaults& f) {
                        f.corruptRead = sim::ReadCorruption{kPageSize + 40, 0x80};
                      }},
        BadMemoryCase{"LastFillByteCorrupted",
                      [](sim::LoaderFaults& f) {
                        f.corruptRead = sim::ReadCorruption{2 * kPageSize - 1, 0xFF};
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemrak
