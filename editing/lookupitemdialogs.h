#pragma once

// The dialogs in which one lookup item is added or edited: its display name and, by kind, its
// name parts, web address, first name or series data. A name that the list already holds is
// refused; the item changes only on OK.

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDataField;
class TLookupItem;
class TLookupList;
class TRegIniFile;

// The dialog classes, most specific last.
enum class TLookupItemDialogKind { Plain, Sort, URL, Person, Series };

// The class for a field, the most specific kind first: series, person (credit roles too), URL,
// sort, else plain. No field gives plain.
TLookupItemDialogKind LookupItemDialogClass(const TDataField* field);

class TfmLookupItemBase : public QDialog
{
    Q_OBJECT

public:
    TfmLookupItemBase(QWidget* owner, TRegIniFile& settings);
    ~TfmLookupItemBase() override;

    // Builds the controls; run once, right after construction.
    virtual void CreateDialog();
    virtual void LoadFromItem(TLookupItem* item);
    virtual void SaveToItem(TLookupItem* item);

    // The item and the list it belongs to (the list may be null: then no duplicate check).
    void SetItem(TLookupItem* item, TLookupList* list);
    TLookupItem* Item() const { return m_item; }
    TLookupList* List() const { return m_list; }

    // OK: refuses a name the list already holds for another item, else stores and re-sorts.
    void accept() override;
    void done(int result) override;

protected:
    // The name parts only: what the sort name and the Generate buttons work from.
    virtual void LoadNames(const TLookupItem* item);
    virtual void SaveNames(TLookupItem* item);
    // A scratch item of the edited item's class, owned by the caller.
    std::unique_ptr<TLookupItem> MakeScratch() const;
    // Appends a row "caption: editor [button]" to the page and returns the row.
    int AddRow(const QString& caption, QWidget* editor, QWidget* button = nullptr, QLabel** label = nullptr);
    QLineEdit* AddEdit(const QString& caption, const QString& name, QLabel** label = nullptr);
    void showEvent(QShowEvent* event) override;

    TRegIniFile& m_settings;
    QWidget* m_page = nullptr;
    QGridLayout* m_grid = nullptr;
    // Rows in use (an empty grid already counts one row).
    int m_rows = 0;
    QLineEdit* edName = nullptr;
    QLabel* laName = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void UpdateOK();

    TLookupItem* m_item = nullptr;
    TLookupList* m_list = nullptr;
    bool m_shown = false;
};

class TfmSortLookupItem : public TfmLookupItemBase
{
    Q_OBJECT

public:
    using TfmLookupItemBase::TfmLookupItemBase;
    void CreateDialog() override;

protected:
    void LoadNames(const TLookupItem* item) override;
    void SaveNames(TLookupItem* item) override;
    // Rows between the display name and "&Name" (the person dialog puts the first name there).
    virtual void AddNamePartRows() { }
    void RefreshSortName();
    void GenerateNameParts();
    void GenerateDisplayName();

    QLineEdit* edLastName = nullptr;
    QLabel* laLastName = nullptr;
    QLineEdit* edThe = nullptr;
    QLineEdit* edSortName = nullptr;
    QPushButton* btGenerateNamePartsFromName = nullptr;
    QPushButton* btGenerateNameFromNameParts = nullptr;
};

class TfmURLLookupItem : public TfmSortLookupItem
{
    Q_OBJECT

public:
    using TfmSortLookupItem::TfmSortLookupItem;
    void CreateDialog() override;
    void LoadFromItem(TLookupItem* item) override;
    void SaveToItem(TLookupItem* item) override;

protected:
    QLineEdit* edURL = nullptr;
    QPushButton* btGo = nullptr;
};

class TfmPersonLookupItem : public TfmURLLookupItem
{
    Q_OBJECT

public:
    using TfmURLLookupItem::TfmURLLookupItem;
    void CreateDialog() override;

protected:
    void AddNamePartRows() override;
    void LoadNames(const TLookupItem* item) override;
    void SaveNames(TLookupItem* item) override;

    QLineEdit* edFirstName = nullptr;
};

class TfmSeriesLookupItem : public TfmSortLookupItem
{
    Q_OBJECT

public:
    using TfmSortLookupItem::TfmSortLookupItem;
    void CreateDialog() override;
    void LoadFromItem(TLookupItem* item) override;
    void SaveToItem(TLookupItem* item) override;

protected:
    void FillFrequencies(const TLookupItem* select);
    // The "..." button: edits the frequency of the combo's text, or adds it.
    void EditFrequency();

    QSpinBox* seIssueCount = nullptr;
    QComboBox* cbFrequency = nullptr;
    QPushButton* btFrequency = nullptr;
    QCheckBox* ckComplete = nullptr;
    QLineEdit* edISSN = nullptr;
};

// A dialog of the kind, built and ready for SetItem.
std::unique_ptr<TfmLookupItemBase> CreateLookupItemDialog(
    TLookupItemDialogKind kind, QWidget* owner, TRegIniFile& settings);

// Opens the dialog class chosen by the field's kind for item, which belongs to list, captioned as
// given ("Edit Publisher", "Add Publisher"), centred over the owner. True on OK (the item was
// stored and the list re-sorted). The caller creates, and on false removes, a new item itself.
bool ExecuteLookupItemDialog(QWidget* owner, const TDataField* field, TLookupItem* item, TLookupList* list,
    const QString& caption, TRegIniFile& settings);
