// Screen pictures on disk: the ".bmp" naming rule and the uncompressed 24-bit BMP file.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vemrak {

// The extension of `name`: from its last "." that follows every "\", "/" and ":", dot included;
// empty when there is no such dot.
QString FileExtension(const QString& name);

// `chosen` itself when its extension is ".bmp" in any case, otherwise `chosen` + ".bmp".
QString BitmapFileName(const QString& chosen);

// The bytes of the BMP file that SavePictureFile writes for `picture`.
QByteArray EncodeBitmap(const QImage& picture);

// Writes `picture` as an uncompressed 24-bit bottom-up BMP, replacing an existing file. The file
// appears only once complete, so a failure leaves any earlier file of that name as it was.
// Throws rtl::EFCreateError ("Cannot create file <name>") when the file cannot be created, and
// rtl::EWriteError ("Cannot write file <name>") when writing it fails.
void SavePictureFile(const QImage& picture, const QString& name);

}  // namespace vemrak
