#include "mainimages.h"

#include "appearance.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace {

bool g_themeIcons = true;

// The bundled pictures are drawn for a 16- and a 22-pixel grid.
const int kDesignSizes[] = {16, 22};

QString BundledPath(int design, const QString& name)
{
    return QStringLiteral(":/icons/%1/%2.svg").arg(design).arg(name);
}

// The grid drawn for the size (in device-independent pixels): one the size is a whole multiple of
// (the 16 grid twice for 32), else the largest that fits, else the smallest, so that lines stay on
// whole pixels at 1x and 2x.
// The grids a name is drawn for; the bundled set never changes while the program runs, so each
// name is looked up once, not at every paint.
const QList<int>& DesignsOf(const QString& name)
{
    static QHash<QString, QList<int>> known;
    auto it = known.constFind(name);
    if (it == known.cend()) {
        QList<int> designs;
        for (int design : kDesignSizes) {
            if (QFile::exists(BundledPath(design, name)))
                designs << design;
        }
        it = known.insert(name, designs);
    }
    return *it;
}

int DesignFor(const QString& name, double logical)
{
    int chosen = 0;
    int multiple = 0;
    for (int design : DesignsOf(name)) {
        if (chosen == 0 || design <= logical)
            chosen = design;
        const double times = logical / design;
        if (times >= 1 && times == std::floor(times))
            multiple = design;
    }
    return multiple != 0 ? multiple : chosen;
}

QPixmap RenderBundled(const QString& name, const QSize& size, double scale, QIcon::Mode mode)
{
    if (size.isEmpty())
        return {};
    const int design = DesignFor(name, size.width() / std::max(scale, 1.0));
    if (design == 0)
        return {};
    // Breeze draws with the colour of text on a light window; on a dark palette the same strokes
    // are drawn in its dark sibling's text colour.
    const bool dark = IsDarkAppearance();
    const QString key = QStringLiteral("vbicon:%1:%2:%3x%4:%5:%6:%7")
                            .arg(name)
                            .arg(design)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dark)
                            .arg(int(mode))
                            .arg(QGuiApplication::palette().color(QPalette::HighlightedText).rgba());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QFile file(BundledPath(design, name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // On a selected row the strokes take the selection's text colour, as text there does.
    if (mode == QIcon::Selected)
        svg.replace("#232629", QGuiApplication::palette().color(QPalette::HighlightedText).name().toLatin1());
    else if (dark)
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

// A picture by name that decides at every drawing where it comes from: the desktop's icon theme
// while it is in use and has the name, else the bundled drawing. So actions, their copies in other
// menus and the rows of tree and list follow a change of appearance without being given new icons.
class TNamedIconEngine final : public QIconEngine
{
public:
    TNamedIconEngine(QString name, bool themed)
        : m_name(std::move(name))
        , m_themed(themed)
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        if (const QIcon theme = Theme(); !theme.isNull()) {
            theme.paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        const double scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pixmap = RenderBundled(m_name, rect.size() * scale, scale, mode);
        pixmap.setDevicePixelRatio(scale);
        painter->drawPixmap(rect, pixmap);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (const QIcon theme = Theme(); !theme.isNull())
            return theme.pixmap(size, mode, state);
        return RenderBundled(m_name, size, 1.0, mode);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (const QIcon theme = Theme(); !theme.isNull())
            return theme.pixmap(size / scale, scale, mode, state);
        return RenderBundled(m_name, size, scale, mode);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16), QSize(22, 22)}; }
    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("TNamedIconEngine"); }
    QIconEngine* clone() const override { return new TNamedIconEngine(m_name, m_themed); }

private:
    QIcon Theme() const
    {
        if (!m_themed || !g_themeIcons || !QIcon::hasThemeIcon(m_name))
            return {};
        return QIcon::fromTheme(m_name);
    }

    QString m_name;
    bool m_themed;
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
    return QIcon(new TNamedIconEngine(iconName, false));
}

QIcon ThemeIcon(const QString& iconName)
{
    if (iconName.isEmpty())
        return {};
    if (!HasBundledIcon(iconName))
        return g_themeIcons ? QIcon::fromTheme(iconName) : QIcon();
    // The program's own pictures are never taken from the desktop's theme: the program's installed
    // icon is found there under the book's name.
    return QIcon(new TNamedIconEngine(iconName, !iconName.startsWith(QLatin1String("vellumbrix-"))));
}

void SetThemeIconsEnabled(bool enabled)
{
    g_themeIcons = enabled;
}
