#pragma once

// The controls of the edit dialogs: lookup combos over a shared list model, check lists of lookup
// items, the one-column lookup grid (authors, characters), the credits grid with roles, picture
// slots for covers, the partial-date frame, and number fields that may stay blank.

#include "model/lookup.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TCreditItem;
class TCreditList;
class TDataField;
class TMetaInfo;
class TPartialDate;

// The entries of one lookup list as combos show them (sort names, "%s (%s)" for equal ones), each
// carrying its item. One model serves every combo of a dialog that shows the same list, so a
// list of 25,000 people costs one vector, not 25,000 widgets per combo.
class TLookupListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum { ItemRole = Qt::UserRole + 1 };

    explicit TLookupListModel(TLookupList* list, QObject* parent = nullptr);

    TLookupList* List() const { return m_list; }
    // Reads the list again (after items were added, renamed or removed).
    void Refill();
    int RowOfItem(const TLookupItem* item) const;
    // The item of the entry whose text equals text without regard to case, or null.
    TLookupItem* ItemOfText(const QString& text) const;
    TLookupItem* ItemAt(int row) const;
    QString TextAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    TLookupList* m_list;
    std::vector<TLookupList::TStringEntry> m_entries;
    // Folded text -> first row, built when first asked.
    mutable QHash<QString, int> m_byText;
    mutable QHash<const TLookupItem*, int> m_byItem;
};

// An editable combo over a lookup list model; typing completes from the entries.
class TLookupCombo final : public QComboBox
{
    Q_OBJECT

public:
    explicit TLookupCombo(QWidget* parent = nullptr);

    void SetListModel(TLookupListModel* model);
    TLookupListModel* ListModel() const { return m_model; }
    // Selects the entry carrying item; none clears the text.
    void SelectItem(const TLookupItem* item);
    // The item of the entry matching the typed text (case ignored), or null.
    TLookupItem* FindItem() const;
    // The matching entry's item, else the list's find-or-add of the text (null for empty text).
    TLookupItem* ItemOrAdd() const;

private:
    TLookupListModel* m_model = nullptr;
};

// A list of check boxes, one per lookup item; checked items stand first in the item's order.
class TCheckList final : public QListWidget
{
    Q_OBJECT

public:
    explicit TCheckList(QWidget* parent = nullptr);

    void Fill(TLookupList* list);
    void Load(const TLookupItemRefList& refs);
    void Save(TLookupItemRefList& refs) const;
    std::vector<TLookupItem*> CheckedItems() const;
    void SetChecked(const std::vector<TLookupItem*>& items);
    QListWidgetItem* EntryOf(const TLookupItem* item) const;
};

// One column of lookup items (authors, characters); the cell editor is a lookup combo.
class TLookupGrid final : public QTableWidget
{
    Q_OBJECT

public:
    explicit TLookupGrid(QWidget* parent = nullptr);

    void SetListModel(TLookupListModel* model);
    TLookupListModel* ListModel() const { return m_model; }
    void Load(const std::vector<TLookupItem*>& items);
    // Every non-empty row: the item it carries, or the list's find-or-add of its text.
    std::vector<TLookupItem*> Save();
    void AddRow();
    void RemoveRow();
    void EditCurrent();
    TLookupItem* ItemOfRow(int row) const;
    QString TextOfRow(int row) const;
    void SetRow(int row, const QString& text, TLookupItem* item);
    void EndEditing();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TLookupListModel* m_model = nullptr;
};

// Credits other than the authors: a role and a name per row. Each row carries a working copy of
// its credit, owned by the grid until it is rebuilt or goes.
class TCreditGrid final : public QTableWidget
{
    Q_OBJECT

public:
    TCreditGrid(const TMetaInfo* meta, QWidget* parent = nullptr);
    ~TCreditGrid() override;

    // The lookup list model of a role's field.
    std::function<TLookupListModel*(int roleFieldID)> ModelOfRole;
    // The roles of credit group kind (1: every role but Author), in field-table order.
    QMenu* RoleMenu() const { return m_roleMenu; }
    void BuildRoleMenu(int kind);

    void Load(const TCreditList& credits);
    // Rebuilds credits from the rows (authors are the caller's to append); names typed become
    // people through find-or-add.
    void Save(TCreditList& credits);
    void AddCredit(int role);
    void RemoveRow();
    void EditCurrent();
    TCreditItem* CreditOfRow(int row) const;
    void EndEditing();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetEmptyRow(int row);
    QString RoleCaption(int role) const;

    const TMetaInfo* m_meta;
    QMenu* m_roleMenu;
    std::vector<std::unique_ptr<TCreditItem>> m_credits;
};

// A picture of a cover: the picture fitted into its area (stretched or not), the stored path
// (shortened in the middle to fit), the picture's size, a 32 x 32 thumbnail, and Browse, Clear
// and Copy. Files dropped onto the area offer Link and Copy.
class TPictureSlot final : public QWidget
{
    Q_OBJECT

public:
    TPictureSlot(const QString& side, QWidget* parent = nullptr);

    // The stored path (relative ones resolve against the image folder).
    QString StoredPath() const { return m_path; }
    void SetStoredPath(const QString& path);
    void SetStretch(bool stretch);
    bool HasPicture() const { return !m_picture.isNull(); }
    const QImage& Picture() const { return m_picture; }
    const QImage& Thumbnail() const { return m_thumbnail; }
    QString SizeText() const;
    QString PathText() const;
    // Where Browse starts; shared by the slots of a dialog.
    QString* LastFolder = nullptr;

    void Browse();
    void Clear();
    void CopyToClipboard();
    // The drop menu's two choices for the file dropped last; false when nothing changed.
    bool LinkDropped();
    bool CopyDropped();
    void SetDroppedFile(const QString& file) { m_dropped = file; }
    QMenu* DropMenu() const { return m_dropMenu; }

signals:
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPicture();
    void Fit();
    void ShowPath();

    QString m_path;
    QString m_dropped;
    QImage m_picture;
    QImage m_thumbnail;
    bool m_stretch = true;
    QWidget* m_area;
    QLabel* m_image;
    QLabel* m_hint;
    QLabel* m_pathLabel;
    QLabel* m_sizeLabel;
    QLabel* m_thumbnailLabel;
    QPushButton* m_copy;
    QMenu* m_dropMenu;
};

// A whole number that may be left blank; blank is the minimum value.
class TBlankSpinBox final : public QSpinBox
{
    Q_OBJECT

public:
    explicit TBlankSpinBox(QWidget* parent = nullptr);
    bool IsBlank() const { return value() == minimum(); }

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

// Year (a combo of the years list), month and day of a partial date; blank month or day is 0.
class TfrPartialDate final : public QWidget
{
    Q_OBJECT

public:
    explicit TfrPartialDate(QWidget* parent = nullptr);

    QLabel* laPartialDate;
    TLookupCombo* cbYear;
    TBlankSpinBox* edMonth;
    TBlankSpinBox* edDay;

    void Load(const TPartialDate& date);
    // A typed year that is not in the years list is added to it.
    void Store(TPartialDate& date) const;
};

// Money in units of 1/10000 as the edit fields show it: two decimals or as many as the value holds
// (up to four), no group separators.
QString MoneyEditText(qint64 units);
// The units of a typed price; either "." or "," ends the whole number. Empty or unreadable: 0.
qint64 MoneyFromEditText(const QString& text);
// Installs the input rule of price fields: digits, one decimal mark, at most four decimals.
void SetMoneyInput(QLineEdit* edit);
