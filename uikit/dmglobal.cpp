/*
 * Builds the image lists shared by the windows from a fixed table of bundled and desktop-theme
 * pictures, and converts between Qt images and the model's fixed-size thumbnails. The
 * TdmGlobalBase constructor fills the small, large and state lists and then calls
 * InstallModelPictures, which hands the model its built-in thumbnails and a file thumbnail maker,
 * both built through ImageToThumbnail. MakeThumbnail reads a file and passes it to
 * MakeThumbnailOf, which either centres it on a white square or scales it to a set width.
 * FreeImageFileName picks a name in the image folder that is free or already holds the same bytes.
 */
#include "dmglobal.h"

#include "appfolders.h"
#include "mainimages.h"

#include "model/bitmap.h"
#include "model/rootitem.h"
#include "model/thumbnailmaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <iterator>

namespace {

// The pictures of tree and list rows, by icon name (uikit/icons): a folder is the desktop theme's,
// the others are the program's own, drawn in the same style.
struct TPicture
{
    // Icon name passed to ThemeIcon or BundledIcon.
    const char* Name;
    // True takes the picture from the desktop theme, false from the program's bundled icons.
    bool Themed;
};

const TPicture kItem {"vellumbrix-item", false};
const TPicture kFolder {"folder", true};
const TPicture kFolderOpen {"folder-open", true};
const TPicture kCollection {"vellumbrix-collection", false};
const TPicture kNoneFolder {"vellumbrix-folder-none", false};
const TPicture kNoneFolderOpen {"vellumbrix-folder-none-open", false};
const TPicture kBook {"vellumbrix-book", false};
const TPicture kBookOpen {"vellumbrix-book-open", false};
const TPicture kSeries {"vellumbrix-series", false};
const TPicture kSeriesComplete {"vellumbrix-series-complete", false};
const TPicture kStory {"vellumbrix-story", false};
const TPicture kOwned {"vellumbrix-owned", false};
const TPicture kNotOwned {"vellumbrix-not-owned", false};

QIcon MakeIcon(const TPicture& picture)
{
    const QString name = QString::fromLatin1(picture.Name);
    return picture.Themed ? ThemeIcon(name) : BundledIcon(name);
}

// The pictures in image-index order, two (normal, selected) per kind.
const TPicture kSmallOrder[] = {kItem, kItem, kFolder, kFolderOpen, kCollection, kNoneFolder, kNoneFolderOpen, kBook,
    kBookOpen, kSeries, kSeries, kSeriesComplete, kSeriesComplete, kStory, kStory};

// Large index n stands for small index 2n + 2 (and 2n + 3).
const TPicture kLargeOrder[] = {kFolder, kCollection, kBook, kSeries, kSeriesComplete, kStory, kBookOpen, kItem};

// The large list needs one entry per built-in image the model knows, so adding a kind here without
// changing TRootItem stops the build.
static_assert(std::size(kLargeOrder) == TRootItem::kBuiltInImageCount);

} // namespace

QIcon TImageList::Icon(int index) const
{
    // An index of -1 or Count() answers a null QIcon instead of reading past the vector.
    return index >= 0 && index < Count() ? m_icons[size_t(index)] : QIcon();
}

TdmGlobalBase::TdmGlobalBase()
{
    for (const TPicture& picture : kSmallOrder)
        m_small.Add(MakeIcon(picture));
    for (const TPicture& picture : kLargeOrder)
        m_large.Add(MakeIcon(picture));
    // Index 0 stays empty so that indexes 1 and 2 are the in-collection and not-in-collection
    // pictures.
    m_state.Add(QIcon());
    m_state.Add(MakeIcon(kOwned));
    m_state.Add(MakeIcon(kNotOwned));
    InstallModelPictures();
}

TdmGlobalBase::~TdmGlobalBase() = default;

QString TdmGlobalBase::CreateFolders()
{
    const TFolderSetupResult result = CreateAppFolders();
    // An empty string means success; otherwise it is the problem text from the folder setup.
    return result.Ok ? QString() : result.Problem;
}

TdmGlobal::TdmGlobal() = default;

QImage ThumbnailToImage(const TThumbnail& thumbnail)
{
    QImage image(TThumbnail::Size, TThumbnail::Size, QImage::Format_ARGB32);
    for (int y = 0; y < TThumbnail::Size; ++y)
        for (int x = 0; x < TThumbnail::Size; ++x)
            image.setPixel(x, y, thumbnail.Pixel(x, y));
    return image;
}

TThumbnail ImageToThumbnail(const QImage& source)
{
    // The scale ignores aspect ratio, so a non-square image is stretched to fill the square.
    const QImage image
        = source.convertToFormat(QImage::Format_ARGB32)
              .scaled(TThumbnail::Size, TThumbnail::Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    TThumbnail thumbnail;
    for (int y = 0; y < TThumbnail::Size; ++y)
        for (int x = 0; x < TThumbnail::Size; ++x)
            thumbnail.SetPixel(x, y, image.pixel(x, y));
    return thumbnail;
}

QImage SquareThumbnail(const QImage& loaded, int size)
{
    QImage thumbnail;
    MakeThumbnailOf(loaded, thumbnail, true, size);
    return thumbnail;
}

bool MakeThumbnail(const QString& file, QImage* picture, QImage& thumbnail, bool square, int size)
{
    // A size below 1 or a path that is not a regular file fails before anything is read.
    if (size < 1 || !QFileInfo(file).isFile())
        return false;
    QImageReader reader(file);
    // Applies the orientation stored in the file, so rotated photos come out upright.
    reader.setAutoTransform(true);
    const QImage loaded = reader.read();
    if (loaded.isNull())
        return false;
    if (picture)
        *picture = loaded;
    MakeThumbnailOf(loaded, thumbnail, square, size);
    return true;
}

void MakeThumbnailOf(const QImage& loaded, QImage& thumbnail, bool square, int size)
{
    // r is height over width; a zero-width image takes 1.0 to avoid dividing by zero.
    const double r = loaded.width() < 1 ? 1.0 : double(loaded.height()) / double(loaded.width());
    if (square) {
        thumbnail = QImage(size, size, QImage::Format_ARGB32);
        thumbnail.fill(Qt::white);
        QRect target;
        if (loaded.width() < loaded.height()) {
            // Taller than wide: for a 100x200 picture and size 32, r is 2, w is 16, and the target
            // is (8, 0, 16, 32), white bars left and right.
            const int w = int(std::lround(size / r));
            target = QRect((size - w) / 2, 0, w, size);
        } else {
            // Wider or square: for 200x100 and size 32, r is 0.5, h is 16, and the target is (0,
            // 8, 32, 16).
            const int h = int(std::lround(size * r));
            target = QRect(0, (size - h) / 2, size, h);
        }
        QPainter p(&thumbnail);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, loaded);
    } else {
        // Not square: width is size and height size times r, never below 1.
        thumbnail = loaded.scaled(
            size, std::max(1, int(std::lround(size * r))), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
}

void InstallModelPictures()
{
    std::vector<TThumbnail> icons;
    // The collection's built-in thumbnails are the bundled pictures on white, as a cover would be;
    // the icon view shows the pictures themselves.
    for (const TPicture& picture : kLargeOrder) {
        // Each large picture is painted over white at thumbnail size, as a cover would be, then
        // converted.
        QImage image(TThumbnail::Size, TThumbnail::Size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        BundledIcon(QString::fromLatin1(picture.Name)).paint(&p, image.rect());
        p.end();
        icons.push_back(ImageToThumbnail(image));
    }
    TRootItem::SetBuiltInIcons(icons);
    // The maker answers nullopt for an unreadable file, and a square thumbnail otherwise.
    SetThumbnailMaker([](const QString& path) -> std::optional<TThumbnail> {
        QImage thumbnail;
        if (!MakeThumbnail(path, nullptr, thumbnail, true, TThumbnail::Size))
            return std::nullopt;
        return ImageToThumbnail(thumbnail);
    });
}

QIcon ApplicationIcon()
{
    return QIcon(QStringLiteral(":/app/vellumbrix-book.svg"));
}

namespace {

bool SameContent(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    // Different sizes, or either file failing to open, count as different content.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        // Compares 64 KiB blocks; any differing block stops the loop.
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// The place is usable when it is free, or already holds this very picture.
bool Usable(const QString& target, const QString& source)
{
    const QFileInfo info(target);
    if (!info.exists())
        return true;
    if (!info.isFile())
        return false;
    // A target that resolves to the source file itself is usable without reading either file.
    return info.canonicalFilePath() == QFileInfo(source).canonicalFilePath() || SameContent(source, target);
}

} // namespace

QString FreeImageFileName(const QString& imageFolder, const QString& sourceFile)
{
    const QFileInfo source(sourceFile);
    const QDir folder(imageFolder);
    QString target = folder.filePath(source.fileName());
    const QString base = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : u'.' + source.suffix();
    // If cover.jpg holds another picture, cover_2.jpg is tried, then cover_3.jpg and so on;
    // completeBaseName keeps inner dots, so a.b.jpg becomes a.b_2.jpg, and a name with no suffix
    // becomes name_2.
    for (int n = 2; !Usable(target, sourceFile); ++n)
        target = folder.filePath(QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix));
    return target;
}
