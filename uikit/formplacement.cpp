#include "formplacement.h"

#include "util/regini.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtEndian>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("WindowPlacement");

QRect AvailableScreen(const QWidget* form)
{
    QScreen* screen = form->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

bool OnSomeScreen(const QPoint& point)
{
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect g = screen->geometry();
        // The screen's area from its left-top to its right and bottom edges less one.
        if (point.x() >= g.left() && point.y() >= g.top() && point.x() <= g.left() + g.width() - 1
            && point.y() <= g.top() + g.height() - 1)
            return true;
    }
    return false;
}

bool IsResizable(const QWidget* form)
{
    return form->minimumSize() != form->maximumSize();
}

QMargins OwnFrameMargins(const QWidget* form)
{
    if (!form->isVisible())
        return {};
    const QRect frame = form->frameGeometry();
    const QRect client = form->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
}

// The room the window manager's frame takes around the form: its own once it has one, else that
// of its owner, whose frame a dialog gets as well.
QMargins FrameMargins(const QWidget* form)
{
    const QMargins own = OwnFrameMargins(form);
    if (!own.isNull() || !form->parentWidget())
        return own;
    return OwnFrameMargins(form->parentWidget()->window());
}

// The available area of the screen that holds most of rect (the form's own screen when none does).
QRect AvailableScreenOf(const QWidget* form, const QRect& rect)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(rect);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best->availableGeometry() : AvailableScreen(form);
}

// A form about to be shown for the first time takes its layout's size now, as showing it would,
// so that it is placed at the size it will have.
void SettleSize(QWidget* form)
{
    if (!form->isVisible() && !form->testAttribute(Qt::WA_Resized))
        form->adjustSize();
}

// Places the form's client area so that its frame lies at frameTopLeft.
void PlaceFrame(QWidget* form, const QPoint& frameTopLeft, const QMargins& margins)
{
    form->setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), form->size()));
}

bool IntersectsSomeScreen(const QRect& rect)
{
    const auto screens = QGuiApplication::screens();
    return std::any_of(
        screens.begin(), screens.end(), [&](const QScreen* screen) { return screen->geometry().intersects(rect); });
}

} // namespace

void TWindowPlacement::SetNormalRect(const QRect& rect)
{
    Left = rect.left();
    Top = rect.top();
    Right = rect.left() + rect.width();
    Bottom = rect.top() + rect.height();
}

QByteArray TWindowPlacement::Encode() const
{
    QByteArray bytes(RecordSize, '\0');
    char* p = bytes.data();
    const qint32 values[] = {RecordSize, Flags, ShowCmd, MinPosition.x(), MinPosition.y(), MaxPosition.x(),
        MaxPosition.y(), Left, Top, Right, Bottom};
    for (qint32 value : values) {
        qToLittleEndian(value, p);
        p += 4;
    }
    return bytes;
}

bool TWindowPlacement::Decode(const QByteArray& bytes, TWindowPlacement& out)
{
    if (bytes.size() != RecordSize)
        return false;
    qint32 v[11];
    for (int i = 0; i < 11; ++i)
        v[i] = qFromLittleEndian<qint32>(bytes.constData() + i * 4);
    if (v[0] != RecordSize || v[9] <= v[7] || v[10] <= v[8])
        return false;
    TWindowPlacement p;
    p.Flags = v[1];
    p.ShowCmd = v[2];
    p.MinPosition = QPoint(v[3], v[4]);
    p.MaxPosition = QPoint(v[5], v[6]);
    p.Left = v[7];
    p.Top = v[8];
    p.Right = v[9];
    p.Bottom = v[10];
    out = p;
    return true;
}

TWindowPlacement TFormPlacement::GetPlacement(const QWidget* form)
{
    TWindowPlacement placement;
    const Qt::WindowStates state = form->windowState();
    if (state & Qt::WindowMaximized)
        placement.ShowCmd = TWindowPlacement::ShowMaximized;
    else if (state & Qt::WindowMinimized)
        placement.ShowCmd = TWindowPlacement::ShowMinimized;
    const bool normal = !(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QRect normalRect = normal || form->normalGeometry().isEmpty() ? form->geometry() : form->normalGeometry();
    placement.SetNormalRect(normalRect);
    return placement;
}

bool TFormPlacement::IsPlacementVisible(const TWindowPlacement& placement)
{
    if (placement.ShowCmd == TWindowPlacement::ShowMaximized)
        return true;
    const QRect r = placement.NormalRect();
    return OnSomeScreen(r.topLeft()) && OnSomeScreen(r.bottomLeft()) && OnSomeScreen(r.topRight())
        && OnSomeScreen(r.bottomRight());
}

void TFormPlacement::RestoreWindowPlacement(QWidget* form, TRegIniFile& settings)
{
    TWindowPlacement stored;
    const QByteArray bytes = settings.ReadBinary(kSection, form->objectName());
    // A dialog's record partly off the screen (a monitor smaller now, a panel moved) is pulled back
    // below; one on no screen at all is dropped.
    QWidget* owner = form->parentWidget() ? form->parentWidget()->window() : nullptr;
    if (!TWindowPlacement::Decode(bytes, stored)
        || !(IsPlacementVisible(stored) || (owner && IntersectsSomeScreen(stored.NormalRect())))) {
        // Without a record a dialog opens over its owner, where the eye is.
        if (owner)
            CenterOverOwner(form, owner);
        else
            CenterOnScreen(form);
        return;
    }
    QRect rect = stored.NormalRect();
    if (!IsResizable(form))
        rect.setSize(form->size());
    form->setGeometry(rect);
    if (stored.ShowCmd == TWindowPlacement::ShowMaximized) {
        // A maximized record is taken even when its normal rectangle lies off screen; restoring
        // the window later must not move it out of sight, so that rectangle is centred.
        TWindowPlacement normal = stored;
        normal.ShowCmd = TWindowPlacement::ShowNormal;
        if (!IsPlacementVisible(normal))
            CenterOnScreen(form);
    }
    if (stored.ShowCmd == TWindowPlacement::ShowMaximized) {
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
    } else {
        form->setWindowState(form->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        if (owner)
            KeepOnScreen(form);
    }
}

void TFormPlacement::StoreWindowPlacement(QWidget* form, TRegIniFile& settings)
{
    TWindowPlacement placement = GetPlacement(form);
    // A window that was minimized when closed comes back in its normal state.
    if (placement.ShowCmd == TWindowPlacement::ShowMinimized)
        placement.ShowCmd = TWindowPlacement::ShowNormal;
    settings.WriteBinary(kSection, form->objectName(), placement.Encode());
}

void TFormPlacement::CenterOnScreen(QWidget* form)
{
    const QRect screen = AvailableScreen(form);
    form->move(
        screen.left() + (screen.width() - form->width()) / 2, screen.top() + (screen.height() - form->height()) / 2);
}

void TFormPlacement::CenterOverOwner(QWidget* form, QWidget* owner)
{
    if (!owner) {
        CenterOnScreen(form);
        return;
    }
    SettleSize(form);
    // Frame over frame: the title bar counts, or the dialog sits low by its height.
    const QMargins margins = FrameMargins(form);
    const QSize frame = form->size().grownBy(margins);
    const QRect o = owner->frameGeometry();
    PlaceFrame(form, QPoint(o.left() + (o.width() - frame.width()) / 2, o.top() + (o.height() - frame.height()) / 2),
        margins);
    KeepOnScreen(form);
}

void TFormPlacement::KeepOnScreen(QWidget* form)
{
    SettleSize(form);
    const QMargins margins = FrameMargins(form);
    QRect frame = form->geometry().marginsAdded(margins);
    const QRect screen = AvailableScreenOf(form, frame);
    if (IsResizable(form)) {
        const QSize room = screen.size().shrunkBy(margins);
        const QSize fitted = form->size().boundedTo(room).expandedTo(form->minimumSize());
        if (fitted != form->size()) {
            form->resize(fitted);
            frame.setSize(fitted.grownBy(margins));
        }
    }
    const int left = std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - frame.width()));
    const int top = std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - frame.height()));
    PlaceFrame(form, QPoint(left, top), margins);
}
