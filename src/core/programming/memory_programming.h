// The operations behind the window's buttons that program the instrument: reset the loader's
// communication, erase its memory, and load program files (build, write, read back, verify).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/programming/image_compare.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/memory_stream.h"

namespace vemrak {

enum class LoadPhase { kBuild, kWrite, kReadBack };

struct LoadOutcome {
  enum class Status {
    kPortNotOpened,  // the device could not be opened; nothing was read or sent
    kVerified,       // every page was written, acknowledged and read back equal to the image
    kFailed,         // the write or the read-back stopped early, or the read-back differs
  };
  Status status = Status::kPortNotOpened;
  LoadPhase phase = LoadPhase::kBuild;  // how far the load came
  std::size_t imageSize = 0;
  std::uint16_t pageSize = 0;
  std::uint16_t pageCount = 0;
  std::uint16_t pagesAcknowledged = 0;  // pages the loader accepted during the write
  std::uint16_t pagesReadBack = 0;      // pages from the first that came back in full
  // The first reply that did not arrive in full; under MissingReplyPolicy::kStop the load ended
  // there (before the write when it was the session or a page size, so nothing was written).
  std::optional<MissingReply> missingReply;
  // A page-size request that answered another size than the image's pages were counted with; the
  // load ended before the transfer it belongs to (kGetPageSize: the load's own request, before
  // the write).
  std::optional<PageSizeChange> pageSizeChange;
  ImageDifference difference;          // the read-back against the image, over the bytes compared
  std::vector<std::uint8_t> image;     // what was written, once built
  std::vector<std::uint8_t> readBack;  // the pages that came back in full
};

// Told what a load is doing. OnWriteError runs while the port and the session are still held,
// before the loader's communication is reset: the window shows its message box there.
class LoadObserver {
 public:
  virtual ~LoadObserver() = default;
  virtual void OnPhase(LoadPhase /*phase*/) {}
  // The image is built: its pages, of the loader's page size, are about to go out.
  virtual void OnPageSize(std::uint16_t /*pageSize*/) {}
  virtual void OnWriteError(const LoadOutcome& /*outcome*/) {}
};

// How a reset or an erase went. Which reply was missing, if one was, the commands tell
// (LoaderCommands::FirstMissingReply).
struct CommandOutcome {
  bool reached = false;  // the port opened and, for the reset, the loader answered the greeting
  bool sent = false;     // the reset or erase command itself went out
};

// A prebuilt image whose page size is not the loader's.
class EPageSizeMismatch : public rtl::Exception {
 public:
  EPageSizeMismatch(std::uint16_t image, std::uint16_t loader)
      : Exception("The image was built for pages of " + std::to_string(image) +
                  " bytes, but the loader's pages are " + std::to_string(loader) + " bytes"),
        imagePageSize(image),
        loaderPageSize(loader) {}
  std::uint16_t imagePageSize;
  std::uint16_t loaderPageSize;
};

class MemoryProgramming {
 public:
  MemoryProgramming(DeviceLink& link, LoaderCommands& commands)
      : link_(link), commands_(commands) {}

  // "Reset Comm": greeting, session, communication reset. Under MissingReplyPolicy::kStop the
  // reset is not sent when the session opening got no reply.
  CommandOutcome ResetCommunication(int deviceIndex);
  // "Erase": session, erase, close session, with no greeting. Under MissingReplyPolicy::kStop the
  // erase is not sent when the session opening got no reply.
  CommandOutcome Erase(int deviceIndex);
  // "Load Files". Errors while the image is built (and an image the page commands cannot carry)
  // are thrown as rtl::Exception after the port has been closed; nothing is written then.
  LoadOutcome LoadFiles(int deviceIndex, const std::vector<std::string>& files,
                        LoadObserver& observer);
  // The same with an image built before, for page size `imagePageSize`: a loader with another
  // page size gets nothing written, and EPageSizeMismatch is thrown after the port has closed.
  LoadOutcome LoadImage(int deviceIndex, std::span<const std::uint8_t> image,
                        std::uint16_t imagePageSize, LoadObserver& observer);

 private:
  // Puts the image into the stream, asking the loader's page size through the function.
  using ImageSource =
      std::function<void(const std::function<std::uint16_t()>&, rtl::TMemoryStream&)>;
  LoadOutcome Load(int deviceIndex, const ImageSource& source, LoadObserver& observer);

  // Ends a load that stopped at a missing reply, before or during the write.
  LoadOutcome Abandoned(LoadOutcome& outcome, SessionKey key);
  // Ends a load whose loader answered another page size than the image's pages were counted
  // with, before the transfer that asked: it fails as a load whose read-back differs.
  LoadOutcome PageSizeChanged(LoadOutcome& outcome, const PageSizeChange& change, SessionKey key,
                              LoadObserver& observer);

  DeviceLink& link_;
  LoaderCommands& commands_;
};

}  // namespace vemrak
