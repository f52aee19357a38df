/*
 * Builds and evaluates the criteria that decide which items a filter lets through. A field
 * descriptor creates the criterion for its kind of field. TFilterFieldRefList owns the criteria,
 * joins their Matches answers with AND or OR, and saves and loads them under numbered subkeys of
 * one settings key. Text criteria test an ordinal "contains" that lowers ASCII letters unless the
 * test is case-sensitive. The Anywhere criterion caches a field table and a prepared search, which
 * it redoes only when the meta info, the value or the case rule changes. Integer, date and money
 * ranges share one template: TRangeKind supplies their differences, and -1 marks an open bound.
 */
#include "filters.h"

#include "book.h"
#include "booksearch.h"
#include "rootitem.h"
#include "textutil.h"

#include "util/regini.h"

#include <QLocale>

#include <cmath>
#include <typeinfo>

namespace {

// These are value names inside a settings key. Count, Combination and CaseSensitive sit under the
// list's key. Field and the value names sit under each criterion's subkey "key\index".
const QString kField = QStringLiteral("Field");
const QString kStringValue = QStringLiteral("StringValue");
const QString kIntValue1 = QStringLiteral("IntValue1");
const QString kIntValue2 = QStringLiteral("IntValue2");
const QString kDateValue1 = QStringLiteral("DateValue1");
const QString kDateValue2 = QStringLiteral("DateValue2");
const QString kFloatValue1 = QStringLiteral("FloatValue1");
const QString kFloatValue2 = QStringLiteral("FloatValue2");
const QString kBoolValue = QStringLiteral("BoolValue");
const QString kCombination = QStringLiteral("Combination");
const QString kCaseSensitive = QStringLiteral("CaseSensitive");
const QString kCount = QStringLiteral("Count");

// Holds one date format for the whole process, shared by every date criterion. It is a
// function-local static, so it is built on first use. An empty format means the locale's short
// date format, as FormatDate shows.
QString& DateFormatSetting()
{
    static QString format;
    return format;
}

// A stored bound that is not a finite number means no bound.
double SaneBound(double value)
{
    // The range code reads -1 as an open bound. A NaN or infinite number read from the settings
    // therefore becomes -1, so that side of the range is open.
    return std::isfinite(value) ? value : -1.0;
}

char16_t FoldAscii(char16_t c)
{
    // Only A to Z are folded. Accented and other non-ASCII letters are left as they are, so a
    // case-insensitive test still tells them apart by case.
    return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c;
}

// Ordinal search for a needle whose ASCII letters are already lowered, lowering the text's
// ASCII letters as it goes; other characters compare as they are.
bool ContainsFolded(QStringView text, QStringView loweredNeedle)
{
    // An empty needle is found in every text. A needle longer than the text is never found: for
    // text "Abc" and needle "abcd", last is -1 and the result is false.
    const qsizetype n = loweredNeedle.size();
    const qsizetype last = text.size() - n;
    if (n == 0 || last < 0)
        return n == 0;
    const char16_t* t = text.utf16();
    const char16_t* p = loweredNeedle.utf16();
    // A match can start only where the folded text character equals the needle's first character;
    // the inner loop then extends it. Example: text "HeLLo" and needle "ll" first agree at i = 2
    // ("L" folds to "l"). At k = 1 the next "L" also folds to "l", k reaches 2 = n, and the result
    // is true. Nothing is allocated.
    const char16_t first = p[0];
    for (qsizetype i = 0; i <= last; ++i) {
        if (FoldAscii(t[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && FoldAscii(t[i + k]) == p[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// These characters turn a value into a pattern for MatchesPattern instead of a plain search.
// Prepare also leaves them out when it rules fields out by character set.
bool IsPatternCharacter(QChar c)
{
    switch (c.unicode()) {
    case '*':
    case '?':
    case '#':
    case '@':
    case '$':
    case '~':
        return true;
    default:
        return false;
    }
}

// The object's value with the text rule: ordinal "contains", ASCII letters lowered unless the
// test is case-sensitive. The needle comes lowered already for the case-insensitive test.
bool TextHas(const QString& text, const QString& value, const QString& loweredValue, bool caseSensitive)
{
    // An empty value matches nothing here. Only the Anywhere criterion lets an empty value match,
    // and then any non-empty text (see MatchesOne).
    if (value.isEmpty())
        return false;
    return caseSensitive ? text.contains(value, Qt::CaseSensitive) : ContainsFolded(text, loweredValue);
}

bool LookupItemHas(const TLookupItem* item, const QString& value, const QString& loweredValue, bool caseSensitive)
{
    // A null item never matches. Otherwise the sort name is tried first, then the name.
    return item
        && (TextHas(item->GetSortName(), value, loweredValue, caseSensitive)
            || TextHas(item->Name(), value, loweredValue, caseSensitive));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Criteria made by the field descriptors

std::unique_ptr<TFilterField> TDataField::CreateFilterField(TDataObject*)
{
    // A field type without a criterion of its own gives none. LoadFromIni then drops a stored
    // entry for such a field, and AddFieldFilter returns null.
    return nullptr;
}

std::unique_ptr<TFilterField> TStringDataField::CreateFilterField(TDataObject* owner)
{
    // The owner is also passed as container. AddFilter later sets both to the list that takes the
    // criterion.
    return std::make_unique<TStringFilterField>(owner, owner, this);
}

std::unique_ptr<TFilterField> TLookupDataField::CreateFilterField(TDataObject* owner)
{
    return std::make_unique<TLookupStringFilterField>(owner, owner, this);
}

std::unique_ptr<TFilterField> TCreditDataField::CreateFilterField(TDataObject* owner)
{
    return std::make_unique<TCreditFilterField>(owner, owner, this);
}

std::unique_ptr<TFilterField> TBooleanDataField::CreateFilterField(TDataObject* owner)
{
    return std::make_unique<TBoolFilterField>(owner, owner, this);
}

std::unique_ptr<TFilterField> TIntegerDataField::CreateFilterField(TDataObject* owner)
{
    return std::make_unique<TIntegerFilterField>(owner, owner, this);
}

std::unique_ptr<TFilterField> TDateDataField::CreateFilterField(TDataObject* owner)
{
    return std::make_unique<TDateFilterField>(owner, owner, this);
}

std::unique_ptr<TFilterField> TFloatDataField::CreateFilterField(TDataObject* owner)
{
    return std::make_unique<TFloatFilterField>(owner, owner, this);
}

// ---------------------------------------------------------------------------------------------
// TFilterField

QString TFilterField::FieldCaption() const
{
    return Field() ? Field()->GetDisplayLabel() : QStringLiteral("N/A");
}

void TFilterField::SaveToIni(TRegIniFile& settings, const QString& key) const
{
    // A criterion without a field stores -1 here. LoadFromIni reads that back as an Anywhere
    // criterion.
    settings.WriteInteger(key, kField, Field() ? Field()->FieldID() : -1);
}

void TFilterField::LoadFromIni(const TRegIniFile&, const QString&) {}

std::unique_ptr<TFilterField> TFilterField::Clone(TDataObject* owner) const
{
    // The copy goes through the virtual Duplicate with keepID false, so each subclass adds its own
    // value to the copy. The cast relies on Duplicate of a filter returning a filter.
    std::unique_ptr<TDataItem> copy = Duplicate(owner, owner, false);
    return std::unique_ptr<TFilterField>(static_cast<TFilterField*>(copy.release()));
}

// ---------------------------------------------------------------------------------------------
// Text criteria

std::unique_ptr<TDataItem> TStringFilterField::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TStringFilterField>(owner, container);
}

std::unique_ptr<TDataItem> TStringFilterField::Duplicate(TDataObject* owner, TDataObject* container,
                                                         bool keepID) const
{
    auto copy = TFilterField::Duplicate(owner, container, keepID);
    // The value is set through SetValue, so the copy also gets the lowered form.
    static_cast<TStringFilterField*>(copy.get())->SetValue(m_value);
    return copy;
}

void TStringFilterField::SetValue(const QString& value)
{
    m_value = value;
    // The lowered copy is kept so that each case-insensitive test does not lower the value again.
    m_lowerValue = LowerAscii(value);
}

QString TStringFilterField::Description() const
{
    return QStringLiteral("(\"%1\" in %2)").arg(m_value, FieldCaption());
}

QString TStringFilterField::ValueText() const
{
    return m_value;
}

void TStringFilterField::SaveToIni(TRegIniFile& settings, const QString& key) const
{
    TFilterField::SaveToIni(settings, key);
    settings.WriteString(key, kStringValue, m_value);
}

void TStringFilterField::LoadFromIni(const TRegIniFile& settings, const QString& key)
{
    // A missing entry loads an empty value, and an empty value makes Matches false for every
    // object.
    SetValue(settings.ReadString(key, kStringValue, QString()));
}

bool TStringFilterField::Contains(const QString& text, bool caseSensitive) const
{
    return TextHas(text, m_value, m_lowerValue, caseSensitive);
}

bool TStringFilterField::Matches(const TDataItem* object, bool caseSensitive) const
{
    // A null object, a missing field or an empty value never matches. Otherwise the field's text
    // form is searched.
    if (!object || !Field() || m_value.isEmpty())
        return false;
    return Contains(object->getValueAsText(Field()), caseSensitive);
}

// The field is null, so the criterion searches every field of the table and saves its field as -1.
// Without a container, the owner is used in its place.
TAnywhereFilterField::TAnywhereFilterField(TDataObject* owner, TDataObject* container)
    : TStringFilterField(owner, container ? container : owner, nullptr)
{
}

TAnywhereFilterField::~TAnywhereFilterField() = default;

std::unique_ptr<TDataItem> TAnywhereFilterField::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TAnywhereFilterField>(owner, container);
}

QString TAnywhereFilterField::Description() const
{
    return QStringLiteral("(\"%1\" anywhere)").arg(Value());
}

QString TAnywhereFilterField::FieldCaption() const
{
    return QStringLiteral("Anywhere");
}

void TAnywhereFilterField::Prepare(const TMetaInfo& meta, bool caseSensitive) const
{
    // The field table is rebuilt when the criterion meets another meta info, or the same one with
    // a different field count. Each entry pairs a field with the kind of text it shows. IDs that
    // give no field are left out.
    const bool newTable = m_fieldsOf != &meta || m_fieldsCount != meta.FieldCount();
    if (newTable) {
        // Only fields whose IDs lie below the table's size are searched.
        m_fields.clear();
        for (int id = 0; id < meta.FieldCount(); ++id) {
            const TDataField* field = meta.FieldByID(id);
            if (!field)
                continue;
            // The kind chooses the character set that can rule a field out. A credit field also
            // lets MatchesOne skip an item that has no credit in that role.
            TTextKind kind = tkOther;
            if (dynamic_cast<const TIntegerDataField*>(field))
                kind = tkNumber;
            else if (dynamic_cast<const TFloatDataField*>(field))
                kind = tkMoney;
            else if (dynamic_cast<const TBooleanDataField*>(field))
                kind = tkYesNo;
            else if (field->IsCredit())
                kind = tkCredit;
            m_fields.push_back({field, kind});
        }
        m_fieldsOf = &meta;
        m_fieldsCount = meta.FieldCount();
    }
    // Matches calls Prepare for every object, so this early return keeps the per-object cost to
    // three comparisons while the table, value and case rule stay the same.
    if (!newTable && m_preparedValue == Value() && m_preparedCase == caseSensitive)
        return;
    m_preparedValue = Value();
    m_preparedCase = caseSensitive;
    // A value with none of the pattern characters is literal, and so is an empty value.
    m_literal = std::none_of(m_preparedValue.begin(), m_preparedValue.end(), IsPatternCharacter);
    // "*" followed by a value without pattern characters finds the value anywhere: a plain
    // search gives the same answer without walking the pattern.
    m_pattern = m_literal ? QString() : QLatin1Char('*') + m_preparedValue;

    // A text can hold the value only when it holds every plain character of it. Numbers, money
    // and Yes/No are written with few characters, so most values rule those fields out before
    // their texts are made at all.
    const QString money = FormatMoney(-1234567890) + FormatMoney(1234567890);
    // These sets are indexed by text kind. The money set holds every character FormatMoney writes
    // for a negative and a positive amount, plus the digits.
    const QString charsets[] = {QString(), QStringLiteral("0123456789-"), money + "0123456789",
                                QStringLiteral("YesNo")};
    for (int kind = tkNumber; kind <= tkYesNo; ++kind) {
        const QString& allowed = charsets[kind];
        // A kind is skipped when some non-pattern character of the value is missing from its set.
        // Example: "12" rules out Yes/No ("1" is not in "YesNo") but not numbers. "Yes" rules out
        // numbers because "Y" is not a digit or "-". Without case sensitivity, "yes" still fits
        // "YesNo".
        m_skipKind[kind] = std::any_of(m_preparedValue.begin(), m_preparedValue.end(), [&](QChar c) {
            if (IsPatternCharacter(c))
                return false;
            if (caseSensitive)
                return !allowed.contains(c);
            const char16_t folded = FoldAscii(c.unicode());
            return std::none_of(allowed.begin(), allowed.end(),
                                [&](QChar a) { return FoldAscii(a.unicode()) == folded; });
        });
    }

    // The fast book search is built only for a non-empty literal value, and only over the fields
    // not ruled out. Patterns and empty values go through MatchesOne instead.
    m_bookSearch.reset();
    if (m_literal && !m_preparedValue.isEmpty()) {
        std::vector<const TDataField*> searched;
        for (const TSearchField& entry : m_fields) {
            if (!m_skipKind[entry.kind])
                searched.push_back(entry.field);
        }
        m_bookSearch = std::make_unique<TBookTextSearch>(searched, m_preparedValue, caseSensitive);
    }
}

bool TAnywhereFilterField::Matches(const TDataItem* object, bool caseSensitive) const
{
    if (!object)
        return false;
    const TRootItem* root = object->GetRoot();
    if (!root)
        return false;
    Prepare(root->MetaInfo(), caseSensitive);
    // Only an object whose dynamic type is exactly TBook takes the fast path. Its answer is
    // returned as is, without the sub-item pass below. Subclasses and other items use the
    // per-field search.
    if (m_bookSearch && typeid(*object) == typeid(TBook))
        return m_bookSearch->Matches(static_cast<const TBook&>(*object));
    if (MatchesOne(object, caseSensitive, false))
        return true;
    TDataRefList subItems;
    // AddSubItemsTo is not const, hence the cast. Each collected sub-item is searched on its own.
    const_cast<TDataItem*>(object)->AddSubItemsTo(subItems);
    for (const TDataItem* sub : subItems) {
        // The texts a section takes from its book were just searched in the book.
        if (MatchesOne(sub, caseSensitive, true))
            return true;
    }
    return false;
}

bool TAnywhereFilterField::MatchesOne(const TDataItem* object, bool caseSensitive, bool ownValuesOnly) const
{
    const bool emptyValue = m_preparedValue.isEmpty();
    // An item of its own (not a section) shows the credits of its own list; without a credit in
    // the role the text is empty and need not be made.
    const bool ownCredits = !object->OwnerItem();
    for (const TSearchField& entry : m_fields) {
        if (m_skipKind[entry.kind])
            continue;
        if (entry.kind == tkCredit && ownCredits) {
            const TCreditList* credits = object->getValueAsCreditList(entry.field, false);
            if (!credits || credits->HasNoRole(entry.field->FieldID()))
                continue;
        }
        QString text;
        // For a sub-item only the values it holds itself are searched. When OwnValueText returns
        // false, the field has no value of the sub-item's own and is skipped.
        if (ownValuesOnly) {
            if (!object->OwnValueText(entry.field, text))
                continue;
        } else {
            text = object->getValueAsText(entry.field);
        }
        if (text.isEmpty())
            continue;
        // For a literal value, an empty value matches any non-empty text, and any other value
        // needs a contains test. For a pattern, MatchesPattern runs with the value behind a
        // leading "*".
        if (m_literal ? emptyValue || Contains(text, caseSensitive) : MatchesPattern(text, m_pattern, caseSensitive))
            return true;
    }
    return false;
}

std::unique_ptr<TDataItem> TLookupStringFilterField::CreateSameClass(TDataObject* owner,
                                                                     TDataObject* container) const
{
    return std::make_unique<TLookupStringFilterField>(owner, container);
}

bool TLookupStringFilterField::Matches(const TDataItem* object, bool caseSensitive) const
{
    const TDataField* field = Field();
    if (!object || !field || Value().isEmpty())
        return false;
    // A single-valued field tests its one lookup item. A multi-valued field matches when any item
    // of its list does; the lowered value is made once, before the loop.
    if (!field->IsMultiValued())
        return LookupItemHas(object->getValueAsLookupItem(field, true), Value(), LowerAscii(Value()), caseSensitive);
    const TLookupItemRefList* items = object->getValueAsLookupItemRefList(field, true);
    if (!items)
        return false;
    const QString lowered = LowerAscii(Value());
    for (int i = 0; i < items->Count(); ++i) {
        if (LookupItemHas(items->Item(i), Value(), lowered, caseSensitive))
            return true;
    }
    return false;
}

std::unique_ptr<TDataItem> TCreditFilterField::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TCreditFilterField>(owner, container);
}

bool TCreditFilterField::Matches(const TDataItem* object, bool caseSensitive) const
{
    const TDataField* field = Field();
    if (!object || !field || Value().isEmpty())
        return false;
    const TCreditList* credits = object->getValueAsCreditList(field, true);
    if (!credits)
        return false;
    const QString lowered = LowerAscii(Value());
    for (int i = 0; i < credits->Count(); ++i) {
        const TCreditItem* credit = credits->Credit(i);
        // Only credits whose role equals this criterion's field ID count, and then the person's
        // sort name or name must hold the value. Credits in other roles on the same item are
        // ignored.
        if (credit->Role() == field->FieldID() && LookupItemHas(credit->Person(), Value(), lowered, caseSensitive))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Folder criterion

std::unique_ptr<TDataItem> TLookupFilterField::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TLookupFilterField>(owner, container);
}

std::unique_ptr<TDataItem> TLookupFilterField::Duplicate(TDataObject* owner, TDataObject* container,
                                                         bool keepID) const
{
    auto copy = TFilterField::Duplicate(owner, container, keepID);
    auto* filter = static_cast<TLookupFilterField*>(copy.get());
    // Both the ID and the item pointer are copied. The ID lets ValueText find a caption when no
    // item pointer is held.
    filter->m_itemID = m_itemID;
    filter->m_item = m_item;
    return copy;
}

void TLookupFilterField::SetItem(TLookupItem* item)
{
    m_item = item;
    m_itemID = item ? item->GetID() : -1;
}

QString TLookupFilterField::Description() const
{
    return QStringLiteral("(%1 is %2)").arg(FieldCaption(), ValueText());
}

QString TLookupFilterField::ValueText() const
{
    // The caption comes from the held item first. Failing that, it is the item with the stored ID
    // in the field's lookup list, else the "[item not found]" text.
    if (m_item)
        return m_item->GetCaption();
    const TRootItem* root = GetRoot();
    const TLookupList* list = root && Field() ? root->LookupListForField(Field()) : nullptr;
    const TLookupItem* found = list && m_itemID != -1 ? list->FindLookupByID(m_itemID) : nullptr;
    return found ? found->GetCaption() : QStringLiteral("[item not found]");
}

bool TLookupFilterField::Matches(const TDataItem* object, bool) const
{
    if (!object || !Field())
        return false;
    return object->HasLookupValue(Field(), m_item, true, false);
}

// ---------------------------------------------------------------------------------------------
// Ranges

QString TRangedFilterField::Description() const
{
    return QStringLiteral("(%1 %2)").arg(FieldCaption(), ValueText());
}

void TDateFilterField::SetDateFormat(const QString& format)
{
    DateFormatSetting() = format;
}

QString TDateFilterField::DateFormat()
{
    return DateFormatSetting();
}

QString TDateFilterField::FormatDate(TDateTime days)
{
    const QDate date = DaysToDate(days);
    const QString& format = DateFormatSetting();
    // With no format set, the locale's short form is used. Otherwise QDate::toString applies the
    // set format.
    return format.isEmpty() ? QLocale().toString(date, QLocale::ShortFormat) : date.toString(format);
}

QString TFloatFilterField::FormatNumber(double value)
{
    // The result has two decimals, the locale's decimal mark and no grouping. Example: 1234.5
    // reads "1234.50" in an English locale.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2);
}

namespace {

// What a field type brings to the shared range code: how a bound reads, the names its bounds
// are stored under, and the object's value in the form the bounds are compared in.
template<class TCriterion> struct TRangeKind;

template<> struct TRangeKind<TIntegerFilterField>
{
    static constexpr const char* kLow = "At least %1";
    static constexpr const char* kHigh = "At most %1";
    static const QString& LowKey() { return kIntValue1; }
    static const QString& HighKey() { return kIntValue2; }
    static QString Format(int value) { return QString::number(value); }
    static void Write(TRegIniFile& settings, const QString& key, const QString& name, int value)
    {
        settings.WriteInteger(key, name, value);
    }
    static int Read(const TRegIniFile& settings, const QString& key, const QString& name)
    {
        // A missing entry reads as -1, an open bound.
        return settings.ReadInteger(key, name, -1);
    }
    static int ValueOf(const TDataItem& object, const TDataField* field) { return object.getValueAsInteger(field); }
    static int Compared(int bound) { return bound; }
};

template<> struct TRangeKind<TDateFilterField>
{
    static constexpr const char* kLow = "After %1";
    static constexpr const char* kHigh = "Before %1";
    static const QString& LowKey() { return kDateValue1; }
    static const QString& HighKey() { return kDateValue2; }
    static QString Format(TDateTime value) { return TDateFilterField::FormatDate(value); }
    static void Write(TRegIniFile& settings, const QString& key, const QString& name, TDateTime value)
    {
        settings.WriteFloat(key, name, value);
    }
    static TDateTime Read(const TRegIniFile& settings, const QString& key, const QString& name)
    {
        return SaneBound(settings.ReadFloat(key, name, -1.0));
    }
    // Whole days: a bound takes in the whole of its day, whatever the time of the value.
    static TDateTime ValueOf(const TDataItem& object, const TDataField* field)
    {
        // Both the value and the bounds are cut to whole days. Example: a value at day 12.75
        // floors to 12, so it passes "Before 12" even though its time falls later that day.
        return std::floor(object.getValueAsDate(field));
    }
    static TDateTime Compared(TDateTime bound) { return std::floor(bound); }
};

template<> struct TRangeKind<TFloatFilterField>
{
    static constexpr const char* kLow = "At least %1";
    static constexpr const char* kHigh = "At most %1";
    static const QString& LowKey() { return kFloatValue1; }
    static const QString& HighKey() { return kFloatValue2; }
    static QString Format(double value) { return TFloatFilterField::FormatNumber(value); }
    static void Write(TRegIniFile& settings, const QString& key, const QString& name, double value)
    {
        settings.WriteFloat(key, name, value);
    }
    static double Read(const TRegIniFile& settings, const QString& key, const QString& name)
    {
        return SaneBound(settings.ReadFloat(key, name, -1.0));
    }
    static double ValueOf(const TDataItem& object, const TDataField* field) { return object.getValueAsFloat(field); }
    static double Compared(double bound) { return bound; }
};

} // namespace

template<class TCriterion, class TValue>
std::unique_ptr<TDataItem> TRangeFilterFieldOf<TCriterion, TValue>::CreateSameClass(
    TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TCriterion>(owner, container);
}

template<class TCriterion, class TValue>
std::unique_ptr<TDataItem> TRangeFilterFieldOf<TCriterion, TValue>::Duplicate(
    TDataObject* owner, TDataObject* container, bool keepID) const
{
    auto copy = TRangedFilterField::Duplicate(owner, container, keepID);
    auto* filter = static_cast<TRangeFilterFieldOf*>(copy.get());
    filter->m_low = m_low;
    filter->m_high = m_high;
    return copy;
}

template<class TCriterion, class TValue> QString TRangeFilterFieldOf<TCriterion, TValue>::ValueText() const
{
    using Kind = TRangeKind<TCriterion>;
    // -1 on a side means that side is open. Examples: low 5 and high -1 give "At least 5"; low 5
    // and high 10 give "Between 5 and 10"; both open give "N/A".
    if (m_low == -1 && m_high == -1)
        return QStringLiteral("N/A");
    if (m_high == -1)
        return LowText();
    if (m_low == -1)
        return HighText();
    return QStringLiteral("Between %1 and %2").arg(Kind::Format(m_low), Kind::Format(m_high));
}

template<class TCriterion, class TValue> QString TRangeFilterFieldOf<TCriterion, TValue>::LowText() const
{
    using Kind = TRangeKind<TCriterion>;
    // The text is empty when the low bound is open; HighText below follows the same rule.
    return m_low == -1 ? QString() : QString::fromLatin1(Kind::kLow).arg(Kind::Format(m_low));
}

template<class TCriterion, class TValue> QString TRangeFilterFieldOf<TCriterion, TValue>::HighText() const
{
    using Kind = TRangeKind<TCriterion>;
    return m_high == -1 ? QString() : QString::fromLatin1(Kind::kHigh).arg(Kind::Format(m_high));
}

template<class TCriterion, class TValue>
void TRangeFilterFieldOf<TCriterion, TValue>::SaveToIni(TRegIniFile& settings, const QString& key) const
{
    using Kind = TRangeKind<TCriterion>;
    // The base writes the field ID first. Both bounds follow, and an open bound is written as -1.
    TRangedFilterField::SaveToIni(settings, key);
    Kind::Write(settings, key, Kind::LowKey(), m_low);
    Kind::Write(settings, key, Kind::HighKey(), m_high);
}

template<class TCriterion, class TValue>
void TRangeFilterFieldOf<TCriterion, TValue>::LoadFromIni(const TRegIniFile& settings, const QString& key)
{
    using Kind = TRangeKind<TCriterion>;
    // The field is not set here: the list picks the criterion by its stored field ID before this
    // is called. A missing bound reads as -1, an open side.
    m_low = Kind::Read(settings, key, Kind::LowKey());
    m_high = Kind::Read(settings, key, Kind::HighKey());
}

template<class TCriterion, class TValue>
bool TRangeFilterFieldOf<TCriterion, TValue>::Matches(const TDataItem* object, bool) const
{
    using Kind = TRangeKind<TCriterion>;
    if (!object || !Field())
        return false;
    const TValue value = Kind::ValueOf(*object, Field());
    // Both bounds are inclusive. Example for integers: with low 3 and high -1, the value 3 matches
    // and the value 2 fails.
    return (m_low == -1 || value >= Kind::Compared(m_low)) && (m_high == -1 || value <= Kind::Compared(m_high));
}

// The member definitions live only in this file, so each range class gets its explicit
// instantiation here.
template class TRangeFilterFieldOf<TIntegerFilterField, int>;
template class TRangeFilterFieldOf<TDateFilterField, TDateTime>;
template class TRangeFilterFieldOf<TFloatFilterField, double>;

// ---------------------------------------------------------------------------------------------
// Yes/No

std::unique_ptr<TDataItem> TBoolFilterField::CreateSameClass(TDataObject* owner, TDataObject* container) const
{
    return std::make_unique<TBoolFilterField>(owner, container);
}

std::unique_ptr<TDataItem> TBoolFilterField::Duplicate(TDataObject* owner, TDataObject* container,
                                                       bool keepID) const
{
    auto copy = TFilterField::Duplicate(owner, container, keepID);
    static_cast<TBoolFilterField*>(copy.get())->m_value = m_value;
    return copy;
}

void TBoolFilterField::SetValue(int value)
{
    // Any value other than No or Yes is stored as YesOrNo, so a stray stored number loads as "Yes
    // or No".
    m_value = value == No || value == Yes ? value : YesOrNo;
}

QString TBoolFilterField::TextOf(int value)
{
    switch (value) {
    case No: return QStringLiteral("No");
    case Yes: return QStringLiteral("Yes");
    default: return QStringLiteral("Yes or No");
    }
}

QString TBoolFilterField::Description() const
{
    return QStringLiteral("(%1 is %2)").arg(FieldCaption(), ValueText());
}

QString TBoolFilterField::ValueText() const
{
    return TextOf(m_value);
}

void TBoolFilterField::SaveToIni(TRegIniFile& settings, const QString& key) const
{
    TFilterField::SaveToIni(settings, key);
    settings.WriteInteger(key, kBoolValue, m_value);
}

void TBoolFilterField::LoadFromIni(const TRegIniFile& settings, const QString& key)
{
    SetValue(settings.ReadInteger(key, kBoolValue, YesOrNo));
}

bool TBoolFilterField::Matches(const TDataItem* object, bool) const
{
    if (!object || !Field())
        return false;
    const int value = object->getValueAsBoolean(Field());
    // An object whose value is neither No nor Yes fails every Yes/No criterion, YesOrNo included.
    if (value != No && value != Yes)
        return false;
    return m_value == YesOrNo || m_value == value;
}

// ---------------------------------------------------------------------------------------------
// TFilterFieldRefList

TFilterFieldRefList::TFilterFieldRefList(TDataObject* owner, int level, const TMetaInfo* metaInfo)
    : TDataFieldRefList(owner, level, metaInfo)
{
}

void TFilterFieldRefList::LoadFromRegistry(TRegIniFile& settings, const QString& key)
{
    // Registry and INI storage share one layout; the save below does the same.
    LoadFromIni(settings, key);
}

void TFilterFieldRefList::SaveToRegistry(TRegIniFile& settings, const QString& key) const
{
    SaveToIni(settings, key);
}

void TFilterFieldRefList::LoadFromIni(const TRegIniFile& settings, const QString& key)
{
    const int stored = settings.ReadInteger(key, kCount, 0);
    // A stored count above kMaxStoredFieldListCount loads no criteria at all. The combination and
    // the case rule are still read.
    const int count = stored <= kMaxStoredFieldListCount ? stored : 0;
    SetCombination(settings.ReadInteger(key, kCombination, CombineAnd));
    m_caseSensitive = settings.ReadBool(key, kCaseSensitive, false);
    // A filter is always off after a start; its criteria wait for Filter On/Off.
    m_enabled = false;
    const TMetaInfo* meta = MetaInfo();
    for (int i = 0; i < count; ++i) {
        const QString entry = key + QLatin1Char('\\') + QString::number(i);
        // A missing Field entry reads as ID 1, and -1 gives the Anywhere criterion. An unknown ID,
        // or a field type without a criterion, drops the entry, so the loaded list can be shorter
        // than Count.
        const int fieldID = settings.ReadInteger(entry, kField, 1);
        std::unique_ptr<TFilterField> filter;
        if (fieldID == -1) {
            filter = std::make_unique<TAnywhereFilterField>(this);
        } else if (TDataField* field = meta ? meta->FieldByID(fieldID) : nullptr) {
            filter = field->CreateFilterField(this);
        }
        if (!filter)
            continue;
        filter->LoadFromIni(settings, entry);
        AddFilter(std::move(filter));
    }
}

void TFilterFieldRefList::SaveToIni(TRegIniFile& settings, const QString& key) const
{
    settings.WriteInteger(key, kCombination, m_combination);
    settings.WriteBool(key, kCaseSensitive, m_caseSensitive);
    // Count is written last, after every criterion subkey. Subkeys beyond Count left from an
    // earlier, longer list are not read back, because LoadFromIni stops at Count.
    for (int i = 0; i < Count(); ++i)
        Filter(i)->SaveToIni(settings, key + QLatin1Char('\\') + QString::number(i));
    settings.WriteInteger(key, kCount, Count());
}

TFilterField* TFilterFieldRefList::AddFieldFilter(TDataField* field)
{
    return field ? AddFilter(field->CreateFilterField(this)) : nullptr;
}

TFilterField* TFilterFieldRefList::AddFilter(std::unique_ptr<TFilterField> filter)
{
    if (!filter)
        return nullptr;
    // The pointer is taken before ownership moves to the list. Owner and container are both set to
    // the list, whatever the criterion was created with.
    TFilterField* raw = filter.get();
    raw->SetOwner(this);
    raw->SetContainer(this);
    AddOwned(std::move(filter));
    return raw;
}

TAnywhereFilterField* TFilterFieldRefList::AddAnywhere(const QString& value)
{
    auto filter = std::make_unique<TAnywhereFilterField>(this);
    filter->SetValue(value);
    return static_cast<TAnywhereFilterField*>(AddFilter(std::move(filter)));
}

void TFilterFieldRefList::AddFieldRef(TDataField* field, int)
{
    // A field reference added to this list becomes a criterion for that field; the int argument is
    // not used.
    AddFieldFilter(field);
}

void TFilterFieldRefList::CopyFrom(const TFilterFieldRefList& other)
{
    // Copying onto itself returns early, because FreeAll would otherwise delete the very criteria
    // about to be cloned.
    if (&other == this)
        return;
    FreeAll();
    // Each criterion is cloned with this list as owner. The copies are separate objects, and their
    // values come with them through Duplicate.
    for (int i = 0; i < other.Count(); ++i)
        AddFilter(other.Filter(i)->Clone(this));
    m_combination = other.m_combination;
    m_caseSensitive = other.m_caseSensitive;
    m_enabled = other.m_enabled;
}

void TFilterFieldRefList::ApplyQuickSearch(const QString& text)
{
    // Quick search replaces every criterion. Empty text leaves an enabled list with no criteria;
    // any other text gives one Anywhere criterion that is tested case-insensitively.
    FreeAll();
    if (!text.isEmpty())
        AddAnywhere(text);
    m_enabled = true;
    m_caseSensitive = false;
}

bool TFilterFieldRefList::Matches(const TDataItem* object) const
{
    if (!IsActive())
        return true;
    // With OR the first matching criterion decides, and with AND the first failing one does; the
    // later criteria are not evaluated.
    if (m_combination == CombineOr) {
        for (int i = 0; i < Count(); ++i) {
            if (Filter(i)->Matches(object, m_caseSensitive))
                return true;
        }
        return false;
    }
    for (int i = 0; i < Count(); ++i) {
        if (!Filter(i)->Matches(object, m_caseSensitive))
            return false;
    }
    return true;
}

QString TFilterFieldRefList::Description() const
{
    // An empty list reads "[None]". Otherwise the criterion descriptions are joined, for example
    // "(\"x\" anywhere) AND (Year At least 5)".
    if (Count() == 0)
        return QStringLiteral("[None]");
    const QString glue = m_combination == CombineOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    QStringList parts;
    parts.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        parts.append(Filter(i)->Description());
    return parts.join(glue);
}

void ShowWishList(TFilterFieldRefList& filter, const TMetaInfo& metaInfo)
{
    filter.FreeAll();
    // The wish list holds the items whose fidInCollection value is No. If that field is missing,
    // or its criterion is not a Yes/No one, the list stays empty but is still enabled.
    if (auto* criterion = dynamic_cast<TBoolFilterField*>(filter.AddFieldFilter(metaInfo.FieldByID(fidInCollection))))
        criterion->SetValue(TBoolFilterField::No);
    filter.SetEnabled(true);
}

bool IsWishList(const TFilterFieldRefList& filter)
{
    // Recognises only the shape ShowWishList makes. An inactive list, an extra criterion, another
    // field or another value gives false.
    if (!filter.IsActive() || filter.Count() != 1)
        return false;
    const auto* criterion = dynamic_cast<const TBoolFilterField*>(filter.Filter(0));
    return criterion && criterion->Field() && criterion->Field()->FieldID() == fidInCollection
        && criterion->Value() == TBoolFilterField::No;
}
