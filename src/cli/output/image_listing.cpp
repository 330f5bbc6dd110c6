/*
 * Turns a parsed image into a text listing. It shows the image's length and page count, the
 * header's file count, and the directory's start pages. Then each block gets its page, byte
 * offset, name, date, row counts, and first and last rows. Name bytes outside printable ASCII are
 * escaped, so the listing stays on readable lines.
 */
#include "cli/output/image_listing.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "core/image/image_place_text.h"

namespace vemrak::cli {
namespace {

// The shortest text that reads back as the same single.
std::string Number(float value) {
  char text[32];
  // to_chars without a precision gives the shortest form that reads back exactly; 32 characters
  // hold any float.
  const auto result = std::to_chars(std::begin(text), std::end(text), value);
  return std::string(text, result.ptr);
}

// Printable ASCII as it stands, every other byte as \xNN.
std::string Printable(const std::string& text) {
  std::string result;
  for (const char c : text) {
    // The cast to unsigned char keeps bytes of 0x80 and above from comparing as negative, so they
    // are escaped too.
    const auto code = static_cast<unsigned char>(c);
    result += code >= 0x20 && code < 0x7F ? std::string(1, c) : "\\x" + HexByte(code);
  }
  return result;
}

std::string XyzText(const XyzRecord& record) {
  return "point " + std::to_string(record.point) + " at (" + Number(record.x) + ", " +
         Number(record.y) + ", " + Number(record.z) + ")";
}

// The first and last row lines appear only for rows the block has, so a block with no X Y Z rows
// skips both X Y Z lines.
void ListBlock(std::ostringstream& out, std::size_t index, const ImageBlock& block) {
  out << "block " << index << ": page " << block.startPage << " (byte " << block.offset << "), "
      << block.length << " bytes\n";
  out << "  name:  " << Printable(NameFieldText(block.nameField)) << "\n";
  out << "  date:  " << FormatFileDate(block.wholeDays, block.fraction) << "\n";
  out << "  rows:  " << block.abmnCount << " A B M N, " << block.xyzCount << " X Y Z\n";
  if (block.firstAbmn)
    out << "  first A B M N: " << ElectrodesText(block.firstAbmn->electrodes) << "\n";
  if (block.lastAbmn)
    out << "  last A B M N:  " << ElectrodesText(block.lastAbmn->electrodes) << "\n";
  if (block.firstXyz) out << "  first X Y Z:   " << XyzText(*block.firstXyz) << "\n";
  if (block.lastXyz) out << "  last X Y Z:    " << XyzText(*block.lastXyz) << "\n";
}

}  // namespace

std::string FormatImageListing(const ImageContents& contents) {
  std::ostringstream out;
  // The page count uses integer division: 2048 bytes in pages of 256 gives 8 pages.
  out << "image: " << contents.length << " bytes, " << contents.length / contents.pageSize
      << " pages of " << contents.pageSize << " bytes\n";
  out << "header: " << contents.fileCount << " file" << (contents.fileCount == 1 ? "" : "s")
      << ", page size " << contents.pageSize << "\n";
  out << "directory (start pages):";
  // Start pages are listed in block order, the same order the block details use below.
  for (const ImageBlock& block : contents.blocks)
    out << " " << block.startPage;
  out << "\n";
  for (std::size_t i = 0; i < contents.blocks.size(); ++i)
    ListBlock(out, i, contents.blocks[i]);
  return out.str();
}

}  // namespace vemrak::cli
