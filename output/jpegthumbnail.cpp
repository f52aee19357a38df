/*
 * Turns a picture file into a small JPEG through Qt's image readers, and registers that function
 * with the HTML export. The reader is asked for the final size before it reads, and the image is
 * rescaled only if the format ignored that request. The result is drawn over white and encoded at
 * quality 50 into memory.
 */
#include "output/jpegthumbnail.h"

#include "output/htmlexport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cmath>

std::optional<QByteArray> MakeJpegThumbnail(const QString& path, int width)
{
    if (width < 1 || !QFileInfo(path).isFile())
        return std::nullopt;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    // Example: a 4000×3000 picture asked for width 200 gives ratio 0.75 and height 150. A picture
    // of width 0 takes ratio 1 and comes out square.
    const double ratio = size.width() < 1 ? 1.0 : double(size.height()) / size.width();
    const int height = qMax(1, int(std::lround(width * ratio)));
    // Scaled while reading: a huge picture is never held at full size when its format allows.
    reader.setScaledSize(QSize(width, height));
    QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    if (picture.size() != QSize(width, height))
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: transparent parts become white, not black.
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", 50))
        return std::nullopt;
    return bytes;
}

void InstallJpegThumbnailMaker()
{
    SetJpegThumbnailMaker(&MakeJpegThumbnail);
}
