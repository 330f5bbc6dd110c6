#include "core/screen/bitmap_file.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/output_file.h"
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
  // The file is written as every output is, so that a link planted at its name leads nowhere.
  const QByteArray bytes = EncodeBitmap(picture);
  if (bytes.isEmpty()) throw rtl::EWriteError("Cannot write file " + name.toStdString());
  const platform::OutputFile file(QFile::encodeName(name).toStdString());
  // The standard error box says what it always said; why is the output's own business.
  if (!file.Problem().empty()) throw rtl::EFCreateError("Cannot create file " + name.toStdString());
  file.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                       static_cast<std::size_t>(bytes.size())));
}

}  // namespace vemrak
