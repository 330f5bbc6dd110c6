#include "core/programming/memory_programming.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/image/memory_image.h"
#include "core/programming/image_compare.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/memory_stream.h"

namespace vemrak {
namespace {

constexpr std::size_t kMaxPageCount = 0xFFFF;

std::uint16_t CountPages(std::size_t imageSize, std::uint16_t pageSize) {
  if (pageSize == 0) throw rtl::EDivByZero();
  const std::size_t pages = (imageSize + pageSize - 1) / pageSize;
  if (pages > kMaxPageCount) {
    throw rtl::EImageLimit("The image of " + std::to_string(imageSize) + " bytes needs " +
                           std::to_string(pages) + " pages of " + std::to_string(pageSize) +
                           " bytes; the loader takes at most " + std::to_string(kMaxPageCount) +
                           " pages in one transfer");
  }
  return static_cast<std::uint16_t>(pages);
}

// Thrown out of the image build when the loader's page size did not arrive, so that no file is
// read and no image is built on a page size the loader never gave.
struct PageSizeMissing {};

}  // namespace

LoadOutcome MemoryProgramming::Abandoned(LoadOutcome& outcome, SessionKey key) {
  outcome.status = LoadOutcome::Status::kFailed;
  outcome.missingReply = commands_.FirstMissingReply();
  // The loader may have hung in the middle of a command; the reset is the one thing that may
  // bring it back, and it asks for no reply.
  commands_.ResetComm(key);
  return outcome;
}

CommandOutcome MemoryProgramming::ResetCommunication(int deviceIndex) {
  CommandOutcome outcome;
  if (!link_.OpenPort(deviceIndex, kBaudRate)) return outcome;
  const PortCloser closer(link_);
  if (!commands_.Handshake()) return outcome;
  outcome.reached = true;
  const SessionKey key = commands_.OpenSession(0);
  if (commands_.Halted()) return outcome;
  outcome.sent = commands_.ResetComm(key);
  return outcome;
}

CommandOutcome MemoryProgramming::Erase(int deviceIndex) {
  CommandOutcome outcome;
  if (!link_.OpenPort(deviceIndex, kBaudRate)) return outcome;
  const PortCloser closer(link_);
  outcome.reached = true;
  const SessionKey key = commands_.OpenSession(0);
  if (commands_.Halted()) return outcome;
  outcome.sent = commands_.EraseMemory(key);
  commands_.CloseSession(key);
  return outcome;
}

LoadOutcome MemoryProgramming::LoadFiles(int deviceIndex, const std::vector<std::string>& files,
                                         LoadObserver& observer) {
  return Load(
      deviceIndex,
      [&files](const std::function<std::uint16_t()>& pageSize, rtl::TMemoryStream& image) {
        BuildMemoryImage(pageSize, image, files);
      },
      observer);
}

LoadOutcome MemoryProgramming::LoadImage(int deviceIndex, std::span<const std::uint8_t> image,
                                         std::uint16_t imagePageSize, LoadObserver& observer) {
  return Load(
      deviceIndex,
      [&](const std::function<std::uint16_t()>& pageSize, rtl::TMemoryStream& stream) {
        const std::uint16_t loaderPageSize = pageSize();
        if (loaderPageSize != imagePageSize) throw EPageSizeMismatch(imagePageSize, loaderPageSize);
        stream.Write(image.data(), image.size());
      },
      observer);
}

LoadOutcome MemoryProgramming::PageSizeChanged(LoadOutcome& outcome, const PageSizeChange& change,
                                               SessionKey key, LoadObserver& observer) {
  outcome.status = LoadOutcome::Status::kFailed;
  outcome.pageSizeChange = change;
  observer.OnWriteError(outcome);
  commands_.ResetComm(key);
  return outcome;
}

LoadOutcome MemoryProgramming::Load(int deviceIndex, const ImageSource& source,
                                    LoadObserver& observer) {
  LoadOutcome outcome;
  if (!link_.OpenPort(deviceIndex, kBaudRate)) return outcome;
  const PortCloser closer(link_);
  const SessionKey key = commands_.OpenSession(0);
  if (commands_.Halted()) return Abandoned(outcome, key);

  observer.OnPhase(LoadPhase::kBuild);
  rtl::TMemoryStream image;
  std::optional<std::uint16_t> counted;  // the page size the image was built on
  try {
    source(
        [&] {
          const std::uint16_t pageSize = commands_.GetPageSize(key);
          if (commands_.Halted()) throw PageSizeMissing{};
          if (!counted) counted = pageSize;
          return pageSize;
        },
        image);
  } catch (const PageSizeMissing&) {
    return Abandoned(outcome, key);
  }
  outcome.imageSize = static_cast<std::size_t>(image.Size());
  const std::uint16_t answered = commands_.GetPageSize(key);
  if (commands_.Halted()) return Abandoned(outcome, key);
  // The whole load moves pages of the size the image was built on, and no other.
  outcome.pageSize = counted.value_or(answered);
  outcome.pageCount = CountPages(outcome.imageSize, outcome.pageSize);
  if (answered != outcome.pageSize) {
    outcome.image.assign(image.Bytes().begin(), image.Bytes().end());
    return PageSizeChanged(outcome, {LoaderRequest::kGetPageSize, outcome.pageSize, answered}, key,
                           observer);
  }
  observer.OnPageSize(outcome.pageSize);
  const PageSizeHold hold(commands_, outcome.pageSize);

  // The read-back buffer starts as the complement of the image, so a byte that never arrives can
  // never pass for a good one.
  std::vector<std::uint8_t> written(std::size_t{outcome.pageCount} * outcome.pageSize, 0xFF);
  std::copy_n(image.Bytes().begin(), outcome.imageSize, written.begin());
  std::vector<std::uint8_t> read(written.size());
  std::transform(written.begin(), written.end(), read.begin(),
                 [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });

  outcome.phase = LoadPhase::kWrite;
  observer.OnPhase(outcome.phase);
  const bool complete =
      commands_.WritePages(key, written, 0, outcome.pageCount, &outcome.pagesAcknowledged);
  if (commands_.Halted()) return Abandoned(outcome, key);
  if (!commands_.FirstPageSizeChange()) {
    outcome.phase = LoadPhase::kReadBack;
    observer.OnPhase(outcome.phase);
    commands_.ReadPages(key, read, 0, outcome.pageCount, &outcome.pagesReadBack);
  }
  outcome.pageSizeChange = commands_.FirstPageSizeChange();
  // The window compares everything: a byte that never came still holds the image's complement.
  // The tool compares only what arrived and reports the rest as missing. A transfer refused for
  // its page size read nothing to compare.
  const std::size_t arrived = std::size_t{outcome.pagesReadBack} * outcome.pageSize;
  std::size_t compared =
      commands_.StopsAtMissingReply() ? std::min(outcome.imageSize, arrived) : outcome.imageSize;
  if (outcome.pageSizeChange) compared = 0;
  outcome.difference = CompareImage(written, read, compared, outcome.pageSize);
  // Both buffers are done with: the outcome takes them over rather than copies of them.
  written.resize(outcome.imageSize);
  outcome.image = std::move(written);
  read.resize(std::min(arrived, read.size()));
  outcome.readBack = std::move(read);
  outcome.missingReply = commands_.FirstMissingReply();

  // Verified only when every page went out, was acknowledged and came back equal.
  const bool everyPage = complete && outcome.pagesAcknowledged == outcome.pageCount &&
                         outcome.pagesReadBack == outcome.pageCount;
  outcome.status =
      everyPage && !outcome.pageSizeChange && !outcome.difference.differs && !commands_.Halted()
          ? LoadOutcome::Status::kVerified
          : LoadOutcome::Status::kFailed;
  if (outcome.status == LoadOutcome::Status::kFailed) observer.OnWriteError(outcome);
  commands_.ResetComm(key);
  return outcome;
}

}  // namespace vemrak
