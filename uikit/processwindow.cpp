/*
 * A progress dialog for a TProcess, kept above other windows and not modal. It shows the process's
 * caption, message and sub-message, each with a 0–100 percent bar; the sub-message and sub-bar can
 * be hidden. The process drives it through the setters. Both the Cancel button and Escape or close
 * only ask the process to cancel, and the dialog stays until HideView. InstallProgressWindows
 * registers the factory that makes these dialogs, and ProgressWindow gets back the dialog of a
 * process.
 */
#include "uikit/processwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfmProcess::TfmProcess(QWidget* owner, TProcess* process)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , m_process(process)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("fmProcess"));
    setWindowTitle(process->Caption());
    setFixedSize(454, 110);
    setModal(false);

    laMessage = new QLabel(process->Message(), this);
    laMessage->setObjectName(QStringLiteral("laMessage"));
    laMessage->setWordWrap(false);
    // 430 is the fixed width of 454 less the 12-pixel margins on each side, so a long message is
    // cut off instead of widening the dialog.
    laMessage->setFixedWidth(430);
    pbProcess = new QProgressBar(this);
    pbProcess->setObjectName(QStringLiteral("pbProcess"));
    pbProcess->setRange(0, 100);
    pbProcess->setValue(0);
    pbProcess->setFormat(QStringLiteral("%p%"));
    laMessageSub = new QLabel(process->SubMessage(), this);
    laMessageSub->setObjectName(QStringLiteral("laMessageSub"));
    laMessageSub->setFixedWidth(430);
    pbProcessSub = new QProgressBar(this);
    pbProcessSub->setObjectName(QStringLiteral("pbProcessSub"));
    pbProcessSub->setRange(0, 100);
    pbProcessSub->setValue(0);
    // The sub-progress widgets start with the process's current visibility.
    ShowSubProgress(process->SubProgressVisible());
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btCancel, &QPushButton::clicked, this, [this] { m_process->Cancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    layout->addWidget(laMessage);
    layout->addWidget(pbProcess);
    layout->addWidget(laMessageSub);
    layout->addWidget(pbProcessSub);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
}

void TfmProcess::reject()
{
    // Overrides the dialog's default hide on Escape or close: cancelling is left to the process,
    // and the dialog stays shown until HideView.
    m_process->Cancel();
}

void TfmProcess::ShowCentred()
{
    // Centred over the owner, or on the screen without one, and kept on the screen.
    const QRect area = m_owner ? m_owner->window()->frameGeometry() : QRect();
    QScreen* screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
    QRect frame(QPoint(), size());
    frame.moveCenter(area.isValid() ? area.center() : (screen ? screen->availableGeometry().center() : QPoint()));
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // The qMax keeps the upper bound at or above the lower one when the dialog is wider than
        // the screen, e.g. an available width of 400 starting at 0 gives 399 − 454 = −55, so the
        // dialog is pinned to the left edge.
        frame.moveLeft(qBound(avail.left(), frame.left(), qMax(avail.left(), avail.right() - frame.width())));
        frame.moveTop(qBound(avail.top(), frame.top(), qMax(avail.top(), avail.bottom() - frame.height())));
    }
    move(frame.topLeft());
    show();
}

void TfmProcess::HideView()
{
    // The owner is enabled again whatever its state before the dialog hides.
    if (m_owner)
        m_owner->setEnabled(true);
    hide();
}

void TfmProcess::SetCaption(const QString& text)
{
    setWindowTitle(text);
}

void TfmProcess::SetMessage(const QString& text)
{
    laMessage->setText(text);
}

void TfmProcess::SetSubMessage(const QString& text)
{
    laMessageSub->setText(text);
}

void TfmProcess::SetPercent(int percent)
{
    pbProcess->setValue(percent);
}

void TfmProcess::SetSubPercent(int percent)
{
    pbProcessSub->setValue(percent);
}

void TfmProcess::ShowSubProgress(bool visible)
{
    laMessageSub->setVisible(visible);
    pbProcessSub->setVisible(visible);
}

void InstallProgressWindows()
{
    SetProgressViewMaker([](TProcess& process, QObject* owner) -> std::unique_ptr<IProgressView> {
        // Widgets need a QApplication; a QCoreApplication runs headless.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        // An owner that is no widget gives a null owner, so the dialog centres on the primary
        // screen.
        return std::make_unique<TfmProcess>(qobject_cast<QWidget*>(owner), &process);
    });
}

TfmProcess* ProgressWindow(const TProcess& process)
{
    // Null when the process has no view or its view is not this dialog.
    return dynamic_cast<TfmProcess*>(process.View());
}
