#include "mainimages.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

namespace {

bool g_themeIcons = true;

// The bundled pictures are drawn for a 16- and a 22-pixel grid.
const int kDesignSizes[] = {16, 22};

QString BundledPath(int design, const QString& name)
{
    return QStringLiteral(":/icons/%1/%2.svg").arg(design).arg(name);
}

// The grid drawn for the size (in device-independent pixels): the largest that fits, else the
// smallest, so that lines stay on whole pixels at 1x and 2x.
int DesignFor(const QString& name, double logical)
{
    int chosen = 0;
    for (int design : kDesignSizes) {
        if (!QFile::exists(BundledPath(design, name)))
            continue;
        if (chosen == 0 || design <= logical)
            chosen = design;
    }
    return chosen;
}

// Breeze draws with the colour of text on a light window; on a dark palette the same strokes are
// drawn in its dark sibling's text colour.
bool DarkPalette()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness();
}

QPixmap RenderBundled(const QString& name, const QSize& size, double scale, QIcon::Mode mode)
{
    if (size.isEmpty())
        return {};
    const int design = DesignFor(name, size.width() / std::max(scale, 1.0));
    if (design == 0)
        return {};
    const bool dark = DarkPalette();
    const QString key = QStringLiteral("vbicon:%1:%2:%3x%4:%5:%6")
                            .arg(name)
                            .arg(design)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dark)
                            .arg(int(mode));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QFile file(BundledPath(design, name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    if (dark)
        svg.replace("#232629", "#eff0f1");
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    const int side = std::min(size.width(), size.height());
    reader.setScaledSize(QSize(side, side));
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        if (mode == QIcon::Disabled)
            p.setOpacity(0.4);
        p.drawImage((size.width() - side) / 2, (size.height() - side) / 2, picture);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

class TBundledIconEngine final : public QIconEngine
{
public:
    explicit TBundledIconEngine(QString name)
        : m_name(std::move(name))
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const double scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pixmap = RenderBundled(m_name, rect.size() * scale, scale, mode);
        pixmap.setDevicePixelRatio(scale);
        painter->drawPixmap(rect, pixmap);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        return RenderBundled(m_name, size, 1.0, mode);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return RenderBundled(m_name, size, scale, mode);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16), QSize(22, 22)}; }
    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("TBundledIconEngine"); }
    QIconEngine* clone() const override { return new TBundledIconEngine(m_name); }

private:
    QString m_name;
};

} // namespace

bool HasBundledIcon(const QString& iconName)
{
    return !iconName.isEmpty() && DesignFor(iconName, 22) != 0;
}

QIcon BundledIcon(const QString& iconName)
{
    if (!HasBundledIcon(iconName))
        return {};
    return QIcon(new TBundledIconEngine(iconName));
}

QIcon ThemeIcon(const QString& iconName)
{
    if (iconName.isEmpty())
        return {};
    if (!g_themeIcons)
        return BundledIcon(iconName);
    return QIcon::fromTheme(iconName, BundledIcon(iconName));
}

void SetThemeIconsEnabled(bool enabled)
{
    g_themeIcons = enabled;
}
