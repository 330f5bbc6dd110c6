/*
 * Builds an image from two copies of the example program and checks two sets of functions on it.
 * LocateOffset names the part, block, directory entry, row and field that an image offset falls
 * in. OnlyDatesDiffer and FirstDifferenceBesideDates compare the built image with a changed copy,
 * setting aside the date bytes of each block.
 */
#include "core/image/image_places.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

struct PlaceCase {
  std::uint64_t offset;
  ImagePart part;
  std::size_t block;
  std::size_t entry;
  // Rows count from 1 within their kind and stay 0 outside rows.
  std::uint64_t row;
  // Field index within a row; 0 is a row's first field and also the value for parts without
  // fields.
  std::size_t field = 0;
};

class ImagePlacesTest : public ::testing::TestWithParam<PlaceCase> {
 protected:
  // Two copies of the example (2 A B M N and 3 X Y Z rows) at page size 256: the header and the
  // directory on page 0, the blocks at pages 1 and 2.
  static ImageContents Example() {
    const testing::TempFolder folder;
    const std::string path = folder.Write("A.SWI", testing::kExampleProgram);
    rtl::TMemoryStream stream;
    // Both directory entries name the same file; the page size callback always answers 256.
    BuildMemoryImage([] { return std::uint16_t{256}; }, stream, {path, path});
    return ReadMemoryImage(stream.Bytes());
  }
};

TEST_P(ImagePlacesTest, NamesThePartAndTheRow) {
  const PlaceCase& c = GetParam();
  const ImagePlace place = LocateOffset(Example(), c.offset);
  EXPECT_EQ(place.part, c.part);
  EXPECT_EQ(place.block, c.block);
  EXPECT_EQ(place.entry, c.entry);
  EXPECT_EQ(place.row, c.row);
  EXPECT_EQ(place.field, c.field);
}

// Block 0 at 256: head 256–260, date 261–268, name 269–281, counts 282–289, two 4-byte A B M N
// rows from 290, then three 13-byte X Y Z rows from 298, each a point byte and three 4-byte
// values, ending at 336. Offset 567 is block 1 plus 34 fixed bytes, 8 bytes of A B M N rows and
// one X Y Z row: row 2, field 0. Fill reports block 0, even after block 1.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ImagePlacesTest,
    ::testing::Values(
        PlaceCase{0, ImagePart::kHeader, 0, 0, 0}, PlaceCase{9, ImagePart::kHeader, 0, 0, 0},
        PlaceCase{10, ImagePart::kDirectory, 0, 0, 0},
        PlaceCase{17, ImagePart::kDirectory, 0, 1, 0}, PlaceCase{18, ImagePart::kFill, 0, 0, 0},
        PlaceCase{255, ImagePart::kFill, 0, 0, 0}, PlaceCase{256, ImagePart::kBlockHead, 0, 0, 0},
        PlaceCase{260, ImagePart::kBlockHead, 0, 0, 0},
        PlaceCase{261, ImagePart::kBlockDate, 0, 0, 0},
        PlaceCase{268, ImagePart::kBlockDate, 0, 0, 0},
        PlaceCase{269, ImagePart::kBlockName, 0, 0, 0},
        PlaceCase{282, ImagePart::kBlockCounts, 0, 0, 0},
        PlaceCase{290, ImagePart::kAbmnRow, 0, 0, 1},
        PlaceCase{293, ImagePart::kAbmnRow, 0, 0, 1, 3},
        PlaceCase{295, ImagePart::kAbmnRow, 0, 0, 2, 1},
        PlaceCase{297, ImagePart::kAbmnRow, 0, 0, 2, 3},
        PlaceCase{298, ImagePart::kXyzRow, 0, 0, 1}, PlaceCase{299, ImagePart::kXyzRow, 0, 0, 1, 1},
        PlaceCase{306, ImagePart::kXyzRow, 0, 0, 1, 2},
        PlaceCase{310, ImagePart::kXyzRow, 0, 0, 1, 3},
        PlaceCase{336, ImagePart::kXyzRow, 0, 0, 3, 3}, PlaceCase{337, ImagePart::kFill, 0, 0, 0},
        PlaceCase{512, ImagePart::kBlockHead, 1, 0, 0},
        PlaceCase{512 + 42 + 13, ImagePart::kXyzRow, 1, 0, 2},
        PlaceCase{767, ImagePart::kFill, 0, 0, 0}),
    [](const auto& info) { return "Offset" + std::to_string(info.param.offset); });

// Bytes changed in the example's image (blocks at 256 and 512), and whether only dates differ.
struct DatesCase {
  const char* name;
  std::vector<std::uint64_t> changed;
  bool onlyDates;
};

class OnlyDatesDifferTest : public ::testing::TestWithParam<DatesCase> {};

TEST_P(OnlyDatesDifferTest, TellsDatesFromPrograms) {
  const testing::TempFolder folder;
  const std::string path = folder.Write("A.SWI", testing::kExampleProgram);
  rtl::TMemoryStream stream;
  BuildMemoryImage([] { return std::uint16_t{256}; }, stream, {path, path});
  const std::vector<std::uint8_t> image(stream.Bytes().begin(), stream.Bytes().end());
  std::vector<std::uint8_t> read = image;
  for (const std::uint64_t offset : GetParam().changed)
    read[offset] ^= 0x01;
  EXPECT_EQ(OnlyDatesDiffer(image, read), GetParam().onlyDates);
  // Where the programs themselves differ, dates aside.
  std::optional<std::uint64_t> beside;
  // The expected first difference is the lowest changed offset other than the four date bytes
  // flipped here, the first and last of each block's date field (block start + 5 and + 12).
  for (const std::uint64_t offset : GetParam().changed)
    if (offset != 261 && offset != 268 && offset != 517 && offset != 524 &&
        (!beside || offset < *beside))
      beside = offset;
  EXPECT_EQ(FirstDifferenceBesideDates(image, read), beside);
}

// Identical images give false: with nothing changed, it is not the case that only dates differ.
INSTANTIATE_TEST_SUITE_P(Changes, OnlyDatesDifferTest,
                         ::testing::Values(DatesCase{"Nothing", {}, false},
                                           DatesCase{
                                               "BothDatesOfBothFiles", {261, 268, 517, 524}, true},
                                           DatesCase{"DateAndLength", {261, 260}, false},
                                           DatesCase{"DateAndElectrode", {268, 290}, false},
                                           DatesCase{"DateAndName", {268, 269}, false},
                                           DatesCase{"DateAndFill", {517, 767}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemrak
