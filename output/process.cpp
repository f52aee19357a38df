#include "output/process.h"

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
{
    setObjectName(QStringLiteral("fmProcess"));
    setWindowTitle(QStringLiteral("Process"));
    setFixedSize(454, 110);
    setModal(false);

    laMessage = new QLabel(QStringLiteral("Working..."), this);
    laMessage->setObjectName(QStringLiteral("laMessage"));
    laMessage->setWordWrap(false);
    laMessage->setFixedWidth(430);
    pbProcess = new QProgressBar(this);
    pbProcess->setObjectName(QStringLiteral("pbProcess"));
    pbProcess->setRange(0, 100);
    pbProcess->setValue(0);
    pbProcess->setFormat(QStringLiteral("%p%"));
    laMessageSub = new QLabel(this);
    laMessageSub->setObjectName(QStringLiteral("laMessageSub"));
    laMessageSub->setFixedWidth(430);
    laMessageSub->hide();
    pbProcessSub = new QProgressBar(this);
    pbProcessSub->setObjectName(QStringLiteral("pbProcessSub"));
    pbProcessSub->setRange(0, 100);
    pbProcessSub->setValue(0);
    pbProcessSub->hide();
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
    m_process->Cancel();
}

TProcess::TProcess(QWidget* ownerForm)
    : m_owner(ownerForm)
{
}

TProcess::~TProcess() = default;

void TProcess::EnsureWindow()
{
    // Widgets need a QApplication; the command-line tool runs on a QCoreApplication.
    if (m_window || !ShowWindow || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    m_window = std::make_unique<TfmProcess>(m_owner, this);
    m_window->setWindowTitle(m_caption);
    m_window->laMessage->setText(m_message);
    m_window->laMessageSub->setText(m_subMessage);
    m_window->laMessageSub->setVisible(m_subVisible);
    m_window->pbProcessSub->setVisible(m_subVisible);
}

void TProcess::ProcessMessages()
{
    if (ShowWindow && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TProcess::Start()
{
    m_position = 0;
    Cancelled = false;
    Aborted = false;
    if (!ShowWindow)
        return;
    EnsureWindow();
    if (!m_window)
        return;
    // Centred over the owner, or on the screen without one, and kept on the screen.
    const QRect area = m_owner ? m_owner->window()->frameGeometry() : QRect();
    QScreen* screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
    QRect frame(QPoint(), m_window->size());
    frame.moveCenter(area.isValid() ? area.center() : (screen ? screen->availableGeometry().center() : QPoint()));
    if (screen) {
        const QRect avail = screen->availableGeometry();
        frame.moveLeft(qBound(avail.left(), frame.left(), qMax(avail.left(), avail.right() - frame.width())));
        frame.moveTop(qBound(avail.top(), frame.top(), qMax(avail.top(), avail.bottom() - frame.height())));
    }
    m_window->move(frame.topLeft());
    m_window->show();
}

void TProcess::Finish()
{
    if (!ShowWindow)
        return;
    if (m_owner)
        m_owner->setEnabled(true);
    if (m_window)
        m_window->hide();
}

void TProcess::SetPosition(int value)
{
    m_position = value;
    if (Max != 0) {
        m_position = value % Max;
        const int percent = int(qint64(m_position) * 100 / Max);
        if (percent != m_mainPercent) {
            m_mainPercent = percent;
            if (ShowWindow && m_window)
                m_window->pbProcess->setValue(percent);
        }
    }
    ProcessMessages();
}

void TProcess::SetSubPosition(int value)
{
    m_subPosition = value;
    if (SubMax == 0)
        return;
    const int percent = int(qint64(value) * 100 / SubMax);
    if (percent == m_subPercent)
        return;
    m_subPercent = percent;
    if (m_window)
        m_window->pbProcessSub->setValue(qBound(0, percent, 100));
    ProcessMessages();
}

void TProcess::SetMessage(const QString& text)
{
    if (!ShowWindow)
        return;
    m_message = text;
    if (m_window)
        m_window->laMessage->setText(text);
    ProcessMessages();
}

void TProcess::SetSubMessage(const QString& text)
{
    m_subMessage = text;
    if (m_window)
        m_window->laMessageSub->setText(text);
    ProcessMessages();
}

void TProcess::SetCaption(const QString& text)
{
    m_caption = text;
    if (m_window)
        m_window->setWindowTitle(text);
}

void TProcess::ShowSubProgress(bool visible)
{
    m_subVisible = visible;
    if (m_window) {
        m_window->laMessageSub->setVisible(visible);
        m_window->pbProcessSub->setVisible(visible);
    }
}
