#pragma once

// The about window: the program's name, version and build, and links to the project's pages
// (none while no project site is set).

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;
class TRegIniFile;

// The project's support page and web site, as the about window links them; empty without a
// project site.
QUrl AboutSupportAddress(TRegIniFile& settings);
QUrl AboutWebSiteAddress(TRegIniFile& settings);

class TfmAbout final : public QDialog
{
    Q_OBJECT

public:
    TfmAbout(QWidget* owner, TRegIniFile& settings);

    QLabel* imLogo;
    QLabel* laAppName;
    QLabel* laVersion;
    QLabel* laBuild;
    QLabel* laSupport;
    QLabel* laSupportURL;
    QLabel* laWebSite;
    QPushButton* btOK;

    // Shows the window modally, centred over the owner; the modal result.
    static int Execute(QWidget* owner, TRegIniFile& settings);

private:
    void FormShow();
};
