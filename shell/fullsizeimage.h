#pragma once

// The full-size picture window of the details panel: a sizeable tool window that shows one
// picture file fitted into its area, with the file name and the picture's height and width in
// the status bar. Closing only hides it.

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QStatusBar;
class TRegIniFile;

class TfmFullSizeImage final : public QWidget
{
    Q_OBJECT

public:
    // The settings keep the window's placement; they are not owned and may be null.
    explicit TfmFullSizeImage(TRegIniFile* settings, QWidget* parent = nullptr);
    ~TfmFullSizeImage() override;

    // Shows the picture file; an empty name clears the window. A file that cannot be read says
    // so in a message box and is forgotten.
    void ShowImage(const QString& file);
    void SizeWindowToPicture();

    QString FileName() const { return m_fileName; }
    // The unshortened status text: the file name followed by " (height x width)".
    QString StatusText() const { return m_statusText; }
    QSize PictureSize() const { return m_picture.size(); }

    QWidget* pnImage() const { return m_pnImage; }
    QLabel* imFullSize() const { return m_imFullSize; }
    QStatusBar* sbMain() const { return m_sbMain; }
    QMenu* pmImage() const { return m_pmImage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ClearPicture();
    void FitPicture();
    void UpdateStatusText();

    TRegIniFile* m_settings;
    QWidget* m_pnImage;
    QLabel* m_imFullSize;
    QStatusBar* m_sbMain;
    QLabel* m_status;
    QMenu* m_pmImage;
    QImage m_picture;
    QString m_fileName;
    QString m_statusText;
    // Set by "Size Window To Picture" until the area takes another size.
    QSize m_ownSizeArea;
};
