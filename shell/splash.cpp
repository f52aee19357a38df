/*
 * Draws the splash window entirely in code, on a translucent, frameless, stay-on-top window of
 * fixed size centred on the screen. paintEvent turns on antialiasing and hands the painter to the
 * virtual PaintLogo. The base class draws a rounded card with a border. TfmSplash calls the base
 * first, then adds a shelf of five books, the product name, a subtitle and the version text.
 */
#include "splash.h"

#include "uikit/formplacement.h"

#include "util/helpers.h"

#include <QPainter>
#include <QPainterPath>

TfmSplashBase::TfmSplashBase(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmSplash"));
    // Translucency keeps the corners outside the rounded card see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(328, 330);
    TFormPlacement::CenterOnScreen(this);
}

void TfmSplashBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintLogo(painter);
}

void TfmSplashBase::PaintLogo(QPainter& painter)
{
    painter.setBrush(QColor(250, 246, 236));
    painter.setPen(QPen(QColor(90, 70, 50), 2));
    // Inset by 2 so the 2-pixel pen stays inside the widget.
    painter.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 24, 24);
}

void TfmSplash::PaintLogo(QPainter& painter)
{
    TfmSplashBase::PaintLogo(painter);
    // A shelf of books above the product name.
    const QColor colors[]
        = {QColor(170, 60, 50), QColor(50, 100, 170), QColor(60, 140, 80), QColor(200, 150, 40), QColor(120, 80, 160)};
    int x = 74;
    for (int i = 0; i < 5; ++i) {
        // Every second book is 16 pixels shorter, giving heights 120, 104, 120, 104, 120, all
        // standing on y = 180.
        const int h = 120 - (i % 2) * 16;
        painter.setBrush(colors[i]);
        painter.setPen(QPen(QColor(60, 50, 40), 2));
        painter.drawRoundedRect(QRectF(x, 180 - h, 30, h), 3, 3);
        painter.setPen(QPen(colors[i].lighter(160), 2));
        // A lighter spine stripe 6 pixels in from each book's left edge.
        painter.drawLine(QPointF(x + 6, 186 - h), QPointF(x + 6, 174));
        // Books are 30 pixels wide with 6-pixel gaps, so their left edges fall at 74, 110, 146,
        // 182 and 218, and the last book ends at 248.
        x += 36;
    }
    painter.setPen(QPen(QColor(90, 70, 50), 4));
    // The shelf board lies just below the books' bottom edge and reaches past the row on both
    // sides.
    painter.drawLine(QPointF(56, 182), QPointF(272, 182));
    painter.setPen(QColor(60, 45, 30));
    QFont font = painter.font();
    font.setPointSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 200, width(), 40), Qt::AlignCenter, QStringLiteral("Vellumbrix"));
    font.setPointSize(14);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(0, 238, width(), 30), Qt::AlignCenter, QStringLiteral("Book Curatrix"));
    font.setPointSize(9);
    painter.setFont(font);
    painter.drawText(QRect(0, 280, width(), 20), Qt::AlignCenter, QStringLiteral("Version ") + GetVersionText());
}
