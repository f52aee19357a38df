#pragma once

// The export dialogs: delimited text, XML, the HTML site, and the editor of the custom list
// template. Each entry shows its dialog modally and answers true when it closed with OK.

#include <QDialog>
#include <QGroupBox>

#include <memory>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TColumnFieldRefList;
class TDataRefList;
class TRegIniFile;
class TRootItem;
class TSortFieldRefList;
class TTemplate;
class TTemplateList;

// What every export dialog is given: the collection, the settings, and the books the user
// selected (null or empty: none) at their level.
struct TExportInput
{
    TRootItem* Root = nullptr;
    TRegIniFile* Settings = nullptr;
    const TDataRefList* Selection = nullptr;
    int Level = 2;
};

bool ShowTextExport(QWidget* owner, const TExportInput& input);
bool ShowXmlExport(QWidget* owner, const TExportInput& input);
bool ShowHtmlExport(QWidget* owner, const TExportInput& input);
// The editor of the custom list template of (itemType, templateType); *infoFileName receives
// the ".cti" name when the template was saved in the template list, else it is cleared.
bool ShowTemplateEditor(TTemplateList& templates, TRegIniFile& settings, int itemType, const QString& templateType,
    QWidget* owner, QString* infoFileName);

// The selection group all export dialogs share: "All Books (n)" and "Selected Books (n)".
class TExportSelectionBox final : public QGroupBox
{
    Q_OBJECT

public:
    TExportSelectionBox(const TExportInput& input, QWidget* parent);
    QRadioButton* rbAll;
    QRadioButton* rbSelection;
    // Stored "Selection Type": 0 all, 1 selected; the rules of the group apply on top.
    void Restore(int selectionType);
    int SelectionType() const;
    // The books to export, in list order: all books or the selection.
    void FillItems(TDataRefList& items) const;
    // The level templates are chosen for.
    int ItemType() const;

private:
    TExportInput m_input;
};

class TfmExportAscii final : public QDialog
{
    Q_OBJECT

public:
    TfmExportAscii(const TExportInput& input, QWidget* owner);
    ~TfmExportAscii() override;

    TExportSelectionBox* gbSelection;
    QLineEdit* edFileName;
    QPushButton* btBrowse;
    QRadioButton* rbDelimiter[4];
    QRadioButton* rbQualifier[3];
    QRadioButton* rbEnter[3];
    QCheckBox* ckIncludeFieldNames;
    QCheckBox* ckByteOrderMark;
    QPushButton* btFields;
    QPushButton* btSort;
    QPlainTextEdit* mePreview;
    QPushButton* btExport;
    QPushButton* btCancel;

    void RefreshPreview();
    void Export();

protected:
    void done(int result) override;

private:
    void FileNameEdited();
    void Browse();
    void ChooseFields(bool sortList);

    TExportInput m_input;
    std::unique_ptr<TColumnFieldRefList> m_fields;
    std::unique_ptr<TSortFieldRefList> m_sort;
};

class TfmExportXML final : public QDialog
{
    Q_OBJECT

public:
    TfmExportXML(const TExportInput& input, QWidget* owner);

    TExportSelectionBox* gbSelection;
    QLineEdit* edFileName;
    QPushButton* btBrowse;
    QPushButton* btExport;
    QPushButton* btCancel;

    void Export();

protected:
    void done(int result) override;

private:
    TExportInput m_input;
};

class TfmExportXSL final : public QDialog
{
    Q_OBJECT

public:
    TfmExportXSL(const TExportInput& input, QWidget* owner);
    ~TfmExportXSL() override;

    TExportSelectionBox* gbSelection;
    QLineEdit* edFolder;
    QPushButton* btBrowse;
    QRadioButton* rbCustom;
    QPushButton* btEdit;
    QRadioButton* rbSelect;
    QComboBox* cbIndex;
    QCheckBox* ckDetails;
    QLabel* laDetails;
    QComboBox* cbDetails;
    QCheckBox* ckThumbnails;
    QLabel* laThumbnailSize;
    QSpinBox* seThumbnailSize;
    QCheckBox* ckCopyImages;
    QLabel* laCopyNote;
    QCheckBox* ckShowIndex;
    QPushButton* btSort;
    QPushButton* btExport;
    QPushButton* btCancel;

    void Export();
    TTemplateList& Templates() { return *m_templates; }

protected:
    void done(int result) override;

private:
    void FillCombos();
    void UpdateControls();
    TTemplate* IndexTemplate();
    TTemplate* DetailsTemplate() const;
    void EditTemplate();

    TExportInput m_input;
    std::unique_ptr<TTemplateList> m_templates;
    std::unique_ptr<TSortFieldRefList> m_sort;
    QString m_indexName;
    QString m_detailsName;
};

class TfmCreateXSLTemplate final : public QDialog
{
    Q_OBJECT

public:
    TfmCreateXSLTemplate(
        TTemplateList& templates, TRegIniFile& settings, int itemType, const QString& templateType, QWidget* owner);
    ~TfmCreateXSLTemplate() override;

    QPushButton* btFields;
    QLineEdit* edReportTitle;
    QFontComboBox* cbFont;
    QCheckBox* ckIncludeDate;
    QCheckBox* ckRowshading;
    QCheckBox* ckSaveToList;
    QLineEdit* edDescription;
    QLineEdit* edFilename;
    QCheckBox* ckOverwrite;
    QPushButton* btOK;
    QPushButton* btCancel;

    QString SavedInfoFileName() const { return m_saved; }
    TColumnFieldRefList& Fields() { return *m_fields; }

protected:
    void done(int result) override;

private:
    void UpdateControls();
    void Ok();
    void WriteSettings();

    TTemplateList& m_templates;
    TRegIniFile& m_settings;
    int m_itemType;
    QString m_type;
    std::unique_ptr<TColumnFieldRefList> m_fields;
    QString m_saved;
    QString m_fontName;
    QString m_shownFont;
    bool m_settingsWritten = false;
};
