#pragma once

#include "bitmap.h"

#include <QString>

#include <functional>
#include <optional>

// Decoding picture files needs an image library, which the model does not link. The program
// that uses the model installs the maker; without one no thumbnails are made from files.
using TThumbnailMaker = std::function<std::optional<TThumbnail>(const QString& path)>;

void SetThumbnailMaker(TThumbnailMaker maker);
std::optional<TThumbnail> MakeThumbnailFromFile(const QString& path);
