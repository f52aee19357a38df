#pragma once

// "Update image links": the broken cover links of the collection, a search of a folder tree for
// their files, and the update of the links that were found.

#include "utilities/filerepair.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TRegIniFile;
class TRootItem;

class TfmRepairFiles final : public QDialog
{
    Q_OBJECT

public:
    // fields: the front and back cover fields; changed runs after links were rewritten (saves).
    TfmRepairFiles(QWidget* owner, TRootItem& root, TRegIniFile& settings, QString imageFolder,
        std::vector<const TDataField*> fields, std::function<void()> changed);

    QLineEdit* edSearchFolder;
    QPushButton* btBrowse; // acBrowse
    QTreeWidget* lvFilerefs;
    QPushButton* btClose;
    QPushButton* btSearch; // acSearch
    QPushButton* btRepair; // acRepair
    QLabel* laStatus;

    const std::vector<TFileMatch>& Matches() const { return m_matches; }
    bool NoneMissing() const { return m_matches.empty(); }

    void Browse();
    void Search();
    void Repair();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void CollectMatches();
    void ShowMatches();
    void UpdateButtons();

    TRootItem& m_root;
    TRegIniFile& m_settings;
    QString m_imageFolder;
    std::vector<const TDataField*> m_fields;
    std::function<void()> m_changed;
    std::vector<TFileMatch> m_matches;
    bool m_shown = false;
};

// Shows the window; true when it was closed with "Close".
bool ShowRepairFiles(QWidget* owner, TRootItem& root, TRegIniFile& settings, const QString& imageFolder, int firstField,
    int secondField, std::function<void()> changed);
