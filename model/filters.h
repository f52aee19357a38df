#pragma once

// Filter criteria on the fields of a collection and the filter list that combines them. The tree
// and the item list show only what passes the filter of the current level; the quick search is a
// filter of one "anywhere" criterion.

#include "fields.h"

#include <QString>

#include <memory>
#include <vector>

class TBookTextSearch;
class TRegIniFile;

class TFilterField : public TDataFieldRef
{
public:
    using TDataFieldRef::TDataFieldRef;

    // The whole criterion as the status bar shows it.
    virtual QString Description() const = 0;
    // The value part alone.
    virtual QString ValueText() const = 0;
    // The field's display name without shortcut marks; "N/A" without a field.
    virtual QString FieldCaption() const;
    // Stores the criterion below the key: "Field" and the values of its class.
    virtual void SaveToIni(TRegIniFile& settings, const QString& key) const;
    // Reads the values back; a missing or unreadable value gives the class's default.
    virtual void LoadFromIni(const TRegIniFile& settings, const QString& key);
    virtual bool Matches(const TDataItem* object, bool caseSensitive) const = 0;

    std::unique_ptr<TFilterField> Clone(TDataObject* owner) const;
};

class TStringFilterField : public TFilterField
{
public:
    using TFilterField::TFilterField;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString Description() const override;
    QString ValueText() const override;
    void SaveToIni(TRegIniFile& settings, const QString& key) const override;
    void LoadFromIni(const TRegIniFile& settings, const QString& key) override;
    bool Matches(const TDataItem* object, bool caseSensitive) const override;

    const QString& Value() const { return m_value; }
    void SetValue(const QString& value);

protected:
    // Whether the text contains the value by the text rule: ordinal, and without case sensitivity
    // with the letters A to Z lowered on both sides. An empty value is found nowhere.
    bool Contains(const QString& text, bool caseSensitive) const;

private:
    QString m_value;
    QString m_lowerValue;
};

class TAnywhereFilterField : public TStringFilterField
{
public:
    explicit TAnywhereFilterField(TDataObject* owner, TDataObject* container = nullptr);
    ~TAnywhereFilterField() override;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    QString Description() const override;
    QString FieldCaption() const override;
    // The value in any field whose ID lies below the field table's size, by the search pattern
    // language; a book also matches through any of its sections. Empty field texts never match.
    bool Matches(const TDataItem* object, bool caseSensitive) const override;

private:
    // Fields whose texts are made of a known set of characters (numbers, money, Yes/No), and
    // credit fields, whose text is empty when nobody is credited in the role.
    enum TTextKind { tkOther, tkNumber, tkMoney, tkYesNo, tkCredit, tkKindCount };
    struct TSearchField
    {
        const TDataField* field;
        TTextKind kind;
    };

    bool MatchesOne(const TDataItem* object, bool caseSensitive, bool ownValuesOnly) const;
    void Prepare(const TMetaInfo& meta, bool caseSensitive) const;

    // Worked out once per field table, value and case rule instead of once per object: the
    // searched fields, and the kinds of field whose texts cannot hold a character the value needs.
    mutable std::vector<TSearchField> m_fields;
    mutable const TMetaInfo* m_fieldsOf = nullptr;
    mutable int m_fieldsCount = -1;
    mutable QString m_preparedValue;
    mutable bool m_preparedCase = false;
    mutable bool m_literal = true;
    mutable QString m_pattern;
    mutable bool m_skipKind[tkKindCount] = {};
    // For a plain value: the same search on books, without making their texts.
    mutable std::unique_ptr<TBookTextSearch> m_bookSearch;
};

class TLookupStringFilterField : public TStringFilterField
{
public:
    using TStringFilterField::TStringFilterField;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    // The sort form or the name of the field's lookup item, or of any of its items.
    bool Matches(const TDataItem* object, bool caseSensitive) const override;
};

class TCreditFilterField : public TStringFilterField
{
public:
    using TStringFilterField::TStringFilterField;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    // The sort form or the name of any person credited in the field's role.
    bool Matches(const TDataItem* object, bool caseSensitive) const override;
};

// A folder of the tree: the object has the item among its values, or no value when the item is none.
class TLookupFilterField : public TFilterField
{
public:
    using TFilterField::TFilterField;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString Description() const override;
    QString ValueText() const override;
    bool Matches(const TDataItem* object, bool caseSensitive) const override;

    int ItemID() const { return m_itemID; }
    void SetItemID(int id) { m_itemID = id; }
    TLookupItem* Item() const { return m_item; }
    // Also takes the item's ID, so that the description survives the item.
    void SetItem(TLookupItem* item);

private:
    int m_itemID = -1;
    TLookupItem* m_item = nullptr;
};

// A criterion with a lower and an upper bound, both included; -1 stands for no bound.
class TRangedFilterField : public TFilterField
{
public:
    using TFilterField::TFilterField;

    QString Description() const override;
    // The lower and upper bound as the dialog shows them; empty without that bound.
    virtual QString LowText() const = 0;
    virtual QString HighText() const = 0;
};

// The one implementation of the ranged criteria: texts, bounds, stored values and matching. The
// criterion class names the field type; what differs between types (how a bound reads, where it
// is stored, the object's value) is supplied per type in filters.cpp.
template<class TCriterion, class TValue> class TRangeFilterFieldOf : public TRangedFilterField
{
public:
    using TRangedFilterField::TRangedFilterField;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString ValueText() const override;
    QString LowText() const override;
    QString HighText() const override;
    void SaveToIni(TRegIniFile& settings, const QString& key) const override;
    void LoadFromIni(const TRegIniFile& settings, const QString& key) override;
    bool Matches(const TDataItem* object, bool caseSensitive) const override;

    TValue Low() const { return m_low; }
    TValue High() const { return m_high; }
    void SetLow(TValue value) { m_low = value; }
    void SetHigh(TValue value) { m_high = value; }

private:
    TValue m_low = -1;
    TValue m_high = -1;
};

class TIntegerFilterField : public TRangeFilterFieldOf<TIntegerFilterField, int>
{
public:
    using TRangeFilterFieldOf::TRangeFilterFieldOf;
};

// "After" and "Before" include the day itself; a bound takes in the whole of its day.
class TDateFilterField : public TRangeFilterFieldOf<TDateFilterField, TDateTime>
{
public:
    using TRangeFilterFieldOf::TRangeFilterFieldOf;

    // The date format of the texts; empty for the locale's short format. The filter dialog
    // shows ISO dates while it is open.
    static void SetDateFormat(const QString& format);
    static QString DateFormat();
    static QString FormatDate(TDateTime days);
};

class TFloatFilterField : public TRangeFilterFieldOf<TFloatFilterField, double>
{
public:
    using TRangeFilterFieldOf::TRangeFilterFieldOf;

    // Fixed with two decimals, as the descriptions show numbers.
    static QString FormatNumber(double value);
};

extern template class TRangeFilterFieldOf<TIntegerFilterField, int>;
extern template class TRangeFilterFieldOf<TDateFilterField, TDateTime>;
extern template class TRangeFilterFieldOf<TFloatFilterField, double>;

class TBoolFilterField : public TFilterField
{
public:
    enum { No = 0, Yes = 1, YesOrNo = 2 };

    using TFilterField::TFilterField;

    std::unique_ptr<TDataItem> CreateSameClass(TDataObject* owner, TDataObject* container) const override;
    std::unique_ptr<TDataItem> Duplicate(TDataObject* owner, TDataObject* container, bool keepID) const override;
    QString Description() const override;
    QString ValueText() const override;
    void SaveToIni(TRegIniFile& settings, const QString& key) const override;
    void LoadFromIni(const TRegIniFile& settings, const QString& key) override;
    // Objects without a Yes/No value for the field match none of the three.
    bool Matches(const TDataItem* object, bool caseSensitive) const override;

    int Value() const { return m_value; }
    // Anything but 0, 1 or 2 becomes 2.
    void SetValue(int value);

    static QString TextOf(int value);

private:
    int m_value = YesOrNo;
};

// The filter of one level: criteria combined with AND or OR. It owns its criteria.
class TFilterFieldRefList : public TDataFieldRefList
{
public:
    enum { CombineAnd = 0, CombineOr = 1 };

    // The level is the list's kind (2 books, 3 sections).
    TFilterFieldRefList(TDataObject* owner, int level, const TMetaInfo* metaInfo = nullptr);

    // The filter keeps its own format: reading appends to the criteria already held.
    void LoadFromRegistry(TRegIniFile& settings, const QString& key) override;
    void SaveToRegistry(TRegIniFile& settings, const QString& key) const override;

    // Reads the stored filter switched off; criteria naming unknown fields are skipped.
    void LoadFromIni(const TRegIniFile& settings, const QString& key);
    // Writes the combination, case sensitivity and criteria, the count last; not Enabled.
    void SaveToIni(TRegIniFile& settings, const QString& key) const;

    TFilterField* Filter(int position) const { return At<TFilterField>(position); }
    // Appends a criterion made by the field's descriptor; null when the field has no criterion kind.
    TFilterField* AddFieldFilter(TDataField* field);
    TFilterField* AddFilter(std::unique_ptr<TFilterField> filter);
    TAnywhereFilterField* AddAnywhere(const QString& value);
    // Replaces criteria and settings by duplicates of the other list's.
    void CopyFrom(const TFilterFieldRefList& other);
    // The quick search: the criteria are replaced by one anywhere criterion holding the text
    // (none for an empty text), the filter is switched on and made case-insensitive.
    void ApplyQuickSearch(const QString& text);

    int Combination() const { return m_combination; }
    void SetCombination(int value) { m_combination = value == CombineOr ? CombineOr : CombineAnd; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool value) { m_caseSensitive = value; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }

    // Switched on and holding at least one criterion.
    bool IsActive() const { return m_enabled && Count() > 0; }
    // An inactive filter lets everything pass.
    bool Matches(const TDataItem* object) const;
    // "[None]" without criteria, otherwise the criteria joined by " AND " or " OR ".
    QString Description() const;

protected:
    void AddFieldRef(TDataField* field, int extra) override;

private:
    int m_combination = CombineAnd;
    bool m_caseSensitive = false;
    bool m_enabled = true;
};

// The wish list: the books not in the collection. The filter becomes In Collection = No alone,
// switched on.
void ShowWishList(TFilterFieldRefList& filter, const TMetaInfo& metaInfo);
// Switched on and exactly the wish list.
bool IsWishList(const TFilterFieldRefList& filter);
