/*
 * Builds images from program files and checks the two readers of them. ReadMemoryImage parses a
 * whole image into its contents, each block with its head, counts and first and last records, and
 * throws EInvalidImage with a reason for anything out of place. ReadImageHeads works on a prefix:
 * it either describes the header, directory and block heads or says how many bytes it needs next,
 * so the caller can fetch more. Truncation, byte-change and random-byte loops require that neither
 * throws anything but EInvalidImage.
 */
#include "core/image/image_reader.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out so they outlive the stream.
Bytes BuildImage(const std::vector<std::string>& paths, std::uint16_t pageSize) {
  rtl::TMemoryStream stream;
  BuildMemoryImage([pageSize] { return pageSize; }, stream, paths);
  return {stream.Bytes().begin(), stream.Bytes().end()};
}

class ImageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = folder_.Write("SURVEY01.SWI", testing::kExampleProgram);
    // A fixed write time makes the date fields the same on every run.
    testing::SetLocalWriteTime(path, 2021, 3, 1, 12, 0, 0);
    example_ = BuildImage({path}, 256);
  }

  testing::TempFolder folder_;
  Bytes example_;
};

TEST_F(ImageReaderTest, DescribesABuiltImage) {
  const ImageContents contents = ReadMemoryImage(example_);
  EXPECT_EQ(contents.fileCount, 1);
  EXPECT_EQ(contents.pageSize, 256);
  EXPECT_EQ(contents.length, 512u);
  ASSERT_EQ(contents.blocks.size(), 1u);
  const ImageBlock& block = contents.blocks[0];
  EXPECT_EQ(block.startPage, 1u);
  // 81 = 34 fixed bytes + 2 × 4 + 3 × 13.
  EXPECT_EQ(block.length, 81u);
  EXPECT_EQ(NameFieldText(block.nameField), "SURVEY01.SWI");
  EXPECT_EQ(block.wholeDays, 44256.0f);
  EXPECT_EQ(block.fraction, 0.5f);
  EXPECT_EQ(block.abmnCount, 2u);
  EXPECT_EQ(block.xyzCount, 3u);
  EXPECT_EQ(block.firstAbmn, (AbmnRecord{{0x18, 0x17, 0x16, 0x15}}));
  EXPECT_EQ(block.lastAbmn, (AbmnRecord{{0x80, 0x19, 0x1A, 0x1E}}));
  EXPECT_EQ(block.firstXyz, (XyzRecord{1, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(block.lastXyz, (XyzRecord{3, 3.0f, 0.0f, 0.5f}));
}

TEST_F(ImageReaderTest, FollowsSeveralBlocks) {
  const std::string many = folder_.Write("MANY.SWI", testing::ProgramWithRows(3, 300));
  const std::string none = folder_.Write("NONE.SWI", "");
  const ImageContents contents = ReadMemoryImage(BuildImage({many, none, many}, 18));
  ASSERT_EQ(contents.blocks.size(), 3u);
  EXPECT_EQ(contents.blocks[0].xyzCount, 300u);
  // Each large block is 34 + 3 × 4 + 300 × 13 = 3946 bytes; with 18-byte pages the next block
  // starts on the first boundary strictly after it, 3946 / 18 + 1 = 220 pages on.
  EXPECT_EQ(contents.blocks[1].startPage, contents.blocks[0].startPage + 3946 / 18 + 1);
  // The empty file gives a block with no rows, so it has no first record.
  EXPECT_FALSE(contents.blocks[1].firstAbmn.has_value());
  EXPECT_EQ(contents.blocks[2].lastXyz, (XyzRecord{7, 1.5f, 0.0f, -0.25f}));
}

// Feeds ReadImageHeads what it asks for, as a reader of the instrument's memory would, and
// counts the steps.
ImageHeads ReadHeadsInSteps(const Bytes& image, int& steps) {
  // Starts from an empty prefix and grows it to exactly bytesNeeded each step; it also stops when
  // the reader asks for no more than it has or for more than the image holds, so a stuck reader
  // fails the test instead of looping.
  std::size_t have = 0;
  for (steps = 1;; ++steps) {
    const ImageHeads heads = ReadImageHeads(std::span(image).first(have));
    if (heads.complete) return heads;
    EXPECT_GT(heads.bytesNeeded, have) << "no progress at step " << steps;
    if (heads.bytesNeeded <= have || heads.bytesNeeded > image.size()) return heads;
    have = heads.bytesNeeded;
  }
}

TEST_F(ImageReaderTest, HeadsDescribeTheBlocksWithoutTheirRecords) {
  const std::string many = folder_.Write("MANY.SWI", testing::ProgramWithRows(3, 300));
  const std::string none = folder_.Write("NONE.SWI", "");
  const Bytes image = BuildImage({many, none, many}, 18);
  const ImageContents whole = ReadMemoryImage(image);
  int steps = 0;
  const ImageHeads heads = ReadHeadsInSteps(image, steps);
  ASSERT_TRUE(heads.complete);
  EXPECT_EQ(steps, 4) << "nothing, the header, the directory, then every head at once";
  EXPECT_EQ(heads.contents.length, whole.length);
  ASSERT_EQ(heads.contents.blocks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ImageBlock& head = heads.contents.blocks[i];
    EXPECT_EQ(head.startPage, whole.blocks[i].startPage);
    EXPECT_EQ(head.length, whole.blocks[i].length);
    EXPECT_EQ(head.abmnCount, whole.blocks[i].abmnCount);
    EXPECT_EQ(head.xyzCount, whole.blocks[i].xyzCount);
    EXPECT_EQ(head.nameField, whole.blocks[i].nameField);
    EXPECT_FALSE(head.firstXyz.has_value());
  }
  // The last head ends well before the image does: the records are never asked for.
  const ImageBlock& last = heads.contents.blocks[2];
  // The last head ends 34 bytes into a 3946-byte block, so most of that block is never fetched.
  EXPECT_LT(last.offset + kBlockFixedBytes, image.size() - 3000);
}

TEST_F(ImageReaderTest, HeadsRefuseWhatIsNoImage) {
  // Erased memory, every byte 0xFF, is no image.
  const Bytes erased(256, 0xFF);
  EXPECT_THROW(ReadImageHeads(erased), EInvalidImage);
  Bytes farBlock = example_;
  farBlock[10] = 0xFF;  // block 0 starts at page 0xFF01: past the memory
  farBlock[11] = 0xFF;
  EXPECT_THROW(ReadImageHeads(farBlock), EInvalidImage);
  Bytes wrongStart = example_;
  wrongStart[10] = 0;  // block 0 over the header
  EXPECT_THROW(ReadImageHeads(wrongStart), EInvalidImage);
}

// Whatever the front, the heads are described, asked for, or refused; never read past.
TEST_F(ImageReaderTest, HeadsHandleEveryTruncationAndByteChange) {
  for (std::size_t size = 0; size <= example_.size(); ++size) {
    const ImageHeads heads = ReadImageHeads(std::span(example_).first(size));
    // The heads are complete once the header page and block 0's fixed bytes are there: 256 + 34.
    EXPECT_EQ(heads.complete, size >= 256 + kBlockFixedBytes) << size;
  }
  // Only the front is changed here; any exception other than EInvalidImage escapes and fails the
  // test.
  for (std::size_t offset = 0; offset < 256 + kBlockFixedBytes; ++offset) {
    for (const std::uint8_t value : {0x00, 0x01, 0x1A, 0x80, 0xFF}) {
      Bytes image = example_;
      image[offset] = value;
      try {
        ReadImageHeads(image);
      } catch (const EInvalidImage&) {
      }
    }
  }
}

// A named change to the example image and a piece of the message it must produce.
struct Damage {
  const char* name;
  std::function<void(Bytes&)> apply;
  const char* reason;
};

void PrintTo(const Damage& d, std::ostream* out) {
  *out << d.name;
}

class DamagedImage : public ImageReaderTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedImage, IsRefusedWithTheReason) {
  Bytes image = example_;
  GetParam().apply(image);
  try {
    ReadMemoryImage(image);
    FAIL() << "accepted";
  } catch (const EInvalidImage& error) {
    EXPECT_THAT(error.Message(), ::testing::HasSubstr(GetParam().reason));
  }
}

// Offsets follow the worked example: header fields at 0–9, directory entry 0 at 10–13, the block
// at 256 with its counts at 282–289, and the last byte of its page at 511.
const Damage kDamages[] = {
    {"HeaderLength", [](Bytes& b) { b[0] = 11; }, "header length"},
    {"Version", [](Bytes& b) { b[4] = 2; }, "header's second field"},
    {"PageSizeZero", [](Bytes& b) { b[8] = b[9] = 0; }, "page size is 0"},
    {"PageSizeNoDivisor", [](Bytes& b) { b[8] = 7; }, "no whole number"},
    {"StartPage", [](Bytes& b) { b[10] = 2; }, "start page"},
    {"EntryTag", [](Bytes& b) { b[12] = 0; }, "directory tag"},
    {"FillBeforeBlock", [](Bytes& b) { b[100] = 0; }, "byte 100"},
    {"BlockFirstByte", [](Bytes& b) { b[256] = 0x1B; }, "first byte"},
    {"BlockLength", [](Bytes& b) { b[257] = 0x38; }, "does not match"},
    {"CountsLength", [](Bytes& b) { b[282] = 9; }, "counts length"},
    {"CountsTag", [](Bytes& b) { b[283] = 0; }, "counts tag"},
    {"AbmnCountTooLarge", [](Bytes& b) { b[288] = 0x10; }, "does not match"},
    {"XyzCountByte", [](Bytes& b) { b[289] = 4; }, "count byte"},
    {"FillAfterBlock", [](Bytes& b) { b[511] = 0; }, "byte 511"},
    {"ExtraPage", [](Bytes& b) { b.resize(768, 0xFF); }, "image length"},
    {"MissingPage", [](Bytes& b) { b.resize(256); }, "runs past the end"},
    {"TooShort", [](Bytes& b) { b.resize(9); }, "shorter than"},
    {"TooLong", [](Bytes& b) { b.resize(kMaxImageBytes + 256, 0xFF); }, "longer than"},
    {"HugeDirectory", [](Bytes& b) { b[6] = b[7] = 0xFF; }, "runs past the end"},
};

INSTANTIATE_TEST_SUITE_P(Damages, DamagedImage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the bytes, the reader either describes them or refuses them; it never reads past them.
TEST_F(ImageReaderTest, HandlesEveryTruncationAndByteChange) {
  for (std::size_t size = 0; size < example_.size(); ++size) {
    const Bytes cut(example_.begin(), example_.begin() + static_cast<std::ptrdiff_t>(size));
    // Every proper prefix of the example is refused, down to the empty one.
    EXPECT_THROW(ReadMemoryImage(cut), EInvalidImage) << size;
  }
  for (std::size_t offset = 0; offset < example_.size(); ++offset) {
    for (const std::uint8_t value : {0x00, 0x01, 0x1A, 0x80, 0xFF}) {
      Bytes image = example_;
      image[offset] = value;
      try {
        ReadMemoryImage(image);
      } catch (const EInvalidImage&) {
      }
    }
  }
}

TEST(ImageReader, HandlesRandomBytes) {
  // A fixed seed gives the same 2000 images on each run.
  std::mt19937 generator(7);
  for (int round = 0; round < 2000; ++round) {
    Bytes image(static_cast<std::size_t>(generator() % 2048));
    for (std::uint8_t& b : image)
      b = static_cast<std::uint8_t>(generator());
    // A plausible header, so that the reader gets as far as the directory and the blocks.
    if (image.size() >= 10) {
      // Header length 10 and second field 1, a page size of 1 to 16 with a zero high byte, and a
      // file count of at most 255.
      image[0] = 10;
      image[1] = image[2] = image[3] = 0;
      image[4] = 1;
      image[5] = 0;
      image[8] = static_cast<std::uint8_t>(1 + generator() % 16);
      image[9] = 0;
      image[7] = 0;
    }
    try {
      ReadMemoryImage(image);
    } catch (const EInvalidImage&) {
    }
  }
}

}  // namespace
}  // namespace vemrak
