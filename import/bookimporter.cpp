#include "import/bookimporter.h"

#include "import/importtext.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "model/textutil.h"
#include "output/process.h"
#include "util/helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

enum class TKind { None, Text, ISBN, Integer, Rating, Boolean, Date, Year, Money, Lookup };

TKind KindOf(int id)
{
    switch (id) {
    case fidTitle:
    case fidTitleSort:
    case fidTitleThe:
    case fidSubTitle:
    case fidNotes:
    case fidPlot:
    case fidUserText1:
    case fidUserText2:
    case fidOrigTitle:
    case fidOrigSubtitle:
    case fidBookURL:
    case fidDedication:
    case fidLCCN:
    case fidDewey:
        return TKind::Text;
    case fidISBN:
        return TKind::ISBN;
    case fidPageCount:
    case fidIssueNr:
    case fidPrinting:
    case fidHeight:
    case fidWidth:
        return TKind::Integer;
    case fidRating:
        return TKind::Rating;
    case fidInCollection:
    case fidRare:
    case fidReadIt:
    case fidFirstEdition:
        return TKind::Boolean;
    case fidPurchaseDate:
    case fidReadingDate:
    case fidPublicationDate:
    case fidOrigPublicationDate:
        return TKind::Date;
    case fidPurchaseYear:
    case fidPublicationYear:
    case fidReadingYear:
    case fidOrigPublicationYear:
        return TKind::Year;
    case fidPurchasePrice:
    case fidCurrentValue:
    case fidCoverPrice:
        return TKind::Money;
    case fidGenre:
    case fidSeries:
    case fidFormat:
    case fidPublisher:
    case fidPrintedBy:
    case fidCountry:
    case fidLanguage:
    case fidStore:
    case fidCondition:
    case fidOwner:
    case fidLocation:
    case fidEdition:
    case fidPaperType:
    case fidExtras:
    case fidVolume:
    case fidCharacter:
    case fidUserLookup1:
    case fidUserLookup2:
    case fidOrigPublisher:
    case fidOrigCountry:
    case fidOrigLanguage:
        return TKind::Lookup;
    default:
        return IsCreditFieldID(id) ? TKind::Lookup : TKind::None;
    }
}

QString* TextOf(TBook& book, int id)
{
    TBookSection& main = book.MainSection();
    switch (id) {
    case fidTitle:
        return &main.Title;
    case fidTitleSort:
        return &main.TitleSort;
    case fidTitleThe:
        return &main.TitleThe;
    case fidSubTitle:
        return &main.SubTitle;
    case fidNotes:
        return &main.Notes;
    case fidPlot:
        return &main.Plot;
    case fidUserText1:
        return &main.UserText1;
    case fidUserText2:
        return &main.UserText2;
    case fidOrigTitle:
        return &main.OrigTitle;
    case fidOrigSubtitle:
        return &main.OrigSubtitle;
    case fidBookURL:
        return &book.URL;
    case fidDedication:
        return &book.Dedication;
    case fidLCCN:
        return &book.LCCN;
    case fidDewey:
        return &book.Dewey;
    default:
        return nullptr;
    }
}

int* IntegerOf(TBook& book, int id)
{
    switch (id) {
    case fidPageCount:
        return &book.MainSection().PageCount;
    case fidIssueNr:
        return &book.IssueNr;
    case fidPrinting:
        return &book.Printing;
    case fidHeight:
        return &book.Height;
    case fidWidth:
        return &book.Width;
    case fidRating:
        return &book.MainSection().Rating;
    default:
        return nullptr;
    }
}

bool* BooleanOf(TBook& book, int id)
{
    switch (id) {
    case fidInCollection:
        return &book.InCollection;
    case fidRare:
        return &book.Rare;
    case fidReadIt:
        return &book.ReadIt;
    case fidFirstEdition:
        return &book.FirstEdition;
    default:
        return nullptr;
    }
}

TPartialDate* DateOf(TBook& book, int id)
{
    switch (id) {
    case fidPurchaseDate:
    case fidPurchaseYear:
        return &book.PurchaseDate();
    case fidReadingDate:
    case fidReadingYear:
        return &book.ReadingDate();
    case fidPublicationDate:
    case fidPublicationYear:
        return &book.PublicationDate();
    case fidOrigPublicationDate:
    case fidOrigPublicationYear:
        return &book.MainSection().OrigPublicationDate();
    default:
        return nullptr;
    }
}

qint64* MoneyOf(TBook& book, int id)
{
    switch (id) {
    case fidPurchasePrice:
        return &book.PurchasePrice;
    case fidCurrentValue:
        return &book.CurrentValue;
    case fidCoverPrice:
        return &book.CoverPrice;
    default:
        return nullptr;
    }
}

QString FieldName(const TBookRoot& root, int id)
{
    const TDataField* field = root.MetaInfo().FieldByID(id);
    return field ? field->GetLabel().toLower() : QString::number(id);
}

// Letters and digits only, lowered: how header names and field names are compared.
QString NameKey(const QString& name)
{
    QString key;
    for (QChar c : name) {
        if (c.isLetterOrNumber())
            key.append(c.toLower());
    }
    return key;
}

// Picture file names from the source name alone: never a folder part, never a hidden file.
QString SafeImageName(const QString& name)
{
    QString base = ValidFileName(QFileInfo(name).fileName());
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    if (base.size() > 100)
        base = base.right(100);
    return base.isEmpty() ? QStringLiteral("cover") : base;
}

} // namespace

QString TImportSummary::Text() const
{
    if (Cancelled)
        return QStringLiteral("Import cancelled: nothing was imported.");
    QString text = QStringLiteral("%1 %2 imported, %3 skipped as duplicates, %4 %5 not readable")
                       .arg(Imported)
                       .arg(Plural(QStringLiteral("book"), Imported))
                       .arg(Duplicates)
                       .arg(Unreadable)
                       .arg(Plural(QStringLiteral("line"), Unreadable));
    if (!FirstError.isEmpty())
        text += QStringLiteral(" (first error: %1)").arg(FirstError);
    if (ValuesLeftOut > 0)
        text += QStringLiteral("; %1 %2 left out (first: %3)")
                    .arg(ValuesLeftOut)
                    .arg(Plural(QStringLiteral("value"), ValuesLeftOut))
                    .arg(FirstNote);
    return text;
}

std::vector<int> ImportableFieldIDs(const TBookRoot& root)
{
    std::vector<int> ids;
    const TDataFieldList& fields = root.MetaInfo().Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        const TDataField* field = fields.Field(i);
        if (field->HasLevel(2) && KindOf(field->FieldID()) != TKind::None)
            ids.push_back(field->FieldID());
    }
    return ids;
}

TColumnMap GuessColumnMap(const QStringList& header, const TBookRoot& root)
{
    static const QHash<QString, int> aliases = {
        {QStringLiteral("author"), fidAuthor},
        {QStringLiteral("authors"), fidAuthor},
        {QStringLiteral("writer"), fidAuthor},
        {QStringLiteral("isbn13"), fidISBN},
        {QStringLiteral("isbn10"), fidISBN},
        {QStringLiteral("pages"), fidPageCount},
        {QStringLiteral("numberofpages"), fidPageCount},
        {QStringLiteral("pagecount"), fidPageCount},
        {QStringLiteral("year"), fidPublicationYear},
        {QStringLiteral("yearpublished"), fidPublicationYear},
        {QStringLiteral("published"), fidPublicationDate},
        {QStringLiteral("myrating"), fidRating},
        {QStringLiteral("comments"), fidNotes},
        {QStringLiteral("comment"), fidNotes},
        {QStringLiteral("review"), fidNotes},
        {QStringLiteral("subtitle"), fidSubTitle},
        {QStringLiteral("genres"), fidGenre},
        {QStringLiteral("tags"), fidGenre},
        {QStringLiteral("binding"), fidFormat},
        {QStringLiteral("description"), fidPlot},
        {QStringLiteral("summary"), fidPlot},
        {QStringLiteral("dateread"), fidReadingDate},
        {QStringLiteral("read"), fidReadIt},
    };
    const std::vector<int> ids = ImportableFieldIDs(root);
    QHash<QString, int> byName;
    for (int id : ids) {
        const TDataField* field = root.MetaInfo().FieldByID(id);
        byName.insert(NameKey(field->Name()), id);
        byName.insert(NameKey(field->GetLabel()), id);
    }
    TColumnMap map;
    QSet<int> used;
    for (int column = 0; column < header.size(); ++column) {
        const QString key = NameKey(header.at(column));
        const int id = byName.value(key, aliases.value(key, 0));
        if (!id)
            continue;
        const bool list = id == fidGenre || id == fidExtras || id == fidCharacter || IsCreditFieldID(id);
        if (used.contains(id) && !list)
            continue;
        used.insert(id);
        map.insert(column, id);
    }
    return map;
}

bool ParseColumnMap(
    const QString& text, const QStringList& header, const TBookRoot& root, TColumnMap& map, QString& error)
{
    map.clear();
    const std::vector<int> ids = ImportableFieldIDs(root);
    for (const QString& pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            error = QStringLiteral("\"%1\" is not Column=Field.").arg(pair.trimmed());
            return false;
        }
        const QString columnName = pair.left(equals).trimmed();
        const QString fieldName = pair.mid(equals + 1).trimmed();
        int column = -1;
        for (int i = 0; i < header.size(); ++i) {
            if (header.at(i).trimmed().compare(columnName, Qt::CaseInsensitive) == 0) {
                column = i;
                break;
            }
        }
        if (column < 0) {
            error = QStringLiteral("No column \"%1\" in the header.").arg(columnName);
            return false;
        }
        int field = 0;
        bool numeric = false;
        const int number = fieldName.toInt(&numeric);
        for (int id : ids) {
            const TDataField* descriptor = root.MetaInfo().FieldByID(id);
            if ((numeric && id == number)
                || (!numeric
                    && (NameKey(descriptor->Name()) == NameKey(fieldName)
                        || NameKey(descriptor->GetLabel()) == NameKey(fieldName)))) {
                field = id;
                break;
            }
        }
        if (!field) {
            error = QStringLiteral("No field \"%1\" can be imported.").arg(fieldName);
            return false;
        }
        map.insert(column, field);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TBookImporter::TBookImporter(TBookRoot& root, TImportOptions options)
    : m_root(root)
    , m_options(std::move(options))
{ }

TBookImporter::~TBookImporter()
{
    if (!m_committed)
        Rollback();
}

void TBookImporter::Note(int line, const QString& text)
{
    ++m_summary.ValuesLeftOut;
    if (m_summary.FirstNote.isEmpty())
        m_summary.FirstNote = QStringLiteral("line %1: %2").arg(line).arg(text);
}

TLookupItem* TBookImporter::FindOrAdd(TLookupList* list, const QString& text, const QString& sortText)
{
    const QString trimmed = TrimText(text);
    if (!list || trimmed.isEmpty())
        return nullptr;
    auto names = m_names.find(list);
    if (names == m_names.end()) {
        // Every name and sort name once, so that each value costs a lookup instead of a pass over
        // the list; the first item of a name wins, as in the list's own search.
        names = m_names.insert(list, {});
        for (int i = 0; i < list->Count(); ++i) {
            TLookupItem* item = list->Item(i);
            for (const QString& key : {LowerAscii(item->Name()), LowerAscii(item->GetSortName())}) {
                if (!names->contains(key))
                    names->insert(key, item);
            }
        }
    }
    if (TLookupItem* found = names->value(LowerAscii(trimmed)))
        return found;
    const QString sortTrimmed = TrimText(sortText);
    if (!sortTrimmed.isEmpty()) {
        if (TLookupItem* found = names->value(LowerAscii(sortTrimmed)))
            return found;
    }
    auto* item = static_cast<TLookupItem*>(list->AddNew());
    auto* person = dynamic_cast<TPersonLookupItem*>(item);
    if (person && !sortTrimmed.isEmpty()) {
        person->SetNames(sortTrimmed, trimmed);
    } else if (person) {
        // Files name people either way, "Last, First" or "First Last": the one splitter the
        // online sources use takes them apart, and the person shows as "First Last".
        person->SetName(trimmed);
        person->SplitDisplayName();
        person->BuildDisplayName();
    } else {
        item->SetName(trimmed);
    }
    m_added[list].push_back(item);
    names->insert(LowerAscii(item->Name()), item);
    if (const QString sortKey = LowerAscii(item->GetSortName()); !names->contains(sortKey))
        names->insert(sortKey, item);
    return item;
}

void TBookImporter::Fill(TBook& book, const TImportRecord& record)
{
    QSet<int> given;
    const int line = record.Line;
    for (const TImportValue& value : record.Values) {
        const int id = value.FieldID;
        const QString& text = value.Text;
        bool taken = true;
        switch (KindOf(id)) {
        case TKind::Text:
            // Line breaks as the edit dialogs store them, whatever the file's own ("\r\n" of a
            // text export with its line breaks kept).
            *TextOf(book, id) = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
            break;
        case TKind::ISBN: {
            QString note;
            book.ISBN = ParseImportISBN(text, note);
            if (!note.isEmpty()) {
                Note(line, note);
                taken = false;
            }
            break;
        }
        case TKind::Integer: {
            int number = 0;
            if (ParseImportInteger(text, number))
                *IntegerOf(book, id) = number;
            else {
                Note(line, QStringLiteral("%1 \"%2\" is not a number").arg(FieldName(m_root, id), text));
                taken = false;
            }
            break;
        }
        case TKind::Rating: {
            bool ok = false;
            const int rating = text.toInt(&ok);
            if (ok && rating >= 0 && rating <= 10)
                book.MainSection().Rating = rating;
            else {
                Note(line, QStringLiteral("rating \"%1\" is not a number from 0 to 10").arg(text));
                taken = false;
            }
            break;
        }
        case TKind::Boolean: {
            static const QStringList yes = {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("yes"),
                QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("read")};
            static const QStringList no = {QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("no"),
                QStringLiteral("n"), QStringLiteral("-")};
            const QString lower = text.toLower();
            if (yes.contains(lower))
                *BooleanOf(book, id) = true;
            else if (no.contains(lower))
                *BooleanOf(book, id) = false;
            else {
                Note(line, QStringLiteral("%1 \"%2\" is neither yes nor no").arg(FieldName(m_root, id), text));
                taken = false;
            }
            break;
        }
        case TKind::Date:
        case TKind::Year: {
            TPartialDate* date = DateOf(book, id);
            int year = 0, month = 0, day = 0;
            if (!ParseImportDate(text, year, month, day)) {
                Note(line, QStringLiteral("%1 \"%2\" is not a date").arg(FieldName(m_root, id), text));
                taken = false;
                break;
            }
            date->SetYear(FindOrAdd(date->YearList(), QString::number(year)));
            if (KindOf(id) == TKind::Date) {
                date->SetMonth(month);
                date->SetDay(day);
            }
            break;
        }
        case TKind::Money: {
            qint64 units = 0;
            if (ParseMoneyText(text, units))
                *MoneyOf(book, id) = units;
            else {
                Note(line, QStringLiteral("%1 \"%2\" is not an amount").arg(FieldName(m_root, id), text));
                taken = false;
            }
            break;
        }
        case TKind::Lookup: {
            TLookupItem* item = FindOrAdd(m_root.LookupListForFieldID(id), text, value.SortText);
            if (!item)
                break;
            if (IsCreditFieldID(id)) {
                TCreditList& credits = book.MainSection().Credits();
                if (!credits.HasCredit(id, item))
                    credits.AddCredit(id, item);
            } else if (TLookupItemRefList* list = id == fidCharacter ? &book.MainSection().Characters()
                    : id == fidGenre                                 ? &book.Genres()
                    : id == fidExtras                                ? &book.Extras()
                                                                     : nullptr) {
                if (list->IndexOf(item) < 0)
                    list->Add(item);
            } else if (!book.SetOwnLookupItem(id, item)) {
                book.MainSection().SetOwnLookupItem(id, item);
            }
            break;
        }
        case TKind::None:
            taken = false;
            break;
        }
        if (taken)
            given.insert(id);
    }
    for (const QString& note : record.Notes)
        Note(line, note);
    ApplyDefaults(book, given);
}

void TBookImporter::ApplyDefaults(TBook& book, const QSet<int>& given)
{
    // What Add does for a new book, but only where the file left the value empty.
    const TBookDefaults& defaults = m_root.BookDefaults();
    auto listOf = [this](int id) { return m_root.LookupListForFieldID(id); };
    if (!given.contains(fidInCollection))
        book.InCollection = defaults.InCollection;
    if (book.Genres().Count() == 0) {
        if (TLookupItem* genre = FindOrAdd(listOf(fidGenre), defaults.Genre))
            book.Genres().Add(genre);
    }
    const std::pair<int, const QString*> singles[] = {{fidFormat, &defaults.Format}, {fidCountry, &defaults.Country},
        {fidLanguage, &defaults.Language}, {fidStore, &defaults.Store}, {fidOwner, &defaults.Owner}};
    for (const auto& [id, text] : singles) {
        if (!book.getValueAsLookupItemByID(id, false) && !text->isEmpty())
            book.SetOwnLookupItem(id, FindOrAdd(listOf(id), *text));
    }
    const QDate today = QDate::currentDate();
    auto setToday = [this, &today](TPartialDate& date) {
        date.SetYear(FindOrAdd(date.YearList(), QString::number(today.year())));
        date.SetMonth(today.month());
        date.SetDay(today.day());
    };
    if (defaults.TodayPurchaseDate && book.PurchaseDate().IsEmpty())
        setToday(book.PurchaseDate());
    TBookSection& main = book.MainSection();
    if (main.Rating == 0)
        main.Rating = defaults.MyRating;
    if (!main.UserLookup1 && !defaults.UserLookup1.isEmpty())
        main.SetOwnLookupItem(fidUserLookup1, FindOrAdd(listOf(fidUserLookup1), defaults.UserLookup1));
    if (!main.UserLookup2 && !defaults.UserLookup2.isEmpty())
        main.SetOwnLookupItem(fidUserLookup2, FindOrAdd(listOf(fidUserLookup2), defaults.UserLookup2));
    if (!given.contains(fidReadIt))
        book.ReadIt = defaults.ReadIt;
    if (defaults.TodayReadingDate && book.ReadingDate().IsEmpty())
        setToday(book.ReadingDate());
}

bool TBookImporter::Build(const std::vector<TImportRecord>& records, TProcess* process)
{
    if (process) {
        process->Max = int(records.size());
        process->SetMessage(QStringLiteral("Importing books..."));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        if (process && i % 64 == 0) {
            process->SetPosition(int(i));
            if (process->IsStopped())
                return Stopped();
        }
        BuildOne(records[i]);
    }
    if (process)
        process->SetPosition(int(records.size()));
    return true;
}

bool TBookImporter::Build(IImportReader& reader, const QString& path, QString& error, TProcess* process)
{
    if (process) {
        process->Max = 100;
        process->SetMessage(QStringLiteral("Importing books..."));
        reader.OnProgress = [process](int percent) { process->SetPosition(percent); };
    }
    int count = 0;
    bool stopped = false;
    const bool read = reader.ReadEach(path,
        [&](TImportRecord& record) {
            if (process && count++ % 64 == 0 && process->IsStopped()) {
                stopped = true;
                return false;
            }
            BuildOne(record);
            return true;
        },
        error);
    if (process)
        reader.OnProgress = nullptr;
    if (stopped)
        return Stopped();
    if (!read) {
        Rollback();
        m_summary = TImportSummary();
        return false;
    }
    if (process)
        process->SetPosition(100);
    return true;
}

bool TBookImporter::Stopped()
{
    Rollback();
    m_summary = TImportSummary();
    m_summary.Cancelled = true;
    return false;
}

void TBookImporter::BuildOne(const TImportRecord& record)
{
    if (m_options.SkipDuplicates && !m_index)
        m_index = std::make_unique<TDuplicateIndex>(m_root.Items());
    QString error = record.Error;
    if (error.isEmpty() && record.Value(fidTitle).isEmpty() && record.Value(fidISBN).isEmpty())
        error = QStringLiteral("no title and no ISBN");
    if (!error.isEmpty()) {
        ++m_summary.Unreadable;
        if (m_summary.FirstError.isEmpty())
            m_summary.FirstError = QStringLiteral("line %1: %2").arg(record.Line).arg(error);
        return;
    }
    // Asked before anything is made, so that a skipped book leaves no new lookup values behind.
    QString isbnNote;
    int issueNr = 0;
    ParseImportInteger(record.Value(fidIssueNr), issueNr);
    const TDuplicateKeys keys = DuplicateKeysFor(ParseImportISBN(record.Value(fidISBN), isbnNote),
        record.Value(fidTitle), record.Value(fidAuthor), issueNr, record.Value(fidVolume));
    if (m_index && m_index->Find(keys)) {
        ++m_summary.Duplicates;
        return;
    }
    auto book = std::make_unique<TBook>(&m_root.Books(), &m_root.Books());
    Fill(*book, record);
    const bool loaned = record.Loaned && !record.Loan.Borrower.isEmpty();
    // Most books bring neither: only those that do are remembered.
    if (loaned || !record.FrontCover.Data.isEmpty()) {
        TPending pending;
        pending.Book = m_built.size();
        pending.Cover = record.FrontCover;
        if (loaned) {
            pending.Loaned = true;
            pending.Loan = record.Loan;
            FindOrAdd(m_root.LookupListForFieldID(fidLoanedTo), record.Loan.Borrower);
        }
        m_pending.push_back(std::move(pending));
    }
    if (m_index)
        m_index->Add(*book, keys);
    m_lines.push_back(record.Line);
    m_bookOrder.push_back(book.get());
    m_built.push_back(std::move(book));
    m_summary.Imported = int(m_built.size());
}

void TBookImporter::Commit()
{
    for (auto it = m_added.begin(); it != m_added.end(); ++it)
        it.key()->SortBySortName();
    TMainDataList& books = m_root.Items();
    const bool numbering = ModelSettings().AutoIncrementIndex;
    auto pending = m_pending.cbegin();
    for (size_t i = 0; i < m_built.size(); ++i) {
        TBook* book = m_built[i].get();
        if (numbering) {
            book->SetIndex(m_root.NextIndex());
            m_root.IncrementNextIndex();
        }
        books.AddOwned(std::move(m_built[i]));
        if (pending == m_pending.cend() || pending->Book != i)
            continue;
        if (!pending->Cover.Data.isEmpty())
            WriteCover(*book, pending->Cover, m_lines[i]);
        if (pending->Loaned)
            AddLoan(*book, pending->Loan, m_lines[i]);
        ++pending;
    }
    m_built.clear();
    m_pending.clear();
    m_added.clear();
    m_names.clear();
    // Not needed any more, and large: gone before the collection is saved.
    m_index.reset();
    m_committed = true;
}

void TBookImporter::Rollback()
{
    m_index.reset();
    m_built.clear();
    m_bookOrder.clear();
    m_pending.clear();
    m_lines.clear();
    for (auto it = m_added.begin(); it != m_added.end(); ++it) {
        std::vector<TDataItem*> items(it.value().begin(), it.value().end());
        it.key()->TakeItems(items);
    }
    m_added.clear();
    m_names.clear();
}

void TBookImporter::WriteCover(TBook& book, const TImportCover& cover, int line)
{
    if (m_options.ImageFolder.isEmpty())
        return;
    const QString folder = QDir(m_options.ImageFolder).absolutePath();
    if (!QDir().mkpath(folder)) {
        Note(line, QStringLiteral("cover not written: cannot create %1").arg(folder));
        return;
    }
    const QString name = SafeImageName(cover.Name);
    const QString stem = QFileInfo(name).completeBaseName();
    const QString suffix = QFileInfo(name).suffix().isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(name).suffix();
    QString target = folder + QLatin1Char('/') + name;
    for (int n = 2; QFileInfo::exists(target); ++n) {
        QFile existing(target);
        // The same picture from an earlier import is shared, never overwritten.
        if (existing.size() == cover.Data.size() && existing.open(QIODevice::ReadOnly)
            && existing.readAll() == cover.Data)
            break;
        target = QStringLiteral("%1/%2 (%3)%4").arg(folder, stem).arg(n).arg(suffix);
    }
    if (QFileInfo(target).absolutePath() != folder) {
        Note(line, QStringLiteral("cover \"%1\" names a place outside the image folder; left out").arg(cover.Name));
        return;
    }
    if (!QFileInfo::exists(target)) {
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(cover.Data) != cover.Data.size() || !file.commit()) {
            Note(line, QStringLiteral("cover not written to %1").arg(target));
            return;
        }
    }
    book.FrontCoverFile = target;
    book.LoadThumbnailFromFrontImage();
}

void TBookImporter::AddLoan(TBook& book, const TImportLoan& loan, int line)
{
    TLookupItem* borrower = FindOrAdd(m_root.LookupListForFieldID(fidLoanedTo), loan.Borrower);
    if (!borrower)
        return;
    TLoanList& loans = m_root.Loans();
    auto record = std::make_unique<TLoanInfo>(&loans, &loans);
    record->SetLoanedItem(&book);
    record->SetBorrower(borrower);
    int year = 0, month = 0, day = 0;
    if (ParseImportDate(loan.LoanDate, year, month, day) && month && day)
        record->SetLoanDate(DateToDays(QDate(year, month, day)));
    else
        record->SetLoanDate(TodayDays());
    if (ParseImportDate(loan.DueDate, year, month, day) && month && day)
        record->SetDueDate(DateToDays(QDate(year, month, day)));
    record->SetNotes(loan.Notes);
    if (!loans.AddLoan(std::move(record)))
        Note(line, QStringLiteral("loan to %1 not recorded").arg(loan.Borrower));
}
