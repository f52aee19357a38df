#pragma once

// Where each window was: its show state and normal rectangle, kept as a 44-byte record named
// after the window in the "WindowPlacement" section, laid out like the Windows placement record
// (length, flags, show state, minimized and maximized positions, normal rectangle).

#include <QByteArray>
#include <QRect>

class QWidget;
class TRegIniFile;

struct TWindowPlacement
{
    static constexpr int RecordSize = 44;
    static constexpr int ShowNormal = 1;
    static constexpr int ShowMinimized = 2;
    static constexpr int ShowMaximized = 3;

    int Flags = 0;
    int ShowCmd = ShowNormal;
    QPoint MinPosition {-1, -1};
    QPoint MaxPosition {-1, -1};
    // Left, top, right and bottom as stored: right and bottom lie just outside.
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    QRect NormalRect() const { return QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)); }
    void SetNormalRect(const QRect& rect);

    QByteArray Encode() const;
    // False for anything but a record of the right length that holds a non-empty rectangle.
    static bool Decode(const QByteArray& bytes, TWindowPlacement& out);
};

class TFormPlacement
{
public:
    TFormPlacement() = delete;

    // Applies the stored record of form->objectName(), or centres the form over its owner (on the
    // screen without one) when there is none, it would lie off every screen, or it cannot be read.
    // A dialog's record that sticks out of the screen is pulled back onto it; a window without
    // an owner takes its record only when it lies wholly on the screens. A form of fixed size
    // takes only the position.
    static void RestoreWindowPlacement(QWidget* form, TRegIniFile& settings);
    static void StoreWindowPlacement(QWidget* form, TRegIniFile& settings);
    static void CenterOnScreen(QWidget* form);
    // Centres the form's frame over the owner's, kept on the screen.
    static void CenterOverOwner(QWidget* form, QWidget* owner);
    // Moves the form's frame onto the available area of the screen it mostly lies on, and makes a
    // resizable form no larger than that area.
    static void KeepOnScreen(QWidget* form);
    // A maximized record always; otherwise all four corners of its normal rectangle must lie
    // on some screen.
    static bool IsPlacementVisible(const TWindowPlacement& placement);
    // The form's current record.
    static TWindowPlacement GetPlacement(const QWidget* form);
};
