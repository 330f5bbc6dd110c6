/*
 * Drives MemoryReading against a simulated loader whose memory starts with an image built from two
 * program files on 256-byte pages, under the stop policy. Read takes a plan that, given the bytes
 * gathered so far and the page size, returns how many bytes are needed. The tests expect each read
 * to start at page 0 and the session to be closed unless the loader fell silent. Verify rebuilds
 * the image from the files, reads that much back and compares the two.
 */
#include "core/programming/memory_reading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/image/image_reader.h"
#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "platform/clock.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/temp_folder.h"
#include "sim/sim_backend.h"

namespace vemrak {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;

constexpr std::uint32_t kSeed = 9;

std::vector<int> Codes(const sim::SimulatedLoader& loader) {
  std::vector<int> codes;
  for (const auto& command : loader.Log())
    codes.push_back(command.code);
  return codes;
}

// The plan that lists an image: as far as the heads reach.
std::uint64_t HeadsPlan(std::span<const std::uint8_t> front, std::uint16_t /*pageSize*/) {
  const ImageHeads heads = ReadImageHeads(front);
  return heads.complete ? front.size() : heads.bytesNeeded;
}

class MemoryReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slot_ = instrument.AddLoader(kSeed);
    commands.SetMissingReplyPolicy(MissingReplyPolicy::kStop);
    files = {work.Write("NORTH.SWI", testing::ProgramWithRows(100, 40)),
             work.Write("SOUTH.SWI", testing::kExampleProgram)};
    rtl::TMemoryStream stream;
    // The image is built on a fixed 256-byte page size and copied to offset 0, so memory starts
    // with exactly what Verify rebuilds.
    BuildMemoryImage([] { return std::uint16_t{256}; }, stream, files);
    image.assign(stream.Bytes().begin(), stream.Bytes().end());
    std::copy(image.begin(), image.end(), Loader().Memory().begin());
  }

  sim::SimulatedLoader& Loader() { return instrument.Loader(slot_); }

  ManualClock clock;
  sim::SimBackend instrument{clock};
  ft::ScopedBackend scope{instrument};
  DeviceLink link;
  LoaderCommands commands{link};
  MemoryReading reading{link, commands};
  testing::TempFolder work;
  std::vector<std::string> files;
  std::vector<std::uint8_t> image;
  int slot_ = 0;
};

// NORTH's block starts at page 1 and is 954 bytes long, so SOUTH's head is on page 5: page 0
// first, then pages 0 to 5.
TEST_F(MemoryReadingTest, ListingReadsOnlyToTheLastHeadAndFromPageZero) {
  const MemoryReadOutcome outcome = reading.Read(0, HeadsPlan);
  EXPECT_TRUE(outcome.complete);
  EXPECT_TRUE(outcome.sessionClosed);
  EXPECT_EQ(outcome.reads, 2u);
  // The first read moves one page; the second moves pages 0 to 5, which is six pages.
  EXPECT_EQ(outcome.pagesMoved, 1u + 6u);
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x21, 0x21, 0x83, 0x21, 0x83, 0x02));
  std::vector<sim::ReceivedCommand> reads;
  for (const auto& command : Loader().Log())
    if (command.code == 0x83) reads.push_back(command);
  // Each read command must start at page 0, not continue where the last one stopped.
  EXPECT_THAT(reads, Each(Field(&sim::ReceivedCommand::start, 0)));
  const ImageHeads heads = ReadImageHeads(outcome.bytes);
  ASSERT_TRUE(heads.complete);
  EXPECT_EQ(heads.contents.blocks.size(), 2u);
  EXPECT_FALSE(link.PortOpen());
}

TEST_F(MemoryReadingTest, VerifyReadsExactlyTheImageAndWritesNothing) {
  const VerifyOutcome outcome = reading.Verify(0, files);
  EXPECT_EQ(outcome.image, image);
  EXPECT_FALSE(outcome.difference.differs);
  EXPECT_EQ(outcome.read.bytes.size(), image.size());
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x21, 0x21, 0x83, 0x02));
  // The single read asks for image.size() / 256 pages, and the test expects it to bring back the
  // whole image.
  EXPECT_EQ(Loader().Log()[3].count, image.size() / 256);
}

TEST_F(MemoryReadingTest, VerifyCountsEveryDifference) {
  // Offsets 300 and 301 lie in page 1 (bytes 256 to 511) and 1100 lies in page 4 (bytes 1024 to
  // 1279): 3 bytes over 2 pages.
  Loader().Memory()[300] ^= 0x01;
  Loader().Memory()[301] ^= 0x01;
  Loader().Memory()[1100] ^= 0x80;
  const VerifyOutcome outcome = reading.Verify(0, files);
  ASSERT_TRUE(outcome.difference.differs);
  EXPECT_EQ(outcome.difference.firstOffset, 300u);
  EXPECT_EQ(outcome.difference.expected, image[300]);
  EXPECT_EQ(outcome.difference.actual, image[300] ^ 0x01);
  EXPECT_EQ(outcome.difference.bytes, 3u);
  EXPECT_EQ(outcome.difference.pages, 2u);
}

// A loader that falls silent in the read: only what arrived in full is kept, nothing follows.
TEST_F(MemoryReadingTest, SilentLoaderKeepsOnlyWholePagesAndSendsNothingMore) {
  Loader().Faults().silentAfterRequests = 3;  // session, page size, page size; then the read
  const MemoryReadOutcome outcome = reading.Read(0, HeadsPlan);
  EXPECT_FALSE(outcome.complete);
  // Once the loader is silent, not even the session close is sent.
  EXPECT_FALSE(outcome.sessionClosed);
  EXPECT_TRUE(outcome.bytes.empty());
  ASSERT_TRUE(outcome.missingReply.has_value());
  EXPECT_EQ(outcome.missingReply->request, LoaderRequest::kReadPages);
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x21, 0x21));
}

// The read's own page-size request answers another size than the image was built on: nothing is
// read or compared, and the session still ends.
TEST_F(MemoryReadingTest, PageSizeThatChangesBeforeTheReadReadsNothing) {
  // The first page-size request answers 256, so the image is built on 256; the read's own request
  // answers 251.
  Loader().Faults().pageSizeAnswers = {256, 251};
  const VerifyOutcome outcome = reading.Verify(0, files);
  ASSERT_TRUE(outcome.read.pageSizeChange.has_value());
  EXPECT_EQ(outcome.read.pageSizeChange->askedBy, LoaderRequest::kReadPages);
  EXPECT_EQ(outcome.read.pageSizeChange->answered, 251);
  EXPECT_FALSE(outcome.read.complete);
  EXPECT_TRUE(outcome.read.bytes.empty());
  EXPECT_FALSE(outcome.difference.differs);
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x21, 0x21, 0x02));
}

// When the plan throws, the session close is still sent, the loader leaves its session and the
// port closes before the error reaches the caller.
TEST_F(MemoryReadingTest, ErrorInThePlanEndsTheSessionFirst) {
  EXPECT_THROW(reading.Read(0, [](auto, auto) -> std::uint64_t { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x21, 0x02));
  EXPECT_FALSE(Loader().InSession());
  EXPECT_FALSE(link.PortOpen());
}

// A plan asking for 10,000,000 bytes gets a single read capped at kMaxImageBytes, and the outcome
// is not complete.
TEST_F(MemoryReadingTest, ReadsNeverReachPastTheMemory) {
  const MemoryReadOutcome outcome =
      reading.Read(0, [](auto, auto) { return std::uint64_t{10'000'000}; });
  EXPECT_EQ(outcome.bytes.size(), kMaxImageBytes);
  EXPECT_FALSE(outcome.complete);
  EXPECT_EQ(outcome.reads, 1u);
}

}  // namespace
}  // namespace vemrak
