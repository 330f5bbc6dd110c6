#include "core/screen/bitmap_file.h"

#include <QBuffer>
#include <QSaveFile>
#include <algorithm>

#include "platform/rtl/errors.h"

namespace vemrak {
namespace {

const QString kBitmapExtension = QStringLiteral(".bmp");

}  // namespace

QString FileExtension(const QString& name) {
  const qsizetype separator =
      std::max({name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')),
                name.lastIndexOf(QLatin1Char(':'))});
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot < separator) return {};
  return name.mid(dot);
}

QString BitmapFileName(const QString& chosen) {
  if (FileExtension(chosen).toLower() == kBitmapExtension) return chosen;
  return chosen + kBitmapExtension;
}

QByteArray EncodeBitmap(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
  return bytes;
}

void SavePictureFile(const QImage& picture, const QString& name) {
  // Qt's BMP writer stores any picture without alpha and of more than 8 bits as 24-bit BMP; other
  // formats would come out as 32, 8 or 1 bits per pixel.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) {
    throw rtl::EFCreateError("Cannot create file " + name.toStdString());
  }
  if (!rgb.save(&file, "BMP")) file.cancelWriting();
  if (!file.commit()) throw rtl::EWriteError("Cannot write file " + name.toStdString());
}

}  // namespace vemrak
