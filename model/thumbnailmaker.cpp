/*
 * Keeps one process-wide thumbnail maker that SetThumbnailMaker replaces, and uses it to make
 * thumbnails from files.
 */
#include "thumbnailmaker.h"

namespace {
TThumbnailMaker& Maker()
{
    static TThumbnailMaker maker;
    return maker;
}
} // namespace

void SetThumbnailMaker(TThumbnailMaker maker)
{
    Maker() = std::move(maker);
}

std::optional<TThumbnail> MakeThumbnailFromFile(const QString& path)
{
    // An empty std::function tests false, so no thumbnail is made until a maker is set.
    return Maker() ? Maker()(path) : std::nullopt;
}
