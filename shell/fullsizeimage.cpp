/*
 * Shows one picture file in a tool window. ShowImage reads the file with its stored orientation
 * applied and puts it in a scaled label that is placed by hand inside the image area. FitPicture
 * sizes that label either to the picture's own pixels or, keeping its proportions, to the area
 * less a one-pixel border, and every fit rewrites the status line. Resize events of the area reach
 * FitPicture through the event filter. SizeWindowToPicture records the picture size in
 * m_ownSizeArea so that fits show it unscaled while the area keeps that size.
 */
#include "shell/fullsizeimage.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/mainimages.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QStatusBar>
#include <QVBoxLayout>

TfmFullSizeImage::TfmFullSizeImage(TRegIniFile* settings, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fmFullSizeImage"));
    setWindowTitle(QStringLiteral("Image"));
    resize(350, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pnImage = new QWidget(this);
    m_pnImage->setObjectName(QStringLiteral("pnImage"));
    // The filter refits the picture on each resize of the area and opens the popup menu on a right
    // click inside it.
    m_pnImage->installEventFilter(this);
    layout->addWidget(m_pnImage, 1);
    // Positioned by hand: the picture is fitted, not laid out.
    m_imFullSize = new QLabel(m_pnImage);
    m_imFullSize->setObjectName(QStringLiteral("imFullSize"));
    // With scaled contents the geometry that FitPicture sets decides the drawn size of the
    // picture.
    m_imFullSize->setScaledContents(true);
    m_sbMain = new QStatusBar(this);
    m_sbMain->setObjectName(QStringLiteral("sbMain"));
    m_sbMain->setSizeGripEnabled(false);
    m_status = new QLabel(m_sbMain);
    // The text is shortened to the bar, never the other way round.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_sbMain->addWidget(m_status, 1);
    layout->addWidget(m_sbMain);

    m_pmImage = new QMenu(this);
    m_pmImage->setObjectName(QStringLiteral("pmImage"));
    QAction* sizeToPicture
        = m_pmImage->addAction(ThemeIcon(QStringLiteral("zoom-fit-best")), QStringLiteral("Size Window To Picture"));
    sizeToPicture->setObjectName(QStringLiteral("miSizeWindowToPicture"));
    sizeToPicture->setShortcut(QKeySequence(Qt::Key_F5));
    connect(sizeToPicture, &QAction::triggered, this, &TfmFullSizeImage::SizeWindowToPicture);
    m_pmImage->addSeparator();
    QAction* closeAction = m_pmImage->addAction(ThemeIcon(QStringLiteral("window-close")), QStringLiteral("Close"));
    closeAction->setObjectName(QStringLiteral("miClose"));
    closeAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::Key_Escape)});
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    // The shortcuts work without opening the menu.
    addAction(sizeToPicture);
    addAction(closeAction);
    for (QAction* action : {sizeToPicture, closeAction})
        action->setShortcutContext(Qt::WindowShortcut);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

TfmFullSizeImage::~TfmFullSizeImage() = default;

void TfmFullSizeImage::ShowImage(const QString& file)
{
    m_fileName = file;
    // A new file ends the own-size mode, so it is fitted until Size Window To Picture is chosen
    // again.
    m_ownSizeArea = QSize();
    if (file.isEmpty()) {
        ClearPicture();
        return;
    }
    QImageReader reader(file);
    reader.setAutoTransform(true);
    // A path that is not a regular file is never read; it gets the same message as a file that
    // cannot be decoded.
    QImage picture = QFileInfo(file).isFile() ? reader.read() : QImage();
    if (picture.isNull()) {
        ClearPicture();
        m_fileName.clear();
        ShowInfo(
            QStringLiteral("Image file %1 cannot be found; please verify its file path and name.").arg(file), this);
        return;
    }
    m_picture = std::move(picture);
    m_imFullSize->setPixmap(QPixmap::fromImage(m_picture));
    m_imFullSize->show();
    FitPicture();
}

void TfmFullSizeImage::ClearPicture()
{
    m_picture = QImage();
    m_imFullSize->clear();
    m_imFullSize->hide();
    m_statusText.clear();
    m_status->clear();
    m_status->setToolTip({});
}

void TfmFullSizeImage::FitPicture()
{
    if (m_picture.isNull())
        return;
    const int pw = m_picture.width();
    const int ph = m_picture.height();
    // Own size holds only while the area is exactly the recorded size. Any other size, for example
    // after the user drags the window, falls back to fitting and clears the mode.
    if (m_ownSizeArea.isValid() && m_ownSizeArea == m_pnImage->size()) {
        m_imFullSize->setGeometry(0, 0, pw, ph);
    } else {
        m_ownSizeArea = QSize();
        const int w = std::max(1, m_pnImage->width() - 2);
        const int h = std::max(1, m_pnImage->height() - 2);
        // The picture keeps its proportions and fills the area's narrower direction.
        if (qint64(w) * ph < qint64(pw) * h)
            m_imFullSize->setGeometry(1, 1, w, int(qint64(ph) * w / pw));
        else
            m_imFullSize->setGeometry(1, 1, int(qint64(pw) * h / ph), h);
    }
    UpdateStatusText();
}

void TfmFullSizeImage::UpdateStatusText()
{
    if (m_picture.isNull())
        return;
    const QString size = QStringLiteral(" (%1x%2)").arg(m_picture.height()).arg(m_picture.width());
    m_statusText = m_fileName + size;
    // The path is shortened in its middle; the numbers stay readable.
    const QFontMetrics metrics(m_status->font());
    // The room for the path is the bar width less 12 pixels and the size text, but never below 20
    // pixels.
    const int room = std::max(20, m_sbMain->width() - 12 - metrics.horizontalAdvance(size));
    m_status->setText(metrics.elidedText(m_fileName, Qt::ElideMiddle, room) + size);
    m_status->setToolTip(m_statusText);
}

void TfmFullSizeImage::SizeWindowToPicture()
{
    if (m_picture.isNull())
        return;
    m_ownSizeArea = m_picture.size();
    // The window height adds the status bar's preferred height, so that the area itself can get
    // the picture's height.
    resize(m_picture.width(), m_picture.height() + m_sbMain->sizeHint().height());
    FitPicture();
}

bool TfmFullSizeImage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pnImage && event->type() == QEvent::Resize)
        FitPicture();
    if (watched == m_pnImage && event->type() == QEvent::ContextMenu) {
        // Returning true keeps the right click from reaching any other context menu handling.
        m_pmImage->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfmFullSizeImage::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, so the placement is restored only when
    // the program shows the window.
    if (m_settings && !event->spontaneous())
        TFormPlacement::RestoreWindowPlacement(this, *m_settings);
    QWidget::showEvent(event);
}

void TfmFullSizeImage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a hide by the program drops the picture; a hide by the window system keeps it for the
    // next showing.
    if (!event->spontaneous()) {
        ClearPicture();
        m_fileName.clear();
    }
}

void TfmFullSizeImage::closeEvent(QCloseEvent* event)
{
    if (m_settings)
        TFormPlacement::StoreWindowPlacement(this, *m_settings);
    QWidget::closeEvent(event);
}
