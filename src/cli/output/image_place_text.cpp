#include "cli/output/image_place_text.h"

#include "core/image/image_reader.h"

namespace vemrak::cli {
namespace {

std::string FileText(std::size_t block, const std::vector<std::string>& files) {
  std::string text = "file " + std::to_string(block + 1);
  if (block < files.size()) text += " (" + files[block] + ")";
  return text;
}

}  // namespace

std::string PlaceText(const ImagePlace& place, const std::vector<std::string>& files) {
  switch (place.part) {
    case ImagePart::kHeader:
      return "the header";
    case ImagePart::kDirectory:
      return "directory entry " + std::to_string(place.entry + 1);
    case ImagePart::kBlockHead:
      return FileText(place.block, files) + ", its length and date";
    case ImagePart::kBlockName:
      return FileText(place.block, files) + ", its short name";
    case ImagePart::kBlockCounts:
      return FileText(place.block, files) + ", its row counts";
    case ImagePart::kAbmnRow:
      return FileText(place.block, files) + ", A B M N row " + std::to_string(place.row);
    case ImagePart::kXyzRow:
      return FileText(place.block, files) + ", X Y Z row " + std::to_string(place.row);
    case ImagePart::kFill:
      break;
  }
  return "the erased space between the parts";
}

std::string PlaceInImage(std::span<const std::uint8_t> image, std::uint64_t offset,
                         const std::vector<std::string>& files) {
  return PlaceText(LocateOffset(ReadMemoryImage(image), offset), files);
}

}  // namespace vemrak::cli
