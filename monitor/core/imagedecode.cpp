/*
 * Turns encoded bytes into a QImage in three steps, signature check, header size check and full
 * decode, and returns a null image as soon as one fails.
 */
#include "imagedecode.h"

#include <QBuffer>
#include <QImageReader>

QImage decodePngOrJpeg(const QByteArray &bytes, int maxSidePx)
{
    static const QByteArray kPngMagic("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray kJpegMagic("\xFF\xD8\xFF", 3);
    QByteArray format;
    if (bytes.startsWith(kPngMagic))
        format = "png";
    else if (bytes.startsWith(kJpegMagic))
        format = "jpeg";
    else
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Both switches hold the reader to the format chosen from the signature; otherwise Qt could
    // try its other image plugins.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maxSidePx || size.height() > maxSidePx)
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}
