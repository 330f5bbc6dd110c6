// A loader that answers anything. Every reply byte comes from the fuzzer, through the device link
// and the loader commands, for a poll tick, "Reset Comm", "Erase", a whole load of a small program
// file and a whole screen capture. None of them may touch memory outside a buffer, call the
// driver on a handle that is not open, leave the port open, or report a load as verified that
// the traffic does not prove: every page acknowledged and read back equal to the image.
//
// Input: one byte choosing the operations (bits 0 to 4: tick, reset, erase, load, capture; 0 runs
// them all), then the script of the reads. Each read takes one control byte: below 0xF0 it gets
// all it asks for from the bytes that follow, 0xF0 to 0xFE give it only the first 0 to 14 of
// them, and 0xFF makes the driver fail it. Once the script has run out every read stays silent.
#include <utime.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/poll/device_poll.h"
#include "core/programming/memory_programming.h"
#include "core/screen/screen_capture.h"
#include "core/screen/screen_frame.h"
#include "core/screen/screen_render.h"
#include "fuzz_support.h"
#include "platform/ft_backend.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/memory_stream.h"

namespace vemrak::fuzz {
namespace {

constexpr std::uint8_t kShortReply = 0xF0;
constexpr std::uint8_t kFailedRead = 0xFF;
constexpr std::size_t kPageRequestBytes = 9;
constexpr std::size_t kKeyedRequestBytes = 5;

enum Operation : std::uint8_t {
  kTick = 1 << 0,
  kReset = 1 << 1,
  kErase = 1 << 2,
  kLoad = 1 << 3,
  kCapture = 1 << 4,
};

// One FT_Read or FT_Write as the driver saw it.
struct Exchange {
  bool write = false;
  std::uint32_t asked = 0;
  std::vector<std::uint8_t> bytes;  // written, or delivered to the reader
};

// One device whose replies are the script's bytes.
class ScriptedLoader final : public ft::Backend {
 public:
  explicit ScriptedLoader(std::span<const std::uint8_t> script) : script_(script) {}

  FT_STATUS ListDevices(std::uint32_t* count) override {
    *count = 1;
    return FT_OK;
  }
  FT_STATUS Open(int index, FT_HANDLE* handle) override {
    if (index != 0) return FT_DEVICE_NOT_FOUND;
    if (held_ != nullptr) Fail("FT_Open while the device's handle is still open");
    held_ = reinterpret_cast<FT_HANDLE>(++opened_);
    *handle = held_;
    return FT_OK;
  }
  FT_STATUS Close(FT_HANDLE handle) override {
    Expect(handle, "FT_Close");
    held_ = nullptr;
    return FT_OK;
  }
  FT_STATUS SetBaudRate(FT_HANDLE handle, std::uint32_t) override {
    return Expect(handle, "FT_SetBaudRate");
  }
  FT_STATUS SetFlowControl(FT_HANDLE handle, std::uint16_t, std::uint8_t, std::uint8_t) override {
    return Expect(handle, "FT_SetFlowControl");
  }
  FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t, std::uint32_t) override {
    return Expect(handle, "FT_SetTimeouts");
  }
  FT_STATUS Purge(FT_HANDLE handle, std::uint32_t) override { return Expect(handle, "FT_Purge"); }

  FT_STATUS Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                 std::uint32_t* received) override {
    Expect(handle, "FT_Read");
    Probe(buffer, count);
    Exchange exchange{false, count, {}};
    FT_STATUS status = FT_OK;
    if (!script_.empty()) {
      const std::uint8_t control = script_.front();
      script_ = script_.subspan(1);
      std::size_t length = count;
      if (control == kFailedRead) {
        status = FT_IO_ERROR;
        length = 0;
      } else if (control >= kShortReply) {
        length = std::min<std::size_t>(length, control - kShortReply);
      }
      length = std::min(length, script_.size());
      exchange.bytes.assign(script_.begin(), script_.begin() + static_cast<std::ptrdiff_t>(length));
      std::copy(exchange.bytes.begin(), exchange.bytes.end(), buffer);
      script_ = script_.subspan(length);
    }
    *received = static_cast<std::uint32_t>(exchange.bytes.size());
    log_.push_back(std::move(exchange));
    return status;
  }

  FT_STATUS Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t* written) override {
    Expect(handle, "FT_Write");
    Probe(buffer, count);
    log_.push_back({true, count, std::vector<std::uint8_t>(buffer, buffer + count)});
    *written = count;
    return FT_OK;
  }

  bool Holding() const { return held_ != nullptr; }
  const std::vector<Exchange>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  FT_STATUS Expect(FT_HANDLE handle, const char* call) const {
    if (handle == nullptr || handle != held_) Fail(std::string(call) + " on a handle not open");
    return FT_OK;
  }
  // Touches both ends of the caller's buffer, so that a count larger than the buffer shows also
  // when the reply leaves it untouched.
  static void Probe(const std::uint8_t* buffer, std::uint32_t count) {
    if (count == 0) return;
    [[maybe_unused]] volatile std::uint8_t first = buffer[0];
    [[maybe_unused]] volatile std::uint8_t last = buffer[count - 1];
  }

  std::span<const std::uint8_t> script_;
  FT_HANDLE held_ = nullptr;
  std::uintptr_t opened_ = 0;
  std::vector<Exchange> log_;
};

bool IsUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

class CheckedView final : public PollView {
 public:
  void SetOperationsEnabled(bool) override {}
  void SetVersionText(const std::string& text) override {
    if (text == kNotAvailable) return;
    if (text.size() != 6 || text.substr(0, 2) != "0x" ||
        !std::all_of(text.begin() + 2, text.end(), IsUpperHex))
      Fail("version text " + text);
  }
  void SetSerialText(const std::string& text) override {
    if (text == kNotAvailable) return;
    if (text.size() % 2 != 0 || text.size() > 510 ||
        !std::all_of(text.begin(), text.end(), IsUpperHex))
      Fail("serial text " + text);
  }
};

class NoBox final : public LoadObserver {};

std::uint16_t U16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool IsRequest(const Exchange& exchange, std::uint8_t code, std::size_t length) {
  return exchange.write && exchange.bytes.size() == length && exchange.bytes[0] == code;
}

// Walks the traffic of a load that claims to be verified and checks that it proves the claim.
class VerifiedLoadCheck {
 public:
  VerifiedLoadCheck(const std::vector<Exchange>& log, const LoadOutcome& outcome)
      : log_(log), outcome_(outcome) {}

  void Run(const std::vector<std::string>& files) {
    const auto request = std::find_if(log_.begin(), log_.end(), [](const Exchange& exchange) {
      return IsRequest(exchange, kWritePages, kPageRequestBytes);
    });
    if (request == log_.end()) Fail("verified without a page write");
    at_ = static_cast<std::size_t>(request - log_.begin()) + 1;
    const std::uint16_t count = U16(request->bytes, 7);
    if (count != outcome_.pageCount) Fail("page write of another count than the outcome's");
    std::vector<std::uint8_t> written;
    for (std::uint16_t page = 0; page < count; ++page) {
      const Exchange& data = Next(true);
      written.insert(written.end(), data.bytes.begin(), data.bytes.end());
      const Exchange& ack = Next(false);
      if (ack.bytes.size() != 1 || ack.bytes[0] == 0)
        Fail("verified although page " + std::to_string(page) + " was not acknowledged");
    }
    if (!IsRequest(Next(true), kGetPageSize, kKeyedRequestBytes)) Fail("no page size asked");
    Next(false);
    const Exchange& read = Next(true);
    if (!IsRequest(read, kReadPages, kPageRequestBytes) || U16(read.bytes, 7) != count)
      Fail("no read-back of the pages written");
    std::vector<std::uint8_t> readBack;
    for (std::uint16_t page = 0; page < count; ++page) {
      const Exchange& data = Next(false);
      if (data.bytes.size() != data.asked)
        Fail("verified although page " + std::to_string(page) + " did not come back whole");
      readBack.insert(readBack.end(), data.bytes.begin(), data.bytes.end());
    }
    const std::size_t size = outcome_.imageSize;
    if (written.size() < size)
      Fail("verified although fewer bytes were written (" + std::to_string(written.size()) +
           ") than the image holds (" + std::to_string(size) + ")");
    if (readBack.size() < size)
      Fail("verified although fewer bytes were read back (" + std::to_string(readBack.size()) +
           ") than the image holds (" + std::to_string(size) + ")");
    if (!std::equal(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(size),
                    readBack.begin()))
      Fail("verified although the read-back differs from what was written");
    CheckIsImageOf(files, written);
  }

 private:
  const Exchange& Next(bool write) {
    if (at_ >= log_.size() || log_[at_].write != write) Fail("load traffic out of order");
    return log_[at_++];
  }

  // What was written is the image of the files, built with the page size in its own header.
  void CheckIsImageOf(const std::vector<std::string>& files,
                      const std::vector<std::uint8_t>& written) {
    const std::uint16_t pageSize = U16(written, 8);
    rtl::TMemoryStream expected;
    try {
      BuildMemoryImage([pageSize] { return pageSize; }, expected, files);
    } catch (const std::exception& error) {
      Fail(std::string("verified a load whose image cannot be built: ") + error.what());
    }
    const auto image = expected.Bytes();
    if (image.size() != outcome_.imageSize ||
        !std::equal(image.begin(), image.end(), written.begin()))
      Fail("verified a load that wrote something else than the image");
  }

  const std::vector<Exchange>& log_;
  const LoadOutcome& outcome_;
  std::size_t at_ = 0;
};

const std::vector<std::string>& ProgramFiles() {
  static const std::vector<std::string> files = [] {
    const std::string path = WorkFolder() + "/SURVEY01.SWI";
    const std::string_view text = testing::kExampleProgram;
    WriteWholeFile(path,
                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // A fixed date keeps the image, and so the seeds' read-back, the same from run to run.
    std::tm local{};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 1;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const utimbuf times{when, when};
    ::utime(path.c_str(), &times);
    return std::vector<std::string>{path};
  }();
  return files;
}

void Load(MemoryProgramming& programming, ScriptedLoader& loader) {
  loader.ClearLog();
  NoBox observer;
  LoadOutcome outcome;
  try {
    outcome = programming.LoadFiles(0, ProgramFiles(), observer);
  } catch (const rtl::EDivByZero&) {
    return;
  } catch (const rtl::EImageLimit&) {
    return;
  } catch (const std::exception& error) {
    Fail(std::string("load: unexpected error: ") + error.what());
  }
  if (outcome.pagesAcknowledged > outcome.pageCount) Fail("more pages acknowledged than sent");
  if (outcome.status == LoadOutcome::Status::kVerified)
    VerifiedLoadCheck(loader.Log(), outcome).Run(ProgramFiles());
}

void Capture(DeviceLink& link, LoaderCommands& commands) {
  try {
    const std::optional<QImage> picture = CaptureScreen(link, commands, 0);
    if (picture && ((picture->width() - 2 * kPictureMargin) % kCellSize != 0 ||
                    (picture->height() - 2 * kPictureMargin) % kCellSize != 0))
      Fail("picture of a size no screen gives");
  } catch (const ScreenGeometryError&) {
  }
}

}  // namespace
}  // namespace vemrak::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vemrak;
  using namespace vemrak::fuzz;
  if (size == 0) return 0;
  const std::uint8_t chosen = data[0] == 0 ? 0xFF : data[0];
  ScriptedLoader loader(std::span(data + 1, size - 1));
  const ft::ScopedBackend scope(loader);
  DeviceLink link;
  LoaderCommands commands(link);
  DevicePoll poll(link, commands);
  MemoryProgramming programming(link, commands);
  const auto closed = [&](const char* operation) {
    if (link.PortOpen() || loader.Holding()) Fail(std::string(operation) + " left the port open");
  };
  if (chosen & kTick) {
    CheckedView view;
    poll.Tick(view);
    closed("the poll tick");
  }
  if (chosen & kReset) {
    programming.ResetCommunication(0);
    closed("Reset Comm");
  }
  if (chosen & kErase) {
    programming.Erase(0);
    closed("Erase");
  }
  if (chosen & kLoad) {
    Load(programming, loader);
    closed("the load");
  }
  if (chosen & kCapture) {
    Capture(link, commands);
    closed("the capture");
  }
  return 0;
}
