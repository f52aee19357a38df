#include "appearance.h"

#include "uikit/mainimages.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace {

struct TDesktopLook
{
    QString Style;
    QPalette Palette;
};

const TDesktopLook& Desktop()
{
    static const TDesktopLook look {QApplication::style()->name(), QApplication::palette()};
    return look;
}

bool IsDark(const QPalette& palette)
{
    return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness();
}

// Fusion's frames and bevels are drawn from Light, Mid and Dark, so every role is set.
QPalette DarkPalette()
{
    const QColor window(42, 46, 50);
    const QColor base(27, 30, 32);
    const QColor button(49, 54, 59);
    const QColor text(239, 240, 241);
    const QColor dimmed(110, 113, 117);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(35, 38, 41));
    palette.setColor(QPalette::ToolTipBase, button);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(160, 162, 165));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(252, 252, 252));
    palette.setColor(QPalette::Light, QColor(64, 70, 76));
    palette.setColor(QPalette::Midlight, QColor(53, 58, 63));
    palette.setColor(QPalette::Mid, QColor(37, 41, 44));
    palette.setColor(QPalette::Dark, QColor(20, 22, 24));
    palette.setColor(QPalette::Shadow, QColor(11, 12, 13));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    palette.setColor(QPalette::Link, QColor(29, 153, 243));
    palette.setColor(QPalette::LinkVisited, QColor(155, 89, 182));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(64, 70, 76));
    return palette;
}

QPalette LightPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette();
}

} // namespace

void ApplyAppearance(TAppearance appearance)
{
    const TDesktopLook& desktop = Desktop();
    const bool desktopDark = IsDark(desktop.Palette);
    const bool dark = appearance == TAppearance::Dark || (appearance == TAppearance::System && desktopDark);
    if (dark == desktopDark) {
        if (QApplication::style()->name() != desktop.Style)
            QApplication::setStyle(desktop.Style);
        QApplication::setPalette(desktop.Palette);
    } else {
        if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(dark ? DarkPalette() : LightPalette());
    }
    // The desktop's icon theme is drawn for its own brightness.
    SetThemeIconsEnabled(dark == desktopDark);
}

bool IsDarkAppearance()
{
    return IsDark(QApplication::palette());
}

bool DesktopIsDark()
{
    return IsDark(Desktop().Palette);
}
