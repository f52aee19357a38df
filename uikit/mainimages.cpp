#include "mainimages.h"

#include "dmglobal.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

using TDrawing = std::function<void(QPainter&)>;

const QColor kOutline(60, 60, 60);
const QColor kPaper(252, 252, 248);
const QColor kBlue(50, 100, 170);
const QColor kGreen(40, 140, 70);
const QColor kRed(185, 55, 50);
const QColor kGold(240, 200, 80);

void Pen(QPainter& p, const QColor& color, double width = 1.6)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void Page(QPainter& p, double x, double y, double w, double h)
{
    Pen(p, kOutline);
    p.setBrush(kPaper);
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + w - 6, y);
    path.lineTo(x + w, y + 6);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(x + w - 6, y), QPointF(x + w - 6, y + 6));
    p.drawLine(QPointF(x + w - 6, y + 6), QPointF(x + w, y + 6));
}

void Lines(QPainter& p, double x, double y, double w, int count, double step, const QColor& color)
{
    Pen(p, color, 1.4);
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(x, y + i * step), QPointF(x + w, y + i * step));
}

void Folder(QPainter& p, bool open)
{
    Pen(p, kOutline);
    DrawFolderPicture(p, kGold, open);
}

// The curved arrow of undo (pointing left) and redo (mirrored).
void Arrow(QPainter& p, bool mirrored)
{
    if (mirrored) {
        p.translate(32, 0);
        p.scale(-1, 1);
    }
    Pen(p, kBlue, 3.2);
    p.setBrush(Qt::NoBrush);
    QPainterPath curve;
    curve.moveTo(8, 13);
    curve.cubicTo(16, 6, 28, 9, 27, 19);
    curve.cubicTo(26, 24, 21, 26, 16, 26);
    p.drawPath(curve);
    Pen(p, kBlue, 1.6);
    p.setBrush(kBlue);
    QPainterPath head;
    head.moveTo(3, 14);
    head.lineTo(12, 6);
    head.lineTo(13, 18);
    head.closeSubpath();
    p.drawPath(head);
}

void Book(QPainter& p, const QColor& color, double x, double y, double w, double h)
{
    Pen(p, kOutline);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(x, y, w, h), 1.5, 1.5);
    Pen(p, color.lighter(160));
    p.drawLine(QPointF(x + 3, y + 2), QPointF(x + 3, y + h - 2));
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color)
{
    Pen(p, color, 3.2);
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    const QPointF u = d / length;
    const QPointF n(-u.y(), u.x());
    p.setBrush(color);
    Pen(p, color, 1.2);
    QPolygonF head;
    head << to + u * 3 << to - u * 6 + n * 6 << to - u * 6 - n * 6;
    p.drawPolygon(head);
}

void Magnifier(QPainter& p, double x, double y, double r)
{
    Pen(p, kOutline, 3.4);
    p.drawLine(QPointF(x + r * 0.7, y + r * 0.7), QPointF(x + r * 1.9, y + r * 1.9));
    Pen(p, kOutline, 2.2);
    p.setBrush(QColor(205, 228, 250));
    p.drawEllipse(QPointF(x, y), r, r);
}

void Funnel(QPainter& p, const QColor& color)
{
    Pen(p, kOutline);
    p.setBrush(color);
    QPolygonF funnel;
    funnel << QPointF(4, 5) << QPointF(28, 5) << QPointF(19, 16) << QPointF(19, 27) << QPointF(13, 24)
           << QPointF(13, 16);
    p.drawPolygon(funnel);
}

void Check(QPainter& p, double x, double y, const QColor& color)
{
    Pen(p, color, 3.4);
    p.setBrush(Qt::NoBrush);
    QPolygonF mark;
    mark << QPointF(x, y) << QPointF(x + 4, y + 4) << QPointF(x + 11, y - 6);
    p.drawPolyline(mark);
}

const QHash<QString, TDrawing>& Drawings()
{
    static const QHash<QString, TDrawing> drawings = {
        {QStringLiteral("acNew"),
            [](QPainter& p) {
                Page(p, 6, 3, 20, 26);
                Pen(p, kGreen, 3);
                p.drawLine(QPointF(16, 11), QPointF(16, 23));
                p.drawLine(QPointF(10, 17), QPointF(22, 17));
            }},
        {QStringLiteral("acOpen"), [](QPainter& p) { Folder(p, true); }},
        {QStringLiteral("acSave"),
            [](QPainter& p) {
                Pen(p, kOutline);
                p.setBrush(kBlue);
                p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
                p.setBrush(kPaper);
                p.drawRect(QRectF(9, 4, 14, 9));
                p.setBrush(QColor(210, 215, 225));
                p.drawRect(QRectF(8, 18, 16, 10));
                p.setBrush(kOutline);
                p.drawRect(QRectF(18, 6, 3, 5));
            }},
        {QStringLiteral("acSaveAs"),
            [](QPainter& p) {
                Pen(p, kOutline);
                p.setBrush(kBlue);
                p.drawRoundedRect(QRectF(3, 6, 20, 20), 2, 2);
                p.setBrush(kPaper);
                p.drawRect(QRectF(7, 6, 12, 7));
                Pen(p, QColor(120, 80, 40), 3);
                p.drawLine(QPointF(18, 28), QPointF(29, 15));
            }},
        {QStringLiteral("acImportOtherCollection"),
            [](QPainter& p) {
                Book(p, QColor(60, 140, 80), 15, 6, 12, 22);
                Arrow(p, QPointF(2, 17), QPointF(12, 17), kBlue);
            }},
        {QStringLiteral("acExit"),
            [](QPainter& p) {
                Pen(p, kOutline);
                p.setBrush(QColor(170, 120, 70));
                p.drawRect(QRectF(5, 3, 14, 26));
                Arrow(p, QPointF(14, 16), QPointF(27, 16), kRed);
            }},
        {QStringLiteral("acUp"),
            [](QPainter& p) {
                Folder(p, false);
                Arrow(p, QPointF(16, 26), QPointF(16, 10), kGreen);
            }},
        {QStringLiteral("acDuplicateItem"),
            [](QPainter& p) {
                Book(p, kBlue.lighter(130), 5, 3, 15, 21);
                Book(p, kBlue, 12, 8, 15, 21);
            }},
        {QStringLiteral("acRemoveItem"),
            [](QPainter& p) {
                Book(p, kBlue, 4, 4, 15, 22);
                Pen(p, kRed, 4);
                p.drawLine(QPointF(17, 15), QPointF(28, 26));
                p.drawLine(QPointF(28, 15), QPointF(17, 26));
            }},
        {QStringLiteral("acUndo"), [](QPainter& p) { Arrow(p, false); }},
        {QStringLiteral("acRedo"), [](QPainter& p) { Arrow(p, true); }},
        {QStringLiteral("acSelectAll"),
            [](QPainter& p) {
                p.setPen(QPen(kOutline, 1.6, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(3, 3, 26, 26));
                p.setBrush(QColor(51, 142, 230, 120));
                Pen(p, QColor(51, 142, 230));
                for (int i = 0; i < 3; ++i)
                    p.drawRect(QRectF(7, 7 + i * 6.5, 18, 4.5));
            }},
        {QStringLiteral("acEditLookupLists"),
            [](QPainter& p) {
                // A sheet of entries, each with its bullet.
                Pen(p, kOutline);
                p.setBrush(Qt::white);
                p.drawRoundedRect(QRectF(5, 3, 22, 26), 1.5, 1.5);
                for (int i = 0; i < 4; ++i) {
                    p.setBrush(kBlue);
                    Pen(p, kBlue, 1.2);
                    p.drawEllipse(QPointF(10, 9 + i * 5.5), 1.6, 1.6);
                    Pen(p, kOutline, 1.6);
                    p.drawLine(QPointF(14, 9 + i * 5.5), QPointF(23, 9 + i * 5.5));
                }
            }},
        {QStringLiteral("acRefresh"),
            [](QPainter& p) {
                Pen(p, kGreen, 3.4);
                p.setBrush(Qt::NoBrush);
                p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
                p.setBrush(kGreen);
                Pen(p, kGreen, 1.2);
                QPolygonF head;
                head << QPointF(18, 2) << QPointF(26, 7) << QPointF(17, 12);
                p.drawPolygon(head);
            }},
        {QStringLiteral("acPrefs"),
            [](QPainter& p) {
                Pen(p, kOutline, 1.4);
                p.setBrush(QColor(150, 155, 165));
                QPainterPath gear;
                for (int i = 0; i < 8; ++i) {
                    p.save();
                    p.translate(16, 16);
                    p.rotate(i * 45);
                    p.drawRect(QRectF(-3, -14, 6, 6));
                    p.restore();
                }
                p.drawEllipse(QPointF(16, 16), 10, 10);
                p.setBrush(Qt::white);
                p.drawEllipse(QPointF(16, 16), 4, 4);
            }},
        {QStringLiteral("acQuickSearchDlg"), [](QPainter& p) { Magnifier(p, 13, 13, 8); }},
        {QStringLiteral("acEditFilter"),
            [](QPainter& p) {
                Funnel(p, QColor(120, 170, 230));
                Pen(p, QColor(120, 80, 40), 3);
                p.drawLine(QPointF(21, 28), QPointF(29, 19));
            }},
        {QStringLiteral("acEnableFilter"),
            [](QPainter& p) {
                Funnel(p, QColor(120, 170, 230));
                Check(p, 18, 23, kGreen);
            }},
        {QStringLiteral("acShowEmptyFolders"),
            [](QPainter& p) {
                Folder(p, false);
                Pen(p, kOutline, 1.2);
                p.setBrush(Qt::NoBrush);
            }},
        {QStringLiteral("acNoFolders"),
            [](QPainter& p) {
                Book(p, QColor(180, 60, 50), 3, 6, 7, 22);
                Book(p, kBlue, 11, 4, 7, 24);
                Book(p, QColor(60, 140, 80), 19, 8, 7, 20);
                Pen(p, kOutline);
                p.drawLine(QPointF(1, 29), QPointF(31, 29));
            }},
        {QStringLiteral("acFolderPresets"), [](QPainter& p) { Folder(p, false); }},
        {QStringLiteral("acItemView"), [](QPainter& p) { Book(p, kBlue, 7, 3, 18, 26); }},
        {QStringLiteral("acSectionView"),
            [](QPainter& p) {
                Page(p, 6, 3, 20, 26);
                Lines(p, 10, 10, 12, 5, 3.8, QColor(120, 120, 140));
            }},
        {QStringLiteral("acListView"),
            [](QPainter& p) {
                Pen(p, kOutline);
                p.setBrush(kPaper);
                p.drawRect(QRectF(3, 4, 26, 24));
                p.setBrush(QColor(210, 220, 235));
                p.drawRect(QRectF(3, 4, 26, 5));
                Lines(p, 7, 13, 18, 4, 4, QColor(100, 110, 130));
            }},
        {QStringLiteral("acIconView"),
            [](QPainter& p) {
                Book(p, QColor(180, 60, 50), 3, 3, 11, 12);
                Book(p, kBlue, 18, 3, 11, 12);
                Book(p, QColor(60, 140, 80), 3, 18, 11, 12);
                Book(p, QColor(200, 150, 40), 18, 18, 11, 12);
            }},
        {QStringLiteral("acAssignIndex"),
            [](QPainter& p) {
                Page(p, 5, 3, 22, 26);
                p.setPen(kBlue);
                QFont font;
                font.setPixelSize(9);
                font.setBold(true);
                p.setFont(font);
                for (int i = 0; i < 3; ++i)
                    p.drawText(QRectF(7, 7 + i * 7, 8, 8), Qt::AlignCenter, QString::number(i + 1));
                Lines(p, 15, 11, 9, 3, 7, QColor(120, 120, 140));
            }},
        {QStringLiteral("acLoanItem"),
            [](QPainter& p) {
                Book(p, kBlue, 3, 4, 15, 22);
                Pen(p, kGreen, 3.4);
                p.drawLine(QPointF(17, 17), QPointF(28, 17));
                p.drawLine(QPointF(23, 11), QPointF(29, 17));
                p.drawLine(QPointF(23, 23), QPointF(29, 17));
            }},
        {QStringLiteral("acReturnItem"),
            [](QPainter& p) {
                Book(p, kBlue, 14, 4, 15, 22);
                Pen(p, kRed, 3.4);
                p.drawLine(QPointF(3, 17), QPointF(15, 17));
                p.drawLine(QPointF(9, 11), QPointF(3, 17));
                p.drawLine(QPointF(9, 23), QPointF(3, 17));
            }},
        {QStringLiteral("acLoanList"),
            [](QPainter& p) {
                Page(p, 5, 3, 22, 26);
                Lines(p, 9, 10, 14, 4, 5, QColor(120, 120, 140));
                Pen(p, kGreen, 2.4);
                p.drawLine(QPointF(20, 24), QPointF(29, 24));
                p.drawLine(QPointF(25, 20), QPointF(29, 24));
            }},
        {QStringLiteral("acStats"),
            [](QPainter& p) {
                Pen(p, kOutline, 1.2);
                const double heights[] = {10, 22, 15, 26};
                for (int i = 0; i < 4; ++i) {
                    p.setBrush(i % 2 ? kRed : QColor(230, 110, 100));
                    p.drawRect(QRectF(4 + i * 6.5, 29 - heights[i], 5.5, heights[i]));
                }
                Pen(p, kOutline, 1.6);
                p.drawLine(QPointF(2, 29.5), QPointF(30, 29.5));
            }},
        {QStringLiteral("acPrintDetailsReport"),
            [](QPainter& p) {
                Page(p, 9, 3, 14, 12);
                Pen(p, kOutline, 1.2);
                p.setBrush(QColor(196, 198, 210));
                p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
                Page(p, 9, 19, 14, 10);
                Lines(p, 11, 22.5, 10, 2, 3, QColor(120, 120, 140));
            }},
        {QStringLiteral("acSortCount"),
            [](QPainter& p) {
                Pen(p, kOutline, 1.2);
                p.setBrush(kRed);
                for (int i = 0; i < 4; ++i)
                    p.drawRect(QRectF(4, 4 + i * 6.5, 24 - i * 6, 5));
            }},
        {QStringLiteral("acSortName"),
            [](QPainter& p) {
                p.setPen(kBlue);
                QFont font;
                font.setPixelSize(13);
                font.setBold(true);
                p.setFont(font);
                p.drawText(QRectF(2, 1, 18, 15), Qt::AlignCenter, QStringLiteral("A"));
                p.drawText(QRectF(2, 16, 18, 15), Qt::AlignCenter, QStringLiteral("Z"));
                Pen(p, kOutline, 2.2);
                p.drawLine(QPointF(25, 4), QPointF(25, 28));
                p.drawLine(QPointF(21, 23), QPointF(25, 28));
                p.drawLine(QPointF(29, 23), QPointF(25, 28));
            }},
        {QStringLiteral("acRepairThumbnails"),
            [](QPainter& p) {
                Pen(p, kOutline);
                p.setBrush(QColor(190, 225, 250));
                p.drawRect(QRectF(3, 5, 22, 18));
                p.setBrush(kGreen);
                QPolygonF hill;
                hill << QPointF(4, 22) << QPointF(12, 13) << QPointF(18, 19) << QPointF(24, 15) << QPointF(24, 22);
                p.drawPolygon(hill);
                Pen(p, QColor(120, 80, 40), 3.4);
                p.drawLine(QPointF(18, 29), QPointF(29, 18));
            }},
        {QStringLiteral("acManual"),
            [](QPainter& p) {
                Book(p, kBlue, 5, 3, 20, 26);
                p.setPen(Qt::white);
                QFont font;
                font.setPixelSize(16);
                font.setBold(true);
                p.setFont(font);
                p.drawText(QRectF(8, 5, 17, 22), Qt::AlignCenter, QStringLiteral("?"));
            }},
        {QStringLiteral("acGettingStarted"),
            [](QPainter& p) {
                Pen(p, kOutline);
                p.setBrush(kGreen);
                p.drawEllipse(QRectF(3, 3, 26, 26));
                p.setBrush(Qt::white);
                Pen(p, Qt::white, 1);
                QPolygonF play;
                play << QPointF(12, 9) << QPointF(23, 16) << QPointF(12, 23);
                p.drawPolygon(play);
            }},
        {QStringLiteral("acSupport"),
            [](QPainter& p) {
                Pen(p, kOutline);
                p.setBrush(QColor(250, 235, 170));
                p.drawRoundedRect(QRectF(3, 5, 26, 17), 5, 5);
                QPolygonF tail;
                tail << QPointF(9, 21) << QPointF(8, 29) << QPointF(16, 21);
                p.drawPolygon(tail);
                Pen(p, QColor(250, 235, 170), 2);
                p.drawLine(QPointF(10, 21), QPointF(15, 21));
                Lines(p, 8, 11, 16, 2, 5, QColor(120, 110, 80));
            }},
    };
    return drawings;
}

void DrawGlobe(QPainter& p)
{
    Pen(p, kOutline);
    p.setBrush(QColor(150, 200, 240));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    Pen(p, QColor(40, 90, 150), 1.3);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(10, 3, 12, 26));
    p.drawLine(QPointF(3, 16), QPointF(29, 16));
    p.drawLine(QPointF(6, 9), QPointF(26, 9));
    p.drawLine(QPointF(6, 23), QPointF(26, 23));
}

QImage Render(const TDrawing& drawing, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 32.0, size / 32.0);
    drawing(p);
    p.end();
    return image;
}

} // namespace

QIcon ActionImage(const QString& actionName)
{
    static QHash<QString, QIcon> made;
    const auto cached = made.constFind(actionName);
    if (cached != made.constEnd())
        return *cached;
    TDrawing drawing = Drawings().value(actionName);
    if (!drawing && actionName.startsWith(QLatin1String("acWeb")))
        drawing = DrawGlobe;
    QIcon icon;
    if (drawing) {
        for (int size : {16, 24, 32, 48, 64})
            icon.addPixmap(QPixmap::fromImage(Render(drawing, size)));
    }
    made.insert(actionName, icon);
    return icon;
}
