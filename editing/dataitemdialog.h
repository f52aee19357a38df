#pragma once

// The base of every dialog that edits one collection object (a book, a section of a book, a
// loan): how it is opened for a new or an existing item, in which order it is filled, how OK and
// Cancel decide whether anything changed, and the helpers the concrete dialogs share for lookup
// values, check lists, grids and pictures. The caller owns the item; the dialog only compares it
// with a snapshot taken when it opened.

#include "editing/editwidgets.h"

#include "model/lookup.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <functional>

#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QToolBar;
class QVBoxLayout;
class TDataItem;
class TDataList;
class TRegIniFile;
class TRootItem;

enum class TEditMode { Add = 0, Edit = 1 };

class TfmDataItemBase : public QDialog
{
    Q_OBJECT

public:
    ~TfmDataItemBase() override;

    // Shows the dialog modally for item (owned by the caller); true exactly when it closed with
    // OK and, in edit mode, the item differs from what it was.
    static bool Execute(TfmDataItemBase& dialog, TDataItem* item, TEditMode mode);

    TDataItem* Item() const { return m_item; }
    TEditMode Mode() const { return m_mode; }
    TRootItem& Root() const { return m_root; }
    TRegIniFile& Settings() const { return m_settings; }

    QWidget* pnRight;
    QPushButton* btOk;
    QPushButton* btCancel;
    QTabWidget* pcMain;
    QWidget* tsMain;
    QStatusBar* sbMain;

    // The model of the lookup list of a field, one per list for the whole dialog.
    TLookupListModel* ModelFor(int fieldID);
    // "..." beside a lookup combo: edits the item of the typed text, or adds one (after a tip
    // that typing adds values too).
    void EditLookupValue(TLookupCombo* combo, int fieldID);
    // "Manage List..." beside a check list: the lookup list manager; the dialog then follows what
    // was merged or removed there (FollowLookupChanges).
    void ManageCheckList(int fieldID);
    // Where lookup items removed or merged away in the manager go: the caller frees them after
    // the window has rebuilt (it may still show them). The dialog keeps them itself when unset.
    std::vector<std::unique_ptr<TDataItem>>* ReleasedItems = nullptr;
    // True once the manager changed a lookup list or a typed value joined one: the collection needs
    // saving whatever the result.
    bool ListsChanged() const { return m_listsChanged || LookupItemCount() != m_lookupCountAtOpen; }

protected:
    TfmDataItemBase(QWidget* owner, TRootItem& root, TRegIniFile& settings);

    virtual void LoadFromItem(TDataItem* item);
    virtual void SaveToItem(TDataItem* item);
    virtual void RestorePlacement();
    virtual void SavePlacement();
    virtual void ApplyFieldNames();
    virtual void FillLookupLists();
    virtual void UpdateCaption();
    // Opening steps after the framework's own (the layers add theirs).
    virtual void AfterShow();
    // The object OK and Cancel compare with the snapshot; the item itself unless overridden.
    virtual std::unique_ptr<TDataItem> MakeSnapshot(const TDataItem* item) const;
    // What the Cancel question compares: the controls stored into the item (the caller discards it).
    virtual bool IsUnchanged();
    // Work that only an accepted dialog does to its item.
    virtual void ApplyOnOk(TDataItem*) { }
    // Last word before OK closes the dialog (a question); false keeps it open.
    virtual bool ConfirmOk(TDataItem*) { return true; }
    // Whether a new item left as it was counts as cancelled on OK (sections: yes).
    virtual bool UnchangedAddCancels() const { return false; }

    // The field's caption for labels (the user's name when one was set).
    QString FieldCaption(int fieldID) const;
    void SetFieldLabel(QWidget* widget, int fieldID);
    // A label named name whose caption follows the field's name in the field table.
    QLabel* FieldLabel(const QString& name, int fieldID, QWidget* buddy);
    // A label, check box, group box or page whose caption follows the field's name.
    void AddFieldCaption(QWidget* widget, int fieldID);
    // A grid with its tool bar: caption, then Add, Change, Edit and Remove (absent when null). With
    // a field, the caption and hints follow the name the user gave that field.
    QWidget* GridPanel(const QString& caption, QWidget* grid, const QString& noun, const QString& prefix,
        const std::function<void()>& add, const std::function<void()>& change, const std::function<void()>& edit,
        const std::function<void()>& remove, int fieldID = -1);
    // The name the user gave the field, without shortcut marks; empty when it has none.
    QString FieldUserName(int fieldID) const;
    // The "User Defined" group: two texts and two lookup values.
    QGroupBox* UserDefinedGroup(
        QWidget* parent, QLineEdit*& text1, QLineEdit*& text2, TLookupCombo*& lookup1, TLookupCombo*& lookup2);
    // The Original page: the original edition's title, subtitle, publisher, date, country and language.
    QWidget* OriginalPage(QLineEdit*& title, QLineEdit*& subtitle, TLookupCombo*& publisher, TfrPartialDate*& date,
        TLookupCombo*& country, TLookupCombo*& language);
    // The Credits page: the credits grid with its role menu beside the characters grid.
    QWidget* CreditsPage(TCreditGrid*& credits, TLookupGrid*& characters);
    // "Edit Author" and the like: the lookup item dialog for the person of the current row.
    void EditGridValue(TLookupGrid* grid, int fieldID);
    void EditCreditOf(TCreditGrid* grid);
    // A lookup combo with its "..." button, registered for filling and field ID.
    QWidget* LookupRow(TLookupCombo*& combo, const QString& comboName, int fieldID, const QString& buttonName);
    // Refills every lookup combo from its list (after lookup items were added, renamed, merged or
    // removed elsewhere); each combo keeps the item it showed, as changes say where it went.
    void RefillLookupModels(const TLookupChanges& changes = {});
    // Lookup items were merged or removed in the manager while the dialog is open: what it shows
    // and holds follows them (merged ones replaced by their target, removed ones dropped).
    virtual void FollowLookupChanges(const TLookupChanges& changes);

    void OkClicked();
    void CancelClicked();
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    TDataItem* m_item = nullptr;
    TEditMode m_mode = TEditMode::Add;
    std::unique_ptr<TDataItem> m_snapshot;
    // How many lookup items the lists held when the dialog opened: more now means values typed
    // here joined them.
    int LookupItemCount() const;
    int m_lookupCountAtOpen = 0;
    // Where picture browsing starts; kept while the program runs.
    static QString& LastPictureFolder();

private:
    TRootItem& m_root;
    TRegIniFile& m_settings;
    std::vector<std::unique_ptr<TLookupListModel>> m_models;
    QHash<TLookupList*, TLookupListModel*> m_modelByList;
    std::vector<std::unique_ptr<TDataItem>> m_released;
    std::vector<std::pair<QWidget*, int>> m_fieldLabels;
    struct TGridTitle {
        QLabel* title;
        int fieldID;
        QString caption;
        QString noun;
        std::vector<QAction*> actions;
    };
    std::vector<TGridTitle> m_gridTitles;
    bool m_shown = false;
    bool m_listsChanged = false;
};

class TfmSectionItemBase;

// Book level: the tab of the book's sections (stories, articles, chapters).
class TfmBookItemBase : public TfmDataItemBase
{
    Q_OBJECT

public:
    QWidget* tsSection;
    QToolBar* tbSection;
    QTreeWidget* lvSections;

    void UpdateSectionActions();
    void AddSection();
    void EditSection();
    void RemoveSection();
    void MoveSection(int delta);

protected:
    using TfmDataItemBase::TfmDataItemBase;

    void BuildSectionsTab(const QString& caption, const QString& creditsCaption, const QString& noun);
    // The dialog of one section; none until a section dialog exists (Add and Edit are then hidden).
    virtual std::unique_ptr<TfmSectionItemBase> CreateSectionDialog();
    virtual bool HasSectionDialog() const { return false; }
    // The list of the item that owns its sections.
    virtual TDataList* SectionList(TDataItem* item) const = 0;
    // A new, empty section of the edited book.
    virtual std::unique_ptr<TDataItem> NewSection() = 0;
    virtual void UpdateSectionRow(int index) = 0;
    virtual void OnSectionActionsUpdated() { }

    void LoadFromItem(TDataItem* item) override;
    void SaveToItem(TDataItem* item) override;
    void AfterShow() override;

    TDataItem* SectionOfRow(int row) const;
    int SectionRowCount() const;
    // The sections of the rows: the dialog owns them until they are stored into the book.
    std::vector<std::unique_ptr<TDataItem>> m_sections;

private:
    QStringList m_sectionColumns;
};

// Section level: Done, Previous and Next, so that sections are entered one after another.
class TfmSectionItemBase : public TfmDataItemBase
{
    Q_OBJECT

public:
    enum { mrNext = 1000, mrPrevious = 1001 };

    QPushButton* btNext;
    QPushButton* btPrevious;

    // Shows the dialog for one section; answers Accepted, Rejected, mrNext or mrPrevious.
    int ShowForItem(TDataItem* item, TEditMode mode, bool previousEnabled, bool nextEnabled);

protected:
    TfmSectionItemBase(QWidget* owner, TRootItem& root, TRegIniFile& settings);
    void AfterShow() override;
    bool IsUnchanged() override;
    bool UnchangedAddCancels() const override { return true; }

private:
    void Step(int result);
    bool m_previousEnabled = false;
    bool m_nextEnabled = false;
};
