#pragma once

// The HTML export's thumbnails through Qt's image readers (the output core has none).

#include <QByteArray>
#include <QString>

#include <optional>

// The picture file scaled to width pixels, its height by the picture's ratio (1 for a picture
// narrower than a pixel), as a JPEG of quality 50; nothing for a file that is no readable picture.
std::optional<QByteArray> MakeJpegThumbnail(const QString& path, int width);
// Makes the HTML export use MakeJpegThumbnail. Safe to call more than once.
void InstallJpegThumbnailMaker();
