#pragma once

// The preferences dialog: general choices, update check interval, backup, picture folder and
// script updates. Values reach the preferences object on OK and the settings file at the end.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class TBookPrefs;
class TRootItem;

class TfmPrefsBase : public QDialog
{
    Q_OBJECT

public:
    TfmPrefsBase(TBookPrefs& prefs, TRootItem* root, QWidget* owner = nullptr);

    // Controls from the preferences object, "&General" page active.
    virtual void FillFromPrefs();
    // Controls into the preferences object (what OK does).
    virtual void CopyToPrefs();

    QTabWidget* Pages() const { return m_pages; }

protected:
    QWidget* AddPage(const QString& caption, const QString& name);
    QLineEdit* AddFolderRow(QWidget* page, const QString& caption, const QString& buttonCaption,
        const QString& browseTitle, const QString& name);

    TBookPrefs& m_prefs;
    TRootItem* m_root;
    QTabWidget* m_pages;
    QWidget* m_general;
    QCheckBox* ckConfirmRemoval;
    QCheckBox* ckConfirmCancel;
    QCheckBox* ckSortNames;
    QCheckBox* ckAutoIncrement;
    QLabel* laNextIndex;
    QSpinBox* edNextIndex;
    QButtonGroup* rgUpdateCheck;
    QCheckBox* ckAutoBackup;
    QLineEdit* edBackupFolder;
    QComboBox* cbAppearance;
};

class TfmPrefs final : public TfmPrefsBase
{
    Q_OBJECT

public:
    TfmPrefs(TBookPrefs& prefs, TRootItem* root, QWidget* owner = nullptr);

    void FillFromPrefs() override;
    void CopyToPrefs() override;

private:
    QButtonGroup* rgDoubleClick;
    QLineEdit* edImageFolder;
    QCheckBox* ckAutoUpdateScripts;
};

// Shows the dialog centred over the owner; true when OK was pressed. The root's next Index
// number is changed only with "&Auto Increment Index" checked.
bool ExecutePrefsDialog(QWidget* owner, TRootItem* root);
