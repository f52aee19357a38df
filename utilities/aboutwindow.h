#pragma once

// The about window: the program's name, version and build, and links to the maker's pages.

#include <QDialog>

class QLabel;
class QPushButton;

// The maker's support page and web site, as the about window links them.
QString AboutSupportAddress();
QString AboutWebSiteAddress();

class TfmAbout final : public QDialog
{
    Q_OBJECT

public:
    explicit TfmAbout(QWidget* owner);

    QLabel* imLogo;
    QLabel* laAppName;
    QLabel* laVersion;
    QLabel* laBuild;
    QLabel* laSupportURL;
    QLabel* laWebSite;
    QPushButton* btOK;

    // Shows the window modally, centred over the owner; the modal result.
    static int Execute(QWidget* owner);

private:
    void FormShow();
};
