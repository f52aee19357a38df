#include "dmglobal.h"

#include "appfolders.h"

#include "model/bitmap.h"
#include "model/rootitem.h"
#include "model/thumbnailmaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

enum class TPicture {
    Plain,
    Folder,
    FolderOpen,
    Collection,
    NoneFolder,
    NoneFolderOpen,
    Book,
    BookOpen,
    Series,
    SeriesOpen,
    SeriesComplete,
    SeriesCompleteOpen,
    Section,
    SectionOpen,
    Check,
    Cross
};

// Icons are drawn on a 32-unit grid and scaled, so that both sizes share one drawing.
void Draw(QPainter& p, TPicture picture)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline(60, 60, 60);
    p.setPen(QPen(outline, 1.5));
    auto folder = [&](const QColor& color, bool open) { DrawFolderPicture(p, color, open); };
    auto book = [&](const QColor& color, double x, double y, double w, double h) {
        p.setBrush(color);
        p.drawRoundedRect(QRectF(x, y, w, h), 1.5, 1.5);
        p.setPen(QPen(color.lighter(160), 1.5));
        p.drawLine(QPointF(x + 3, y + 2), QPointF(x + 3, y + h - 2));
        p.setPen(QPen(outline, 1.5));
    };
    auto openBook = [&](const QColor& color) {
        p.setBrush(Qt::white);
        QPolygonF left, right;
        left << QPointF(16, 10) << QPointF(3, 7) << QPointF(3, 25) << QPointF(16, 28);
        right << QPointF(16, 10) << QPointF(29, 7) << QPointF(29, 25) << QPointF(16, 28);
        p.drawPolygon(left);
        p.drawPolygon(right);
        p.setPen(QPen(color, 1.2));
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(6, 12 + i * 4), QPointF(13, 13.5 + i * 4));
            p.drawLine(QPointF(19, 13.5 + i * 4), QPointF(26, 12 + i * 4));
        }
        p.setPen(QPen(outline, 1.5));
    };
    auto check = [&](const QColor& color) {
        p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPolygonF mark;
        mark << QPointF(17, 24) << QPointF(22, 29) << QPointF(31, 17);
        p.drawPolyline(mark);
        p.setPen(QPen(outline, 1.5));
    };
    switch (picture) {
    case TPicture::Plain:
        p.setBrush(QColor(200, 200, 210));
        p.drawEllipse(QRectF(6, 6, 20, 20));
        break;
    case TPicture::Folder:
    case TPicture::FolderOpen:
        folder(QColor(240, 200, 80), picture == TPicture::FolderOpen);
        break;
    case TPicture::NoneFolder:
    case TPicture::NoneFolderOpen:
        folder(QColor(200, 200, 200), picture == TPicture::NoneFolderOpen);
        break;
    case TPicture::Collection:
        book(QColor(180, 60, 50), 3, 6, 7, 22);
        book(QColor(50, 100, 170), 11, 4, 7, 24);
        book(QColor(60, 140, 80), 19, 8, 6, 20);
        p.save();
        p.translate(27, 8);
        p.rotate(12);
        book(QColor(200, 150, 40), 0, 0, 5, 20);
        p.restore();
        p.drawLine(QPointF(1, 29), QPointF(31, 29));
        break;
    case TPicture::Book:
        book(QColor(50, 100, 170), 7, 3, 18, 26);
        break;
    case TPicture::BookOpen:
        openBook(QColor(50, 100, 170));
        break;
    case TPicture::Series:
    case TPicture::SeriesOpen:
    case TPicture::SeriesComplete:
    case TPicture::SeriesCompleteOpen: {
        const bool open = picture == TPicture::SeriesOpen || picture == TPicture::SeriesCompleteOpen;
        const QColor color = open ? QColor(120, 80, 160).lighter(120) : QColor(120, 80, 160);
        book(color, 3, 5, 8, 23);
        book(color.lighter(115), 12, 5, 8, 23);
        book(color.lighter(130), 21, 5, 8, 23);
        if (picture == TPicture::SeriesComplete || picture == TPicture::SeriesCompleteOpen)
            check(QColor(30, 150, 50));
        break;
    }
    case TPicture::Section:
    case TPicture::SectionOpen:
        p.setBrush(picture == TPicture::SectionOpen ? QColor(255, 250, 220) : Qt::white);
        p.drawRect(QRectF(7, 3, 18, 26));
        p.setPen(QPen(QColor(120, 120, 140), 1.2));
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(10, 9 + i * 4), QPointF(22, 9 + i * 4));
        break;
    case TPicture::Check:
        p.setBrush(QColor(230, 245, 230));
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
        p.translate(-9, -9);
        check(QColor(30, 150, 50));
        break;
    case TPicture::Cross:
        p.setBrush(QColor(245, 235, 235));
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
        p.setPen(QPen(QColor(180, 50, 50), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(22, 22));
        p.drawLine(QPointF(22, 10), QPointF(10, 22));
        break;
    }
}

QImage Render(TPicture picture, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(size / 32.0, size / 32.0);
    Draw(p, picture);
    p.end();
    return image;
}

QIcon MakeIcon(TPicture picture, int size)
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(Render(picture, size)));
    // A second size keeps the icon crisp on scaled screens.
    icon.addPixmap(QPixmap::fromImage(Render(picture, size * 2)));
    return icon;
}

// The pictures in image-index order, two (normal, selected) per kind.
const TPicture kSmallOrder[] = {TPicture::Plain, TPicture::Plain, TPicture::Folder, TPicture::FolderOpen,
    TPicture::Collection, TPicture::NoneFolder, TPicture::NoneFolderOpen, TPicture::Book, TPicture::BookOpen,
    TPicture::Series, TPicture::SeriesOpen, TPicture::SeriesComplete, TPicture::SeriesCompleteOpen, TPicture::Section,
    TPicture::SectionOpen};

// Large index n stands for small index 2n + 2 (and 2n + 3).
const TPicture kLargeOrder[] = {TPicture::Folder, TPicture::Collection, TPicture::Book, TPicture::Series,
    TPicture::SeriesComplete, TPicture::Section, TPicture::BookOpen, TPicture::Plain};

} // namespace

QIcon TImageList::Icon(int index) const
{
    return index >= 0 && index < Count() ? m_icons[size_t(index)] : QIcon();
}

TdmGlobalBase::TdmGlobalBase()
{
    for (TPicture picture : kSmallOrder)
        m_small.Add(MakeIcon(picture, 16));
    for (TPicture picture : kLargeOrder)
        m_large.Add(MakeIcon(picture, 32));
    m_state.Add(QIcon());
    m_state.Add(MakeIcon(TPicture::Check, 16));
    m_state.Add(MakeIcon(TPicture::Cross, 16));
    InstallModelPictures();
}

TdmGlobalBase::~TdmGlobalBase() = default;

QString TdmGlobalBase::CreateFolders()
{
    const TFolderSetupResult result = CreateAppFolders();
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
    if (size < 1 || !QFileInfo(file).isFile())
        return false;
    QImageReader reader(file);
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
    const double r = loaded.width() < 1 ? 1.0 : double(loaded.height()) / double(loaded.width());
    if (square) {
        thumbnail = QImage(size, size, QImage::Format_ARGB32);
        thumbnail.fill(Qt::white);
        QRect target;
        if (loaded.width() < loaded.height()) {
            const int w = int(std::lround(size / r));
            target = QRect((size - w) / 2, 0, w, size);
        } else {
            const int h = int(std::lround(size * r));
            target = QRect(0, (size - h) / 2, size, h);
        }
        QPainter p(&thumbnail);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, loaded);
    } else {
        thumbnail = loaded.scaled(
            size, std::max(1, int(std::lround(size * r))), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
}

void InstallModelPictures()
{
    std::vector<TThumbnail> icons;
    for (int i = 0; i < TRootItem::kBuiltInImageCount; ++i) {
        QImage image(TThumbnail::Size, TThumbnail::Size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.drawImage(0, 0, Render(kLargeOrder[i], TThumbnail::Size));
        p.end();
        icons.push_back(ImageToThumbnail(image));
    }
    TRootItem::SetBuiltInIcons(icons);
    SetThumbnailMaker([](const QString& path) -> std::optional<TThumbnail> {
        QImage thumbnail;
        if (!MakeThumbnail(path, nullptr, thumbnail, true, TThumbnail::Size))
            return std::nullopt;
        return ImageToThumbnail(thumbnail);
    });
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(Render(TPicture::Collection, size)));
    return icon;
}

void DrawFolderPicture(QPainter& p, const QColor& color, bool open)
{
    QPainterPath tab;
    tab.moveTo(3, 8);
    tab.lineTo(12, 8);
    tab.lineTo(15, 11);
    tab.lineTo(29, 11);
    tab.lineTo(29, 27);
    tab.lineTo(3, 27);
    tab.closeSubpath();
    p.setBrush(color.darker(115));
    p.drawPath(tab);
    p.setBrush(color);
    if (open) {
        QPolygonF front;
        front << QPointF(7, 15) << QPointF(31, 15) << QPointF(27, 27) << QPointF(3, 27);
        p.drawPolygon(front);
    } else {
        p.drawRect(QRectF(3, 14, 26, 13));
    }
}

namespace {

bool SameContent(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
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
    for (int n = 2; !Usable(target, sourceFile); ++n)
        target = folder.filePath(QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix));
    return target;
}
