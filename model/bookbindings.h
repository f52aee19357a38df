#pragma once

// One binding table per level of a book: for every stored value, which field it is and where
// the value lives. Reading a value by field ID, copying, comparing, writing and reading the
// file record all walk the same rows, so a new value is one member and one row.
//
// A table's rows stand in file order. A few rows are no field but a place in the record where
// something else is written (the thumbnail, the main section, the sections); the class that
// owns the table handles those itself.

#include "book.h"
#include "filer.h"

#include <array>
#include <initializer_list>
#include <vector>

enum class TValueKind {
    Text, // QString
    Count, // int, 0 shows as empty text (rating, pages)
    Number, // int, always shown (printing, sizes)
    IssueNr, // int, kNoIssueNr shows as empty text
    Money, // qint64 in units of 1/10000
    Flag, // bool, "Yes" or "No"
    Lookup, // one lookup item of the field's list
    PartialDate, // a partial date; its year is a lookup field of its own
    RefList, // several lookup items of the field's list
    Credits, // the credit list: one row for every credit role
    // Places in the record that are no field of this level:
    Thumbnail,
    MainSection,
    Sections,
};

template<class T> struct TFieldBinding
{
    TValueKind kind;
    int fieldID = 0; // for a partial date the date field
    int yearID = 0; // for a partial date the field of its year
    QString T::*text = nullptr;
    int T::*number = nullptr;
    qint64 T::*money = nullptr;
    bool T::*flag = nullptr;
    TLookupItem* T::*lookup = nullptr;
    TPartialDate& (*date)(const T&) = nullptr;
    TLookupItemRefList& (*list)(const T&) = nullptr;
    TCreditList& (*credits)(const T&) = nullptr;

    bool IsPlace() const { return kind >= TValueKind::Thumbnail; }

    // The value as the item lists show it; false when this row does not hold fieldID.
    bool Text(const T& item, int id, QString& out) const;
    bool Integer(const T& item, int id, int& out) const;
    bool LookupItem(const T& item, int id, TLookupItem*& out) const;
    bool SetLookupItem(T& item, int id, TLookupItem* value) const;
    bool Date(const T& item, int id, TDateTime& out) const;
    bool Boolean(const T& item, int& out) const;

    void Copy(const T& from, T& to) const;
    bool Same(const T& a, const T& b) const;
    void Save(const T& item, TCryptWriter& writer) const;
    void Load(T& item, TCryptReader& reader) const;
};

template<class T> class TFieldBindings
{
public:
    TFieldBindings(std::initializer_list<TFieldBinding<T>> rows);

    // In file order, places included.
    const std::vector<TFieldBinding<T>>& Rows() const { return m_rows; }
    // The row that holds a field (a partial date holds its year too, the credit list every
    // credit role), or null.
    const TFieldBinding<T>* Find(int fieldID) const
    {
        if (fieldID < 0 || fieldID >= kMaxFieldID)
            return nullptr;
        const qint8 at = m_index[size_t(fieldID)];
        return at < 0 ? nullptr : &m_rows[size_t(at)];
    }

    // Every field ID the table holds, the credit roles included.
    std::vector<int> FieldIDs() const;

    void CopyAll(const T& from, T& to) const;
    bool SameAll(const T& a, const T& b) const;
    // Asks the processor for the memory the item's values point to, so that writing many
    // items waits for many of those reads at once instead of one after another.
    void Prefetch(const T& item) const;

    static constexpr int kMaxFieldID = 128;

private:
    std::vector<TFieldBinding<T>> m_rows;
    std::array<qint8, kMaxFieldID> m_index;
};

// The book level: the book's own values (the main section's are in the section table).
const TFieldBindings<TBook>& BookBindings();
// The section level: the values of the main section and of every section.
const TFieldBindings<TBookSection>& SectionBindings();

// ---------------------------------------------------------------------------------------------
// Row makers, one per kind

namespace binding {

template<class T> TFieldBinding<T> Text(int id, QString T::*member)
{
    TFieldBinding<T> row {TValueKind::Text, id};
    row.text = member;
    return row;
}

template<class T> TFieldBinding<T> Count(int id, int T::*member)
{
    TFieldBinding<T> row {TValueKind::Count, id};
    row.number = member;
    return row;
}

template<class T> TFieldBinding<T> Number(int id, int T::*member)
{
    TFieldBinding<T> row {TValueKind::Number, id};
    row.number = member;
    return row;
}

template<class T> TFieldBinding<T> IssueNr(int id, int T::*member)
{
    TFieldBinding<T> row {TValueKind::IssueNr, id};
    row.number = member;
    return row;
}

template<class T> TFieldBinding<T> Money(int id, qint64 T::*member)
{
    TFieldBinding<T> row {TValueKind::Money, id};
    row.money = member;
    return row;
}

template<class T> TFieldBinding<T> Flag(int id, bool T::*member)
{
    TFieldBinding<T> row {TValueKind::Flag, id};
    row.flag = member;
    return row;
}

template<class T> TFieldBinding<T> Lookup(int id, TLookupItem* T::*member)
{
    TFieldBinding<T> row {TValueKind::Lookup, id};
    row.lookup = member;
    return row;
}

template<class T> TFieldBinding<T> Date(int dateID, int yearID, TPartialDate& (*get)(const T&))
{
    TFieldBinding<T> row {TValueKind::PartialDate, dateID, yearID};
    row.date = get;
    return row;
}

template<class T> TFieldBinding<T> List(int id, TLookupItemRefList& (*get)(const T&))
{
    TFieldBinding<T> row {TValueKind::RefList, id};
    row.list = get;
    return row;
}

template<class T> TFieldBinding<T> Credits(TCreditList& (*get)(const T&))
{
    TFieldBinding<T> row {TValueKind::Credits, 0};
    row.credits = get;
    return row;
}

template<class T> TFieldBinding<T> Place(TValueKind kind)
{
    return TFieldBinding<T> {kind, 0};
}

} // namespace binding
