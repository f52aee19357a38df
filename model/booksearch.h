#pragma once

// The "anywhere" search of the filters on a book: the same answer as looking for a plain phrase
// in the display text of every searched field of the book and in the own texts of its sections,
// but read where each value is held, so that searching a whole collection makes no texts. Lookup
// names are searched one by one instead of joined, where a join cannot make a match of its own,
// and each lookup item is searched once, not once per book that has it.

#include "textutil.h"

#include <array>
#include <vector>

class TBook;
class TBookSection;
class TCreditList;
class TDataField;
class TLookupItem;
class TLookupItemRefList;
class TPartialDate;
template<class T> struct TFieldBinding;

class TBookTextSearch
{
public:
    // Every field given is searched (callers leave out those whose texts cannot hold the phrase);
    // the phrase is plain and not empty.
    TBookTextSearch(const std::vector<const TDataField*>& fields, const QString& phrase, bool caseSensitive);
    ~TBookTextSearch();
    TBookTextSearch(const TBookTextSearch&) = delete;
    TBookTextSearch& operator=(const TBookTextSearch&) = delete;

    // The book's fields, or any of its sections' own values.
    bool Matches(const TBook& book) const;

private:
    // Where the values of one level (the book, or a section) are searched, by kind of value.
    template<class T> struct TLevel
    {
        struct TDate
        {
            TPartialDate& (*date)(const T&);
            bool text = false; // the date's own field
            bool year = false; // the field of its year
        };
        struct TOther
        {
            const TFieldBinding<T>* row;
            int fieldID;
        };
        std::vector<QString T::*> texts;
        std::vector<TLookupItem * T::*> lookups;
        std::vector<TLookupItemRefList& (*)(const T&)> lists;
        std::vector<TDate> dates;
        std::vector<int T::*> counts; // 0 shows as no text
        std::vector<int T::*> numbers; // always shown
        std::vector<int T::*> issueNumbers; // kNoIssueNr shows as no text
        std::vector<TOther> others; // money and Yes/No: their texts are made
        TCreditList& (*credits)(const T&) = nullptr;
        std::vector<int> roles;
        std::array<bool, 128> roleSearched {};

        void Add(const TFieldBinding<T>& row, int fieldID);
    };

    template<class T> bool LevelHas(const T& item, const TLevel<T>& level) const;
    bool ItemHas(const TLookupItem* item) const;
    bool ListHas(const TLookupItemRefList& list) const;
    template<class T> bool CreditsHave(const TCreditList& credits, const TLevel<T>& level) const;
    bool DateHas(const TPartialDate& date) const;
    bool NumberHas(int value) const;

    TPhraseFinder m_finder;
    // A phrase without ";" that does not start with a space is found in a text of names joined by
    // "; " exactly when it is found in one of the names.
    bool m_namesApart;
    TLevel<TBook> m_book;
    TLevel<TBookSection> m_mainSection; // the book's values held in its main section
    std::vector<const TDataField*> m_bookTexts; // fields answered by the book's text function
    TLevel<TBookSection> m_section; // the own values of a section
    std::vector<const TDataField*> m_sectionTexts; // fields answered by the section's own-text function
    // The long month names with a space, for dates of a month and year.
    std::array<QString, 13> m_monthPrefixes;
    // False when the phrase holds a character that no text of a complete date can hold.
    bool m_dayDatesCanHold = true;
    // Answers remembered by a key other than 0.
    class TAnswers
    {
    public:
        // 1 yes, 0 no, -1 not known.
        int Find(quint64 key);
        void Insert(quint64 key, bool answer);
        void Clear();

    private:
        size_t SlotOf(quint64 key) const;

        std::vector<quint64> m_slots; // the key shifted left by one with the answer; 0 free
        size_t m_used = 0;
        int m_shift = 64;
        // The answers asked for last, by a few bits of the key: small enough to stay in the
        // nearest cache, where the values most books share (formats, languages, years) stay.
        std::array<quint64, 512> m_recent {};
    };
    // Whether a lookup item's caption holds the phrase, and the text of a date by its year item,
    // month and day: right while no lookup text anywhere changes and the preference for sort
    // names stays, which every search checks first.
    mutable TAnswers m_items;
    mutable TAnswers m_dates;
    mutable quint64 m_generation = 0;
    mutable bool m_answered = false;
    mutable bool m_sortNames = false;
};
