/*
 * Switches the application between the desktop's own look and a program-made light or dark one.
 * The desktop's style name and palette are captured once, by the first call of Desktop, which
 * ApplyAppearance makes before changing anything. When the wanted brightness matches the
 * desktop's, that captured look is restored; otherwise Fusion wrapped in TLookStyle gets the dark
 * palette or Fusion's standard light one. Theme icons stay on only with the desktop look.
 */
#include "appearance.h"

#include "uikit/mainimages.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <memory>

namespace {

struct TDesktopLook
{
    QString Style;
    QPalette Palette;
};

// Static, so a later call returns the first call's values even after the style or palette has
// changed.
const TDesktopLook& Desktop()
{
    static const TDesktopLook look {QApplication::style()->name(), QApplication::palette()};
    return look;
}

bool IsDark(const QPalette& palette)
{
    // Text lighter than its window counts as dark, as with the near-white text on a near-black
    // window below.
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
    // setColor without a group sets every group; these lines then override only the disabled ones,
    // dimming text and the selection.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(64, 70, 76));
    return palette;
}

// Fusion draws the edge of a check box or radio button a shade off the window's colour, which
// vanishes on a dark ground. On a dark palette they get a clear edge and, when checked, the
// highlight's fill (as Breeze draws them); on a light one Fusion's own stay.
class TLookStyle final : public QProxyStyle
{
public:
    explicit TLookStyle(QStyle* base)
        : QProxyStyle(base)
    { }

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        // Only check box and radio indicators on a dark palette are redrawn, judged per widget by
        // the option's palette; everything else goes to the wrapped style.
        if ((element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) && option
            && IsDark(option->palette)) {
            DrawDarkIndicator(*option, *painter, element == PE_IndicatorRadioButton);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    static void DrawDarkIndicator(const QStyleOption& option, QPainter& p, bool radio)
    {
        const QPalette& palette = option.palette;
        // A square centred in the option rect and shifted half a pixel so the 1 px edge falls on
        // pixel centres: a 16×16 rect gives side 15 and a 14×14 box starting at x + 0.5.
        const int side = std::min(option.rect.width(), option.rect.height()) - 1;
        const QRectF box(option.rect.x() + (option.rect.width() - side) / 2 + 0.5,
            option.rect.y() + (option.rect.height() - side) / 2 + 0.5, side - 1, side - 1);
        const bool on = option.state & State_On;
        const bool partly = option.state & State_NoChange;
        const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
        const QColor text = palette.color(QPalette::Active, QPalette::Text);
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        // The edge takes the highlight when hovered, checked or partly checked, and otherwise a
        // mix of 45 % base and 55 % text.
        QColor edge = (option.state & State_MouseOver) || on || partly
            ? highlight
            : QColor::fromRgbF(base.redF() * 0.45 + text.redF() * 0.55, base.greenF() * 0.45 + text.greenF() * 0.55,
                base.blueF() * 0.45 + text.blueF() * 0.55);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (!(option.state & State_Enabled))
            p.setOpacity(0.45);
        p.setPen(QPen(edge, 1));
        p.setBrush(on || partly ? highlight : base);
        const QColor mark = palette.color(QPalette::Active, QPalette::HighlightedText);
        if (radio) {
            p.drawEllipse(box);
            if (on) {
                p.setPen(Qt::NoPen);
                p.setBrush(mark);
                // The dot spans 40 % of the box width; a partly checked radio gets the highlight
                // fill and no dot.
                const double dot = box.width() * 0.4;
                p.drawEllipse(QRectF(box.center().x() - dot / 2, box.center().y() - dot / 2, dot, dot));
            }
            // Restores before the early return so the caller's painter state is kept.
            p.restore();
            return;
        }
        p.drawRoundedRect(box, 2, 2);
        // The mark's width grows with the box as side / 7, but never below 1.5 px.
        p.setPen(QPen(mark, std::max(1.5, side / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (on) {
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
            p.drawPath(tick);
        } else if (partly) {
            const double y = box.center().y();
            p.drawLine(QPointF(box.left() + box.width() * 0.25, y), QPointF(box.right() - box.width() * 0.25, y));
        }
        p.restore();
    }
};

// Fusion with the program's own touches.
QStyle* CreateLookStyle()
{
    return new TLookStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

bool IsLookStyle(const QStyle* style)
{
    // Lets ApplyAppearance keep the look style already set instead of making a new one on each
    // call.
    return dynamic_cast<const TLookStyle*>(style) != nullptr;
}

QPalette LightPalette()
{
    // A temporary Fusion style, freed on return, used only for its standard palette; a default
    // palette if Fusion can't be created.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette();
}

} // namespace

void ApplyAppearance(TAppearance appearance)
{
    const TDesktopLook& desktop = Desktop();
    const bool desktopDark = IsDark(desktop.Palette);
    // On a dark desktop, System and Dark both restore the desktop look, while Light switches to
    // Fusion with the light palette.
    const bool dark = appearance == TAppearance::Dark || (appearance == TAppearance::System && desktopDark);
    if (dark == desktopDark) {
        // The style is set only when its name differs, so repeated calls leave it alone.
        if (QApplication::style()->name() != desktop.Style)
            QApplication::setStyle(desktop.Style);
        QApplication::setPalette(desktop.Palette);
    } else {
        if (!IsLookStyle(QApplication::style()))
            QApplication::setStyle(CreateLookStyle());
        QApplication::setPalette(dark ? DarkPalette() : LightPalette());
    }
    // The desktop's icon theme is drawn for its own brightness.
    SetThemeIconsEnabled(dark == desktopDark);
}

bool IsDarkAppearance()
{
    // Reads the current application palette, so it reports what the last ApplyAppearance set, or
    // the desktop's palette before any call.
    return IsDark(QApplication::palette());
}
