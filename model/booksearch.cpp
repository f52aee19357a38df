/*
 * Answers whether a book holds the phrase by reading each searched value where it is stored, so no
 * display texts are built for the whole record. The constructor sorts the fields by their
 * bindings. Each field goes into one of three places: a per-kind table for the book, one for its
 * main section, or a list answered by the book's text function. Separately, a table and a list are
 * made for each section's own values. Matches walks these in a fixed order and stops at the first
 * hit. Lookup items and dates are searched once and their answers kept in two TAnswers tables.
 * Those tables are emptied whenever the lookup text generation or the sort-name preference
 * changes.
 */
#include "booksearch.h"

#include "book.h"
#include "bookbindings.h"
#include "fields.h"
#include "modelsettings.h"
#include "rootitem.h"

#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

// Whether a short date text of the display locale (or the text of an invalid date) can hold the
// phrase, by the characters it can be made of. Only formats made of day, month and year numbers
// are worked out; with names in the format every phrase may be found.
bool DayDatesCanHold(const QString& phrase, bool caseSensitive)
{
    // Start from every character an invalid-date text, a signed number or a grouped number of the
    // locale can show, then add the format's literal characters.
    const QLocale& locale = DisplayLocale();
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString possible = QStringLiteral("[Invalid]0123456789-+") + locale.negativeSign() + locale.positiveSign()
        + locale.toString(qlonglong(1234567890)) + locale.toString(qlonglong(-1));
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Quoted text is copied into the date as written, so its characters are possible too.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            possible += c;
            continue;
        }
        const bool letter
            = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        if (quoted || !letter) {
            possible += c;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        // d, dd, M and MM are numbers, while longer d or M runs are day or month names; a y run of
        // any length is a number. Any other letter may give words, so everything is possible.
        const bool number = (c == QLatin1Char('d') || c == QLatin1Char('M')) ? run <= 2 : c == QLatin1Char('y');
        if (!number)
            return true;
        // Skip the rest of the run; only its first letter was looked at.
        i += run - 1;
    }
    const auto fold = [caseSensitive](QChar c) { return caseSensitive ? c : QChar(LowerAscii(QString(c)).at(0)); };
    // Every phrase character must appear in the possible set. For example, "12/" cannot be held
    // under the format dd.MM.yyyy, whose only punctuation is '.'.
    return std::all_of(phrase.begin(), phrase.end(), [&](QChar c) {
        return std::any_of(possible.begin(), possible.end(), [&](QChar p) { return fold(p) == fold(c); });
    });
}

} // namespace

// Files one binding under its value kind, so LevelHas can read the value straight from the item
// without making its text.
template<class T> void TBookTextSearch::TLevel<T>::Add(const TFieldBinding<T>& row, int fieldID)
{
    switch (row.kind) {
    case TValueKind::Text:
        texts.push_back(row.text);
        break;
    case TValueKind::Count:
        counts.push_back(row.number);
        break;
    case TValueKind::Number:
        numbers.push_back(row.number);
        break;
    case TValueKind::IssueNr:
        issueNumbers.push_back(row.number);
        break;
    case TValueKind::Lookup:
        lookups.push_back(row.lookup);
        break;
    case TValueKind::PartialDate: {
        // The date and its year share a row: one entry searches both.
        auto found = std::find_if(dates.begin(), dates.end(), [&](const TDate& d) { return d.date == row.date; });
        if (found == dates.end())
            found = dates.insert(dates.end(), TDate {row.date});
        (fieldID == row.yearID ? found->year : found->text) = true;
        break;
    }
    case TValueKind::RefList:
        lists.push_back(row.list);
        break;
    case TValueKind::Credits:
        // Every credits field of a level has the same list accessor. Each role's field ID is
        // recorded once, bounded by the 128 flags.
        credits = row.credits;
        if (fieldID >= 0 && fieldID < int(roleSearched.size()) && !roleSearched[size_t(fieldID)]) {
            roleSearched[size_t(fieldID)] = true;
            roles.push_back(fieldID);
        }
        break;
    default:
        others.push_back({&row, fieldID});
        break;
    }
}

TBookTextSearch::TBookTextSearch(
    const std::vector<const TDataField*>& fields, const QString& phrase, bool caseSensitive)
    : m_finder(phrase, caseSensitive)
    , m_namesApart(!phrase.contains(QLatin1Char(';')) && !phrase.startsWith(QLatin1Char(' ')))
{
    // Each field is searched where the text functions find its value: a book looks in its own
    // table, then in its main section's; a section has only its own table and its ID.
    for (const TDataField* field : fields) {
        const int id = field->FieldID();
        // The book's table is tried before the section's, and anything unbound falls back to
        // making its text.
        if (const TFieldBinding<TBook>* row = BookBindings().Find(id))
            m_book.Add(*row, id);
        else if (const TFieldBinding<TBookSection>* row = SectionBindings().Find(id))
            m_mainSection.Add(*row, id);
        else
            m_bookTexts.push_back(field);
        // For sections, the ID is read through their own-text function, and only fields bound at
        // section level are searched again.
        if (id == fidID)
            m_sectionTexts.push_back(field);
        else if (const TFieldBinding<TBookSection>* row = SectionBindings().Find(id))
            m_section.Add(*row, id);
    }
    // Index 0 stays empty, so month numbers 1 to 12 index the array directly.
    for (int month = 1; month <= 12; ++month)
        m_monthPrefixes[size_t(month)] = DisplayLocale().monthName(month, QLocale::LongFormat) + QLatin1Char(' ');
    m_dayDatesCanHold = DayDatesCanHold(phrase, caseSensitive);
}

TBookTextSearch::~TBookTextSearch() = default;

bool TBookTextSearch::Matches(const TBook& book) const
{
    const quint64 generation = TLookupText::Generation();
    const bool sortNames = ModelSettings().ShowLookupSortNames;
    // The remembered answers hold only while the captions and the preference stay the same;
    // m_answered forces the first call to fill them.
    if (generation != m_generation || sortNames != m_sortNames || !m_answered) {
        m_items.Clear();
        m_dates.Clear();
        m_generation = generation;
        m_sortNames = sortNames;
        m_answered = true;
        // The items of the collection's lists, read in list order, which is close to the order
        // they lie in; the books then mostly find their values answered.
        if (const TRootItem* root = book.GetRoot()) {
            const TLookupListInfoList& lists = root->MetaInfo().LookupLists();
            for (int i = 0; i < lists.Count(); ++i) {
                if (const TLookupList* list = lists.Info(i)->List()) {
                    for (const TDataItem* item : *list)
                        ItemHas(static_cast<const TLookupItem*>(item));
                }
            }
        }
    }
    const TBookSection& main = book.MainSection();
    // The texts made through the item come first, as in a search of every field in ID order:
    // asking for the ID may hand one out.
    QString text;
    for (const TDataField* field : m_bookTexts) {
        if (m_finder.In(book.getValueAsText(field)))
            return true;
    }
    if (LevelHas(book, m_book) || LevelHas(main, m_mainSection))
        return true;
    const TBookSectionList& sections = book.Sections();
    for (int i = 0; i < sections.Count(); ++i) {
        const TBookSection& section = *sections.Section(i);
        for (const TDataField* field : m_sectionTexts) {
            if (section.OwnValueText(field, text) && m_finder.In(text))
                return true;
        }
        if (LevelHas(section, m_section))
            return true;
    }
    return false;
}

template<class T> bool TBookTextSearch::LevelHas(const T& item, const TLevel<T>& level) const
{
    // Kinds are searched in this order, and the first hit ends the search.
    for (QString T::*text : level.texts) {
        if (m_finder.In(item.*text))
            return true;
    }
    for (TLookupItem* T::*lookup : level.lookups) {
        if (ItemHas(item.*lookup))
            return true;
    }
    for (TLookupItemRefList& (*list)(const T&) : level.lists) {
        if (ListHas(list(item)))
            return true;
    }
    if (level.credits && CreditsHave(level.credits(item), level))
        return true;
    for (const typename TLevel<T>::TDate& entry : level.dates) {
        const TPartialDate& date = entry.date(item);
        if ((entry.year && ItemHas(date.Year())) || (entry.text && DateHas(date)))
            return true;
    }
    for (int T::*number : level.counts) {
        // Zero shows no text, so it cannot match, not even a phrase "0".
        if (item.*number != 0 && NumberHas(item.*number))
            return true;
    }
    for (int T::*number : level.numbers) {
        if (NumberHas(item.*number))
            return true;
    }
    for (int T::*number : level.issueNumbers) {
        if (item.*number != kNoIssueNr && NumberHas(item.*number))
            return true;
    }
    QString text;
    for (const typename TLevel<T>::TOther& other : level.others) {
        if (other.row->Text(item, other.fieldID, text) && m_finder.In(text))
            return true;
    }
    return false;
}

bool TBookTextSearch::ItemHas(const TLookupItem* item) const
{
    if (!item)
        return false;
    // The item's address is the key. It is not zero because null returned above, and TAnswers
    // needs a nonzero key.
    const quint64 key = quintptr(item);
    const int known = m_items.Find(key);
    if (known >= 0)
        return known;
    // A lookup value shows as its item's caption: the name, or the sort name by preference.
    const bool has = m_sortNames ? m_finder.In(item->GetCaption()) : m_finder.In(item->Name());
    m_items.Insert(key, has);
    return has;
}

bool TBookTextSearch::ListHas(const TLookupItemRefList& list) const
{
    const int count = list.Count();
    // A joined text of two or more names can match across a "; " separator, so it must be searched
    // whole. Otherwise each name is enough.
    if (count > 1 && !m_namesApart)
        return m_finder.In(list.GetText());
    for (int i = 0; i < count; ++i) {
        if (ItemHas(list.Item(i)))
            return true;
    }
    return false;
}

template<class T> bool TBookTextSearch::CreditsHave(const TCreditList& credits, const TLevel<T>& level) const
{
    const int count = credits.Count();
    if (count == 0)
        return false;
    if (!m_namesApart) {
        // A joined text is searched once for each role this level's fields show.
        for (int role : level.roles) {
            if (m_finder.In(credits.GetRoleText(role)))
                return true;
        }
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const TCreditItem* credit = credits.Credit(i);
        const int role = credit->Role();
        // Only credits in a searched role count; roles outside 0 to 127 never match.
        if (role >= 0 && role < int(level.roleSearched.size()) && level.roleSearched[size_t(role)]
            && ItemHas(credit->Person()))
            return true;
    }
    return false;
}

bool TBookTextSearch::DateHas(const TPartialDate& date) const
{
    const TLookupItem* year = date.Year();
    // Without a year a date shows no text; without a month, its year's caption.
    if (!year)
        return false;
    const int month = date.Month();
    const bool complete = date.IsComplete();
    // A partial date with no valid month shows just its year's caption.
    if (!complete && (month < 1 || month > 12))
        return ItemHas(year);
    // The text is the locale's, made from the year's caption, the month and the day.
    if (complete && !m_dayDatesCanHold)
        return false;
    // The low 9 bits hold month*32+day, which stays below 512 because months reach 12 and days
    // stay under 32. For example, 5 March gives 101, and March alone gives 96.
    const quint64 key = (quint64(quintptr(year)) << 9) | quint64(month * 32 + (complete ? date.Day() : 0));
    const int known = m_dates.Find(key);
    if (known >= 0)
        return known;
    bool has = false;
    if (complete) {
        has = m_finder.In(date.GetText());
    } else {
        // The sort caption is held in a local variable so that the reference below stays valid.
        const QString sortCaption = m_sortNames ? year->GetCaption() : QString();
        const QString& caption = m_sortNames ? sortCaption : year->Name();
        const QString& prefix = m_monthPrefixes[size_t(month)];
        // The month name and caption are joined in a stack buffer so that no string is allocated.
        QVarLengthArray<char16_t, 64> text;
        text.append(reinterpret_cast<const char16_t*>(prefix.constData()), prefix.size());
        text.append(reinterpret_cast<const char16_t*>(caption.constData()), caption.size());
        has = m_finder.In(QStringView(text.constData(), text.size()));
    }
    m_dates.Insert(key, has);
    return has;
}

bool TBookTextSearch::NumberHas(int value) const
{
    // The decimal text, as QString::number writes it.
    char16_t digits[16];
    qsizetype at = std::size(digits);
    // The negation is done in 64 bits, so the most negative int cannot overflow. For example, -205
    // becomes 205 and is then written as "-205".
    quint64 magnitude = value < 0 ? quint64(0) - quint64(qint64(value)) : quint64(value);
    do {
        digits[--at] = char16_t('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0)
        digits[--at] = u'-';
    return m_finder.In(QStringView(digits + at, qsizetype(std::size(digits)) - at));
}

int TBookTextSearch::TAnswers::Find(quint64 key)
{
    // Multiplying and keeping the top 9 bits picks one of the 512 recent entries. A cleared entry
    // never matches, because keys are not zero.
    quint64& recent = m_recent[size_t((key * 0x9E3779B97F4A7C15ull) >> 55)];
    if (recent >> 1 == key)
        return int(recent & 1);
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    // Linear probing ends at a free slot. One always exists, because Insert keeps at most half of
    // the slots in use.
    for (size_t at = SlotOf(key);; at = (at + 1) & mask) {
        const quint64 slot = m_slots[at];
        if (slot == 0)
            return -1;
        if (slot >> 1 == key) {
            // The found slot is remembered so the next Find of this key returns at once.
            recent = slot;
            return int(slot & 1);
        }
    }
}

void TBookTextSearch::TAnswers::Insert(quint64 key, bool answer)
{
    // When one more key would push the load above half, the table grows. It reaches 1024 on its
    // first use after Clear, and doubles after that.
    if (2 * (m_used + 1) > m_slots.size()) {
        std::vector<quint64> old = std::move(m_slots);
        const size_t size = std::max<size_t>(1024, old.size() * 2);
        m_slots.assign(size, 0);
        // The shift keeps the top log2(size) bits of the hash; for 1024 slots it is 54.
        m_shift = 64 - std::countr_zero(size);
        m_used = 0;
        for (quint64 slot : old) {
            // Old entries are reinserted into the new table, since their slots depend on its size.
            if (slot != 0)
                Insert(slot >> 1, slot & 1);
        }
    }
    const size_t mask = m_slots.size() - 1;
    size_t at = SlotOf(key);
    // Duplicates are not checked here: callers insert only after Find has returned -1.
    while (m_slots[at] != 0)
        at = (at + 1) & mask;
    m_slots[at] = (key << 1) | (answer ? 1 : 0);
    ++m_used;
}

void TBookTextSearch::TAnswers::Clear()
{
    m_slots.clear();
    m_used = 0;
    // The recent entries copy slot values, so they are emptied together with the slots.
    m_recent.fill(0);
}

size_t TBookTextSearch::TAnswers::SlotOf(quint64 key) const
{
    return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift);
}
