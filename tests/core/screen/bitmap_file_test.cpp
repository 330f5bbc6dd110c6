/*
 * Checks BitmapFileName, FileExtension and SavePictureFile. A name gets ".bmp" appended unless the
 * extension after the last slash, backslash or colon is bmp in any letter case. A saved 3 x 2
 * picture must match, byte for byte, a 78-byte file built by hand. Other pixel formats must give
 * the same 24-bit file, and a path that cannot be created must raise EFCreateError naming it.
 */
#include "core/screen/bitmap_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "platform/rtl/errors.h"

namespace vemrak {
namespace {

struct NameCase {
  const char* chosen;
  const char* saved;
};

class BitmapFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BitmapFileNameTest, AppendsBmpUnlessTheExtensionIsBmp) {
  EXPECT_EQ(BitmapFileName(QString::fromUtf8(GetParam().chosen)),
            QString::fromUtf8(GetParam().saved));
}

INSTANTIATE_TEST_SUITE_P(
    Names, BitmapFileNameTest,
    ::testing::Values(NameCase{"shot", "shot.bmp"}, NameCase{"shot.BMP", "shot.BMP"},
                      NameCase{"shot.Bmp", "shot.Bmp"}, NameCase{"shot.png", "shot.png.bmp"},
                      NameCase{"shot.", "shot..bmp"}, NameCase{"old.dir/shot", "old.dir/shot.bmp"},
                      NameCase{"old.dir\\shot", "old.dir\\shot.bmp"},
                      NameCase{"C:shot", "C:shot.bmp"}, NameCase{"shot.bmp", "shot.bmp"},
                      NameCase{"dir.bmp/shot", "dir.bmp/shot.bmp"},
                      NameCase{"shot.bmp.png", "shot.bmp.png.bmp"},
                      NameCase{"C:\\pictures\\shot.bmp", "C:\\pictures\\shot.bmp"}));

// "drive.x:shot" has no extension because the colon after the dot ends the search; "shot." yields
// the lone dot.
TEST(FileExtension, StartsAtTheLastDotAfterTheLastSeparator) {
  EXPECT_EQ(FileExtension("a.b.c"), ".c");
  EXPECT_EQ(FileExtension("shot."), ".");
  EXPECT_EQ(FileExtension("old.dir\\shot"), "");
  EXPECT_EQ(FileExtension("drive.x:shot"), "");
  EXPECT_EQ(FileExtension(".bmp"), ".bmp");
}

// Each int is truncated to one char, so values up to 255 store as single bytes.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (const int value : values)
    bytes.append(static_cast<char>(value));
  return bytes;
}

// 3 x 2 pixels; every channel distinct, so a swapped order or row shows.
QImage SmallPicture() {
  QImage picture(3, 2, QImage::Format_RGB888);
  // 3780 is the pixels-per-metre value the hand-built header expects.
  picture.setDotsPerMeterX(3780);
  picture.setDotsPerMeterY(3780);
  int value = 1;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x, value += 3)
      picture.setPixel(x, y, qRgb(value, value + 1, value + 2));
  }
  return picture;
}

// Writes the low byte first, for `width` bytes.
QByteArray LittleEndian(std::uint32_t value, int width) {
  QByteArray bytes;
  for (int i = 0; i < width; ++i)
    bytes.append(static_cast<char>(value >> (8 * i)));
  return bytes;
}

// Worked out by hand from the BMP layout: 9 bytes of pixels per row padded to 12.
QByteArray SmallPictureFile() {
  QByteArray file("BM");
  // 78 = 14 bytes of file header + 40 of info header + 24 of pixels (2 rows x 12).
  file += LittleEndian(78, 4) + LittleEndian(0, 4);  // file size, reserved
  file += LittleEndian(54, 4);                       // offset of the pixels: no colour table
  file += LittleEndian(40, 4) + LittleEndian(3, 4) + LittleEndian(2, 4);  // header size, W, +H
  file += LittleEndian(1, 2) + LittleEndian(24, 2);                       // planes, bits per pixel
  file += LittleEndian(0, 4) + LittleEndian(24, 4);              // no compression, pixel bytes
  file += LittleEndian(3780, 4) + LittleEndian(3780, 4);         // pixels per metre
  file += LittleEndian(0, 4) + LittleEndian(0, 4);               // colours used, important
  // Row y = 1 comes first, each pixel stored blue, green, red, then 3 zero bytes pad the 9 pixel
  // bytes to 12.
  file += Bytes({12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0});  // bottom row first, blue first
  file += Bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0});
  return file;
}

QByteArray ReadAll(const QString& name) {
  QFile file(name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

class SavePictureFileTest : public ::testing::Test {
 protected:
  QString PathOf(const char* name) const { return directory_.filePath(QString::fromUtf8(name)); }

  QTemporaryDir directory_;
};

TEST_F(SavePictureFileTest, WritesAnUncompressed24BitBottomUpBmp) {
  const QString name = PathOf("shot.bmp");
  SavePictureFile(SmallPicture(), name);
  // Comparing hex with spaces makes a mismatch show as readable bytes.
  EXPECT_EQ(ReadAll(name).toHex(' '), SmallPictureFile().toHex(' '));
}

TEST_F(SavePictureFileTest, ReplacesAnExistingFile) {
  const QString name = PathOf("shot.bmp");
  QFile old(name);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // The old file is longer than 78 bytes, so a match proves it was truncated rather than
  // overwritten in place.
  old.write(QByteArray(500, 'x'));
  old.close();
  SavePictureFile(SmallPicture(), name);
  EXPECT_EQ(ReadAll(name).toHex(' '), SmallPictureFile().toHex(' '));
}

class SaveFormatTest : public SavePictureFileTest,
                       public ::testing::WithParamInterface<QImage::Format> {};

TEST_P(SaveFormatTest, EveryPictureFormatIsStoredAs24Bits) {
  // Only black and white are used, so every listed format, including Mono and Indexed8, can hold
  // the picture exactly.
  QImage blackAndWhite(3, 2, QImage::Format_RGB888);
  blackAndWhite.fill(Qt::white);
  blackAndWhite.setPixel(1, 0, qRgb(0, 0, 0));
  blackAndWhite.setPixel(2, 1, qRgb(0, 0, 0));
  const QString reference = PathOf("reference.bmp");
  const QString converted = PathOf("converted.bmp");
  SavePictureFile(blackAndWhite, reference);
  SavePictureFile(blackAndWhite.convertToFormat(GetParam()), converted);
  const QByteArray bytes = ReadAll(converted);
  ASSERT_EQ(bytes.size(), 78);
  // Offset 28 is the bits-per-pixel field: 14 + 4 (header size) + 4 (W) + 4 (H) + 2 (planes).
  EXPECT_EQ(bytes[28], 24);
  EXPECT_EQ(bytes.toHex(' '), ReadAll(reference).toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveFormatTest,
                         ::testing::Values(QImage::Format_RGB32, QImage::Format_ARGB32,
                                           QImage::Format_ARGB32_Premultiplied,
                                           QImage::Format_Grayscale8, QImage::Format_Indexed8,
                                           QImage::Format_Mono));

TEST_F(SavePictureFileTest, AFileThatCannotBeCreatedRaisesCannotCreateFile) {
  // One path lies in a subfolder that does not exist; the other is the temporary folder itself.
  for (const QString& name : {PathOf("missing/shot.bmp"), directory_.path()}) {
    try {
      SavePictureFile(SmallPicture(), name);
      ADD_FAILURE() << "no error for " << name.toStdString();
    } catch (const rtl::EFCreateError& error) {
      EXPECT_EQ(error.Message(), "Cannot create file " + name.toStdString());
    }
  }
}

}  // namespace
}  // namespace vemrak
