/*
 * The collection root owns the main item list, the meta info with its lookup descriptors, the
 * field defaults, the loans, the lookup lists and the thumbnails. It reads, writes, saves, loads
 * and merges whole collections. ReadCollection and WriteCollection fix the order of the parts in
 * the file, and the version read from the header decides which optional parts a read expects. A
 * save may finish on a background thread, so the entries that touch the disk or its snapshot call
 * WaitForSave first. m_disk, m_diskPath and m_diskNextID record the file version last read or
 * written; FileChangedOnDisk and SaveToFile compare against it.
 */
#include "rootitem.h"

#include "errors.h"
#include "fields.h"
#include "filer.h"
#include "fileversion.h"
#include "filters.h"
#include "loan.h"
#include "lookup.h"
#include "modelsettings.h"
#include "reporter.h"

#include "util/helpers.h"
#include "util/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <thread>
#include <unordered_map>

namespace {

// Written first by WriteCollection; ReadCollection rejects any file that does not start with
// exactly this string.
const QString kSignature = QStringLiteral("Vellumbrix");
// Background of the thumbnail strip wherever no picture is drawn.
constexpr quint32 kStripBackground = 0xFFFF00FF; // magenta

// A single set shared by every root: kBuiltInImageCount blank white tiles until SetBuiltInIcons
// replaces them.
std::vector<TThumbnail>& BuiltInIcons()
{
    static std::vector<TThumbnail> icons = [] {
        TThumbnail blank;
        blank.Fill(0xFFFFFFFF);
        return std::vector<TThumbnail>(size_t(TRootItem::kBuiltInImageCount), blank);
    }();
    return icons;
}

} // namespace

// Copies only as many icons as both vectors hold: extra icons are ignored and missing ones stay
// blank. Roots that already copied the set keep their old icons until their next ResetThumbnails.
void TRootItem::SetBuiltInIcons(const std::vector<TThumbnail>& icons)
{
    std::vector<TThumbnail>& target = BuiltInIcons();
    for (size_t i = 0; i < target.size() && i < icons.size(); ++i)
        target[i] = icons[i];
}

// Only the loans exist after construction. The items, meta info and defaults arrive through
// SetParts, which must come before any method that uses them; the destructor copes with m_items
// still being null.
TRootItem::TRootItem()
    : m_loans(std::make_unique<TLoanList>(this, this))
{
}

// Shared by the main thread and the saving thread. The thread fills result, error and written, and
// the main thread reads them only after joining it.
struct TRootItem::TPendingSave
{
    TSafeFileWrite write;
    std::thread thread;
    QString path;
    TWriteResult result = TWriteResult::Written;
    QString error;
    TFileSnapshot written;
    int nextID = 0;
};

TRootItem::~TRootItem()
{
    // Whoever closes the collection should have waited (and heard about a failure); a save still
    // running is at least finished, so the file is the new one when the process ends normally.
    if (m_pendingSave)
        m_pendingSave->thread.join();
    // Books and loans refer to lookup items, so they go first.
    if (m_items)
        m_items->FreeAll();
    // Always present, since the constructor makes it.
    m_loans->FreeAll();
}

void TRootItem::SetParts(std::unique_ptr<TMainDataList> items, std::unique_ptr<TMetaInfo> metaInfo,
                         std::unique_ptr<TFieldDefaults> defaults)
{
    m_items = std::move(items);
    m_metaInfo = std::move(metaInfo);
    m_defaults = std::move(defaults);
}

// fieldIDs must not be empty: its first ID is read unchecked and given to the descriptor's
// constructor, and the rest are appended. SetParts must have supplied the meta info. The root
// keeps the list and the descriptor keeps a raw pointer to it. The order of calls becomes the
// order in which lookup lists are stored in the file.
TLookupListInfo* TRootItem::AddLookupList(std::unique_ptr<TLookupList> list, int descriptorID, const QString& name,
                                          int groupIndex, std::initializer_list<int> fieldIDs)
{
    auto it = fieldIDs.begin();
    auto info = std::make_unique<TLookupListInfo>(&m_metaInfo->LookupLists(), descriptorID, name, list.get(), *it,
                                                  groupIndex);
    for (++it; it != fieldIDs.end(); ++it)
        info->AddFieldID(*it);
    TLookupListInfo* raw = info.get();
    m_metaInfo->LookupLists().AddOwned(std::move(info));
    m_lookupLists.push_back(std::move(list));
    return raw;
}

TRootItem* TRootItem::GetRoot() const
{
    // The root is its own root.
    return const_cast<TRootItem*>(this);
}

QString TRootItem::GetCaption() const
{
    // A collection that was never saved has no file name and gets a placeholder caption.
    return m_fileName.isEmpty() ? QStringLiteral("[New Collection]") : QFileInfo(m_fileName).fileName();
}

void TRootItem::SaveToStream(TCryptWriter& writer)
{
    WriteCollection(writer);
}

void TRootItem::LoadFromStream(TCryptReader& reader)
{
    bool converted = false;
    // The stream interface has no way to return the conversion flag, so it is dropped.
    ReadCollection(reader, converted);
}

QString TRootItem::GetFileFilter() const
{
    return QStringLiteral("Book Collections (*.%1)").arg(GetFileExtension());
}

QString TRootItem::GetCollectionTypeName() const
{
    return QStringLiteral("Book Collection");
}

QString TRootItem::GetFileTypeName() const
{
    return QStringLiteral("Book");
}

int TRootItem::GetDataVersion() const
{
    return kCurrentDataVersion;
}

QString TRootItem::GetProductName() const
{
    return QStringLiteral("Book Curatrix");
}

QString TRootItem::GetItemGroupName() const
{
    return {};
}

int TRootItem::GetItemGroupLevel() const
{
    return lvSection;
}

QString TRootItem::GetItemTypeName() const
{
    return QStringLiteral("Book");
}

QString TRootItem::GetXMLPrefix() const
{
    return QStringLiteral("book");
}

QString TRootItem::GetXPath(int, int) const
{
    return {};
}

bool TRootItem::KeepsValuesWhole(int) const
{
    return false;
}

QString TRootItem::GetFileExtension() const
{
    return QStringLiteral("vlb");
}

QString TRootItem::GetLevelName(int level) const
{
    return level == lvSection ? QStringLiteral("contents") : QStringLiteral("item");
}

int TRootItem::GetFrontImageField() const
{
    return -1;
}

int TRootItem::GetBackImageField() const
{
    return -1;
}

// A hook that does nothing here; CountListUsage calls it after counting the fields.
void TRootItem::CountExtraUsage(const TLookupListInfo*) {}

void TRootItem::FillDefaultLists()
{
    for (const auto& list : m_lookupLists)
        list->FillDefaults();
}

// The thumbnail list falls back to a copy of the built-in icons, which sets m_builtInImageCount,
// and the strip is emptied.
void TRootItem::ResetThumbnails()
{
    m_thumbnails = BuiltInIcons();
    m_builtInImageCount = int(m_thumbnails.size());
    m_thumbnailStrip = TBitmap();
}

// Items and loans are freed before the lookup lists because they refer to lookup items. Each list
// is then filled with its built-in entries again, and indexes restart at 1.
void TRootItem::Clear()
{
    m_fileName.clear();
    ForgetDiskVersion();
    m_nextID = 0;
    m_nextIndex = 1;
    m_items->FreeAll();
    m_loans->FreeAll();
    ResetThumbnails();
    for (const auto& list : m_lookupLists) {
        list->FreeAll();
        list->FillDefaults();
    }
}

// IDs are handed out from 0 upward. Throwing at the maximum means the increment below never
// overflows. For example, a stored counter of -5 becomes 0, and 0 is the ID returned.
int TRootItem::NewID()
{
    // A negative counter (stored so by an old file) holds no ID any item has.
    if (m_nextID < 0)
        m_nextID = 0;
    if (m_nextID == std::numeric_limits<int>::max())
        throw EData(QStringLiteral("This collection has used up its ID numbers; no item can be added to it."));
    return m_nextID++;
}

// Climbs the owners by at most 16 levels. It returns the first item whose owner is the main list,
// or null when none is reached within that depth.
TDataItem* TRootItem::MainItemOf(TDataItem* item) const
{
    for (int depth = 0; item && depth < 16; ++depth) {
        if (item->Owner() == m_items.get())
            return item;
        item = item->OwnerItem();
    }
    return nullptr;
}

// Only ever raises the counter, never lowers it.
void TRootItem::RaiseNextID(int value)
{
    if (value > m_nextID)
        m_nextID = value;
}

void TRootItem::IncrementNextIndex()
{
    if (ModelSettings().AutoIncrementIndex)
        ++m_nextIndex;
}

// Numbers the items 1, 2, 3... in list order. For 3 items the next index becomes 4.
void TRootItem::RenumberIndexes()
{
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->Items(i)->SetIndex(i + 1);
    m_nextIndex = m_items->Count() + 1;
}

void TRootItem::RefreshThumbnails()
{
    for (TDataItem* item : *m_items)
        item->LoadThumbnailFromFrontImage();
}

TLookupList* TRootItem::LookupListForFieldID(int id) const
{
    // Only IDs from 0 to 4095 are cached, in a vector that grows on demand. Misses are not stored,
    // so an ID without a list is searched for again on every call.
    const bool cacheable = id >= 0 && id < 4096;
    if (cacheable && size_t(id) < m_listByField.size() && m_listByField[size_t(id)])
        return m_listByField[size_t(id)];
    TLookupListInfo* info = m_metaInfo->LookupLists().FindByFieldID(id);
    if (!info)
        return nullptr;
    if (cacheable) {
        if (size_t(id) >= m_listByField.size())
            m_listByField.resize(size_t(id) + 1, nullptr);
        m_listByField[size_t(id)] = info->List();
    }
    return info->List();
}

TLookupList* TRootItem::LookupListForField(const TDataField* field) const
{
    return field ? LookupListForFieldID(field->FieldID()) : nullptr;
}

void TRootItem::CountListUsage(const TLookupListInfo* info)
{
    if (!info)
        return;
    // The usage of every field served by this list is counted over all items, after the counts are
    // set back. The running counter is only used inside the calls and is not returned.
    info->List()->ResetUsage();
    int counter = 0;
    for (int fieldID : info->FieldIDs()) {
        const TDataField* field = m_metaInfo->FieldByID(fieldID);
        if (!field)
            continue;
        for (TDataItem* item : *m_items)
            item->CountUsage(field, true, counter, false);
    }
    CountExtraUsage(info);
}

namespace {

bool PassesFilters(const TDataItem* item, const TFilterFieldRefList* filter, const TFilterFieldRefList* secondFilter)
{
    // A null filter lets every item pass.
    return (!filter || filter->Matches(item)) && (!secondFilter || secondFilter->Matches(item));
}

} // namespace

void TRootItem::CountUsageFiltered(const TDataField* field, const TFilterFieldRefList* filter, int& counter,
                                   const TFilterFieldRefList* secondFilter)
{
    // The counter and the list's usage are reset even when field is null; LookupListForField
    // itself handles a null field.
    counter = 0;
    if (TLookupList* list = LookupListForField(field))
        list->ResetUsage();
    if (!field)
        return;
    for (TDataItem* item : *m_items) {
        if (PassesFilters(item, filter, secondFilter))
            item->CountUsage(field, false, counter, true);
    }
}

void TRootItem::CountSectionUsageFiltered(const TDataField* field, const TFilterFieldRefList* filter, int& counter,
                                          const TFilterFieldRefList* secondFilter)
{
    counter = 0;
    if (TLookupList* list = LookupListForField(field))
        list->ResetUsage();
    if (!field)
        return;
    // One reference list is reused for every item and is cleared before each item's sections are
    // added.
    TDataRefList sections;
    for (TDataItem* item : *m_items) {
        sections.Clear();
        item->AddSubItemsTo(sections);
        for (TDataItem* section : sections) {
            if (PassesFilters(section, filter, secondFilter))
                section->CountUsage(field, false, counter, true);
        }
    }
}

void TRootItem::LinkLoans()
{
    // Walks backwards because FreeItem removes the loan at the current position. Loans whose item
    // no longer exists are freed.
    for (int i = m_loans->Count() - 1; i >= 0; --i) {
        TLoanInfo* loan = m_loans->Loan(i);
        TDataItem* item = m_items->FindByID(loan->ItemID());
        if (!item) {
            m_loans->FreeItem(loan);
            continue;
        }
        loan->SetLoanedItem(item);
        // Only a loan with no return date becomes the item's current loan.
        if (loan->ReturnDate() == 0)
            item->SetCurrentLoan(loan);
    }
}

// ---------------------------------------------------------------------------------------------
// Thumbnails

void TRootItem::FillBitmapFromImageList()
{
    int n = 0;
    for (TDataItem* item : *m_items) {
        if (item->ThumbnailIndex() != 0)
            ++n;
    }
    // The strip is roughly square. For n = 10 pictures there are 4 columns and 10 / 4 + 1 = 3
    // rows. For n = 16 the integer division adds a fifth, empty row. For n = 0 the bitmap has no
    // size at all.
    const int columns = int(std::ceil(std::sqrt(double(n))));
    const int rows = columns >= 1 ? n / columns + 1 : 0;
    // Caps the number of tiles before the bitmap is allocated.
    if (qint64(columns) * rows > 1073676289)
        throw EData(QStringLiteral("RootItem.FillBitmapFromImageList: Too many images"));
    TBitmap strip(columns * TThumbnail::Size, rows * TThumbnail::Size, kStripBackground);
    int k = 0;
    for (TDataItem* item : *m_items) {
        if (item->ThumbnailIndex() == 0)
            continue;
        TThumbnail picture;
        // An item whose picture cannot be had still gets its place and index; its tile keeps the
        // background.
        if (item->GetThumbnail(picture))
            strip.DrawTile(k % columns, k / columns, picture);
        // Pictures are numbered after the built-in icons, in item order and without gaps, which is
        // what LoadThumbnails relies on.
        item->SetThumbnailIndex(m_builtInImageCount + k);
        ++k;
    }
    m_thumbnailStrip = std::move(strip);
    // Drops the tiles of the previous strip and keeps the built-in icons, so the new tiles follow
    // them directly.
    m_thumbnails.resize(size_t(m_builtInImageCount));
    SplitThumbnailStrip();
}

void TRootItem::SplitThumbnailStrip()
{
    // Appends the tiles row by row, matching the layout of k % columns and k / columns used when
    // drawing. Empty trailing tiles are appended as well.
    for (int row = 0; row < m_thumbnailStrip.TileRows(); ++row) {
        for (int column = 0; column < m_thumbnailStrip.TileColumns(); ++column)
            m_thumbnails.push_back(m_thumbnailStrip.Tile(column, row));
    }
}

void TRootItem::LoadThumbnails(TCryptReader& reader)
{
    // A file without a strip simply ends before it.
    if (reader.AtEnd())
        return;
    // Only the rows that hold the books' pictures are decoded: a strip far larger than the books
    // need (a damaged or hostile file) would otherwise cost gigabytes. Saving numbers the pictures
    // without gaps, so the books with a picture tell how many tiles are needed.
    qint64 pictures = 0;
    qint64 highest = -1;
    for (TDataItem* item : *m_items) {
        if (item->ThumbnailIndex() == 0)
            continue;
        ++pictures;
        highest = std::max<qint64>(highest, qint64(item->ThumbnailIndex()) - m_builtInImageCount);
    }
    // A stray high index cannot demand more than one tile per picture. For example, 10 pictures
    // with the highest offset 9 need 10 tiles. With a strip 4 tiles wide, that is 3 tile rows,
    // times TThumbnail::Size pixel rows.
    const qint64 tiles = std::min(pictures, highest + 1);
    const char* data = reader.Data().constData() + reader.Position();
    int width = 0;
    int height = 0;
    int maxRows = 0;
    // When there are no pictures, the header cannot be read, or the strip is narrower than one
    // tile, maxRows stays 0.
    if (tiles > 0 && PeekBmpSize(data, reader.Remaining(), &width, &height) && width >= TThumbnail::Size) {
        const qint64 columns = width / TThumbnail::Size;
        maxRows = int(std::min<qint64>((tiles + columns - 1) / columns * TThumbnail::Size, kMaxBmpDimension));
    }
    TBitmap strip;
    qsizetype consumed = 0;
    QString error;
    if (!DecodeBmp(data, reader.Remaining(), strip, &consumed, &error, maxRows))
        throw EDataRead(QStringLiteral("thumbnail strip: %1").arg(error));
    // Skips exactly the bytes the decoder used.
    reader.Seek(reader.Position() + consumed);
    m_thumbnailStrip = std::move(strip);
    SplitThumbnailStrip();
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

void TRootItem::LoadLookupLists(TCryptReader& reader)
{
    // Descriptor order is the file order, and SaveLookupLists follows the same order.
    for (int i = 0; i < m_metaInfo->LookupLists().Count(); ++i)
        m_metaInfo->LookupLists().Info(i)->List()->LoadFromStream(reader);
}

void TRootItem::SaveLookupLists(TCryptWriter& writer)
{
    for (int i = 0; i < m_metaInfo->LookupLists().Count(); ++i)
        m_metaInfo->LookupLists().Info(i)->List()->SaveToStream(writer);
}

// LoadExtra, SaveExtra and AfterLoad are hooks that do nothing in this class.
void TRootItem::LoadExtra(TCryptReader&) {}

void TRootItem::SaveExtra(TCryptWriter&) {}

void TRootItem::AfterLoad(const TFileVersion&) {}

void TRootItem::SkipIgnoredBlock(TCryptReader& reader)
{
    // Data of a feature long gone; only read past it, and a damaged block costs nothing.
    const int integers = reader.Version().ignoredBlockIntegers;
    // The number of integers per entry depends on the file version.
    try {
        reader.ReadDate();
        reader.ReadListBegin();
        while (!reader.EndOfList()) {
            reader.ReadStoredString();
            for (int i = 0; i < integers; ++i)
                reader.ReadInteger();
        }
        reader.ReadListEnd();
    } catch (const EDataRead&) {
    }
}

void TRootItem::ReadCollection(TCryptReader& reader, bool& converted)
{
    // A file that does not even start with a string is not a damaged collection but no collection.
    QString signature;
    try {
        signature = reader.ReadString();
    } catch (const EDataRead&) {
    }
    if (signature != kSignature)
        throw EData(QStringLiteral("This is not a Vellumbrix database"));
    // A collection of another type is named in the message.
    const QString fileType = reader.ReadString();
    if (fileType != GetFileTypeName())
        throw EData(QStringLiteral("This is not a %1 database, please use Vellumbrix %2 to open this database")
                        .arg(GetFileTypeName(), fileType));
    const int fileVersion = reader.ReadInteger();
    const int dataVersion = reader.ReadInteger();
    // From here on, the version decides which optional parts follow.
    reader.SetVersion(FileVersionOf(fileVersion, dataVersion));
    const TFileVersion& version = reader.Version();
    // Older file or data versions count as converted, which LoadFromFile handles by dropping the
    // file name.
    converted = version.file < kCurrentFileVersion || version.data < GetDataVersion();
    if (version.nextIDAfterHeader)
        m_nextID = reader.ReadInteger();
    m_metaInfo->LoadFromStream(reader);
    LoadLookupLists(reader);
    if (version.ignoredBlock)
        SkipIgnoredBlock(reader);
    m_items->LoadFromStream(reader);
    // Runs straight after the items are read, before the hooks and the loans that look items up.
    m_items->SortByIDAndRepair();
    LoadExtra(reader);
    AfterLoad(version);
    if (version.nextIDAfterItems)
        m_nextID = reader.ReadInteger();
    if (version.nextIndexStored)
        m_nextIndex = reader.ReadInteger();
    if (version.loansStored) {
        m_loans->LoadFromStream(reader);
        // Loans can only be linked once the items are in.
        LinkLoans();
    }
    if (version.thumbnailStrip)
        LoadThumbnails(reader);
    // Trims spare capacity now that the number of items is known.
    m_items->SetCapacity(m_items->Count());
}

void TRootItem::WriteCollection(TCryptWriter& writer)
{
    // Must come first: it renumbers the items' thumbnail indexes, which are then written with the
    // items.
    FillBitmapFromImageList();
    writer.WriteString(kSignature);
    writer.WriteString(GetFileTypeName());
    writer.WriteInteger(kCurrentFileVersion);
    writer.WriteInteger(GetDataVersion());
    m_metaInfo->SaveToStream(writer);
    SaveLookupLists(writer);
    m_items->SaveToStream(writer);
    SaveExtra(writer);
    writer.WriteInteger(m_nextIndex);
    m_loans->SaveToStream(writer);
    // With no strip the file ends after the loans, which LoadThumbnails accepts.
    if (!m_thumbnailStrip.IsEmpty())
        writer.WriteRawBytes(EncodeBmp(m_thumbnailStrip));
}

QByteArray TRootItem::SaveToBytes()
{
    // The starting buffer allows 256 bytes per item plus 128000 bytes.
    TCryptWriter writer(qsizetype(m_items->Count()) * 256 + 128000);
    WriteCollection(writer);
    return writer.TakeBuffer();
}

void TRootItem::LoadFromBytes(const QByteArray& bytes, bool& converted)
{
    // Clears the collection first. Read errors propagate to the caller, and the file name and disk
    // snapshot are left as they were.
    Clear();
    TCryptReader reader(bytes);
    ReadCollection(reader, converted);
}

QString TRootItem::BackupPathFor(const QString& path, const QString& backupFolder)
{
    QString folder = backupFolder;
    while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    // Trailing separators are dropped, so "/b//" with "/x/Books.vlb" gives "/b/Backup of
    // Books.vlb". An empty folder would give a path at the root, which is why callers check for
    // that first.
    return folder + QLatin1Char('/') + QStringLiteral("Backup of ") + QFileInfo(path).fileName();
}

// Returns false when the file is missing or unreadable or is not a collection, and the root is
// then cleared. Returns true after a full load and also after a partial recovery.
bool TRootItem::LoadFromFile(const QString& path, bool makeBackup)
{
    WaitForSave();
    Clear();
    m_loadedCompletely = false;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (!path.isEmpty())
            Reporter().ShowInfo(QStringLiteral("File %1 not found.").arg(path));
        return false;
    }
    TBusyScope busy;
    m_fileDate = QFileInfo(path).lastModified();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Reporter().ShowInfo(QStringLiteral("The file \"%1\" was not found").arg(path));
        Clear();
        return false;
    }
    // Counts only the opens that succeed.
    ++m_fileReads;
    // Taken before the read: a file written in place meanwhile then no longer matches it.
    TFileSnapshot version = TFileSnapshot::Adopt(::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0));
    const QByteArray data = file.readAll();
    file.close();
    TCryptReader reader(data);
    m_fileName = path;
    bool converted = false;
    try {
        ReadCollection(reader, converted);
    } catch (const EDataRead&) {
        // Keep what was read: whole books, with their loans linked where they came through.
        // A restored backup below sets the flag by its own load.
        m_loadedCompletely = false;
        m_items->SortByIDAndRepair();
        LinkLoans();
        const int recovered = m_items->Count();
        const QString backup = BackupPathFor(path, ModelSettings().BackupFolder);
        // Offers the backup only when it exists and is not the very file that failed.
        if (!ModelSettings().BackupFolder.isEmpty() && QFileInfo(backup).isFile()
            && QFileInfo(backup).canonicalFilePath() != QFileInfo(path).canonicalFilePath()) {
            const QString when =
                QLocale().toString(QFileInfo(backup).lastModified(), QLocale::ShortFormat);
            if (Reporter().AskYesNo(
                    QStringLiteral("Error reading from file %1.\n%2 items can be recovered from the corrupted file.\n"
                                   "Would you like to restore the automatic backup of this file created on %3 ?")
                        .arg(path)
                        .arg(recovered)
                        .arg(when)))
                LoadFromFile(backup, false);
        } else {
            Reporter().ShowError(
                QStringLiteral("Error reading from file %1.\n%2 items have been recovered from the corrupted file.\n"
                               "Choose \"File | Save\" from the menu to save the %3 remaining items as a new file.")
                    .arg(path)
                    .arg(recovered)
                    .arg(recovered));
        }
        // A partly read collection has no file name, so the next save cannot overwrite the damaged
        // file without being asked.
        m_fileName.clear();
        return true;
    } catch (const EData& error) {
        m_fileName.clear();
        Reporter().ShowError(error.Message());
        Clear();
        return false;
    } catch (const std::exception& error) {
        m_fileName.clear();
        Reporter().ShowError(QString::fromLocal8Bit(error.what()));
        Clear();
        return false;
    }
    m_loadedCompletely = true;
    // A converted file is not recorded as the disk version; with its name cleared, the next save
    // goes to a new file.
    if (!converted) {
        m_disk = std::move(version);
        m_diskPath = path;
        m_diskNextID = m_nextID;
        m_unsavedChange = false;
    }
    if (converted) {
        m_fileName.clear();
        Reporter().ShowInfo(
            QStringLiteral("The collection \"%1\" was created with an older version of %2.\n"
                           "Choose \"File | Save\" from the menu to save the converted collection to a NEW file.\n"
                           "(NOTE: The converted collection can NOT be opened in older versions of %3)")
                .arg(path, GetProductName(), GetProductName()));
    }
    // The backup is made from the bytes already read, so it is exactly the file as loaded, even
    // when it was converted.
    if (makeBackup && !ModelSettings().BackupFolder.isEmpty()) {
        const QString backup = BackupPathFor(path, ModelSettings().BackupFolder);
        QDir().mkpath(QFileInfo(backup).absolutePath());
        // The older backup is replaced in one step, so a failed copy never costs the only backup.
        if (QFileInfo(backup).isFile())
            QFile::setPermissions(backup, QFile::permissions(backup) | QFileDevice::WriteOwner);
        WriteFileSafely(backup, data);
    }
    return true;
}

void TRootItem::ReportSaveError(const QString& path, TWriteResult result, const QString& error)
{
    // A refused write brings its own message; any other failure gets the generic text.
    if (result == TWriteResult::Refused)
        Reporter().ShowError(error);
    else
        // The file on disk is untouched; the user is told to save elsewhere.
        Reporter().ShowError(QStringLiteral("Error writing to file %1.\nThis is probably caused by a diskspace "
                                            "problem.\n%2")
                                 .arg(path, ModelSettings().SaveElsewhereAdvice));
}

void TRootItem::ForgetDiskVersion()
{
    m_disk = TFileSnapshot();
    m_diskPath.clear();
    m_diskNextID = 0;
    m_unsavedChange = false;
}

// Records only the identity, for a file this root did not read itself.
void TRootItem::ExpectFileUnchanged(const QString& path, const TFileIdentity& identity)
{
    WaitForSave();
    m_disk = TFileSnapshot::IdentityOnly(identity);
    m_diskPath = path;
}

bool TRootItem::FileChangedOnDisk()
{
    WaitForSave();
    // Returns false when there is no file name, when the snapshot belongs to another path or when
    // there is no snapshot.
    if (m_fileName.isEmpty() || m_diskPath != m_fileName || !m_disk.IsValid())
        return false;
    const TFileIdentity now = TFileIdentity::Of(m_fileName);
    // A file that has vanished does not count as changed.
    return now.Exists && now != m_disk.Identity();
}

bool TRootItem::WaitForSave()
{
    if (!m_pendingSave)
        return true;
    // Taken out of m_pendingSave before the join, so the queued failure callback finds nothing to
    // wait for and any nested WaitForSave returns at once.
    const std::shared_ptr<TPendingSave> pending = std::move(m_pendingSave);
    pending->thread.join();
    if (pending->result == TWriteResult::Written) {
        m_disk = std::move(pending->written);
        m_diskPath = pending->path;
        m_diskNextID = pending->nextID;
        m_unsavedChange = false;
        return true;
    }
    // A failed save leaves the disk snapshot and m_unsavedChange as they were.
    ReportSaveError(pending->path, pending->result, pending->error);
    return false;
}

bool TRootItem::SaveToFile(const QString& path)
{
    // Saves reach the disk in the order they were made.
    WaitForSave();
    TBusyScope busy;
    // Stays true if the save fails.
    m_unsavedChange = true;
    try {
        auto pending = std::make_shared<TPendingSave>();
        // Only the version this collection knows is replaced; a file that vanished is written again.
        if (path == m_diskPath && m_disk.IsValid() && (TFileIdentity::Of(path).Exists || !m_disk.Identity().Exists))
            pending->write.ExpectTarget(m_disk.Identity());
        {
            QString error;
            switch (pending->write.Open(path, &error)) {
            case TWriteResult::Written:
                break;
            case TWriteResult::Refused:
                throw EData(error);
            case TWriteResult::Failed:
                throw EDataWrite(error);
            }
            // The file is written as it is made, through one small buffer.
            TCryptWriter writer(SaveBufferSize());
            // A failed append throws from inside WriteCollection, which unwinds the write; the
            // catch below reports it as a failed write.
            writer.SetSink([&pending](const char* data, qsizetype size) {
                QString failure;
                if (pending->write.Append(data, size, &failure) != TWriteResult::Written)
                    throw EDataWrite(failure);
            });
            try {
                WriteCollection(writer);
            } catch (const EDataRead&) {
                throw EDataWrite();
            }
            // Pushes the rest of the buffer to the file.
            writer.Flush();
        }
        // The ID counter as it was when this data was written, recorded as the disk's one once the
        // save succeeds.
        pending->nextID = m_nextID;
        // Only a save over the collection's own file finishes in the background: a new name is taken on
        // only once its file is really there.
        if ((m_finishInBackground || ModelSettings().FinishSavesInBackground) && path == m_fileName) {
            pending->path = path;
            const std::weak_ptr<TPendingSave> watched = pending;
            QObject* app = QCoreApplication::instance();
            // The thread works through a raw pointer, which the shared pointer in m_pendingSave
            // keeps alive until WaitForSave joins it. The queued callback holds only a weak
            // pointer.
            pending->thread = std::thread([raw = pending.get(), watched, app, this] {
                raw->result = raw->write.Finish(&raw->error);
                if (raw->result == TWriteResult::Written)
                    raw->written = raw->write.TakeWritten();
                // A failure is told in the main thread as soon as it has a moment, unless a
                // wait took the save over first.
                if (raw->result != TWriteResult::Written && app) {
                    QMetaObject::invokeMethod(
                        app,
                        [watched, this] {
                            if (const std::shared_ptr<TPendingSave> still = watched.lock();
                                still && m_pendingSave == still)
                                WaitForSave();
                        },
                        Qt::QueuedConnection);
                }
            });
            m_pendingSave = std::move(pending);
        } else {
            QString error;
            switch (pending->write.Finish(&error)) {
            case TWriteResult::Written:
                break;
            case TWriteResult::Refused:
                throw EData(error);
            case TWriteResult::Failed:
                throw EDataWrite(error);
            }
            m_disk = pending->write.TakeWritten();
            m_diskPath = path;
            m_diskNextID = pending->nextID;
            m_unsavedChange = false;
        }
        // The name and date are taken on before a background save has finished; a later failure is
        // reported by WaitForSave.
        m_fileName = path;
        m_fileDate = QDateTime::currentDateTime();
        return true;
    } catch (const EDataWrite&) {
        ReportSaveError(path, TWriteResult::Failed, {});
        return false;
    } catch (const EData& error) {
        Reporter().ShowError(error.Message());
        return false;
    } catch (const std::exception& error) {
        Reporter().ShowError(QString::fromLocal8Bit(error.what()));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Merging

bool TRootItem::MergeFile(const QString& path, const std::function<bool(int books)>& proceed)
{
    // Loads into a fresh root of the same class, so nothing changes here if loading fails.
    std::unique_ptr<TRootItem> other = CreateSameRoot();
    // Half a damaged file merged would be taken for the whole collection.
    if (!other->LoadFromFile(path, false) || !other->LoadedCompletely())
        return false;
    // proceed gets the number of books and can still cancel before anything is merged.
    if (proceed && !proceed(other->Items().Count()))
        return false;
    MergeLookupLists(*other);
    MergeItems(*other);
    return true;
}

void TRootItem::MergeLookupLists(TRootItem& other)
{
    // Descriptors are paired by position; descriptors beyond the shorter of the two lists are left
    // alone.
    TLookupListInfoList& mine = m_metaInfo->LookupLists();
    TLookupListInfoList& theirs = other.MetaInfo().LookupLists();
    for (int i = 0; i < mine.Count() && i < theirs.Count(); ++i)
        mine.Info(i)->List()->MergeFrom(theirs.Info(i), &other);
}

void TRootItem::MergeItems(TRootItem& other)
{
    // Candidates by key, so that each of the other's books is compared with a few books instead
    // of all: merging two collections of 100,000 books stays a matter of seconds.
    std::unordered_multimap<QString, TDataItem*> byKey;
    for (TDataItem* item : *m_items) {
        if (std::optional<QString> key = item->SameItemKey())
            byKey.emplace(std::move(*key), item);
    }
    std::vector<TDataItem*> adopted;
    for (TDataItem* item : other.Items()) {
        bool same = false;
        // A book without a key is always adopted. Books judged the same stay in the other root and
        // are freed with it.
        if (std::optional<QString> key = item->SameItemKey()) {
            const auto range = byKey.equal_range(*key);
            for (auto it = range.first; it != range.second && !same; ++it)
                same = it->second->IsSameItem(item);
        }
        if (!same)
            adopted.push_back(item);
    }
    // Pictures are read while the books still belong to the other root, since AdoptTaken sets
    // their thumbnail index back to 0.
    std::vector<std::optional<TThumbnail>> pictures;
    pictures.reserve(adopted.size());
    for (TDataItem* item : adopted) {
        TThumbnail picture;
        pictures.push_back(item->GetThumbnail(picture) ? std::optional<TThumbnail>(picture) : std::nullopt);
    }
    std::vector<std::unique_ptr<TDataItem>> taken = other.Items().TakeItems(adopted);
    // Relies on TakeItems returning the books in the order of adopted, so that picture i belongs
    // to book i.
    for (size_t i = 0; i < taken.size(); ++i)
        AdoptTaken(std::move(taken[i]), pictures[i] ? &*pictures[i] : nullptr);
    RaiseNextIndexAboveItems();
}

void TRootItem::RaiseNextIndexAboveItems()
{
    int highest = 0;
    for (TDataItem* item : *m_items)
        highest = std::max(highest, item->Index());
    // For example, a highest index of 7 with a next index of 5 makes it 8. At the largest int it
    // stays at the highest index.
    if (highest >= m_nextIndex)
        m_nextIndex = highest < std::numeric_limits<int>::max() ? highest + 1 : highest;
}

// The third argument is ignored; the book gets the default ID of AdoptTaken.
void TRootItem::AdoptItem(TRootItem& other, TDataItem* item, int)
{
    TThumbnail picture;
    const bool hasPicture = item->GetThumbnail(picture);
    if (std::unique_ptr<TDataItem> moved = other.Items().Take(item))
        AdoptTaken(std::move(moved), hasPicture ? &picture : nullptr);
}

void TRootItem::AdoptTaken(std::unique_ptr<TDataItem> moved, const TThumbnail* picture, int id)
{
    // Loans stay behind with the other collection.
    moved->SetCurrentLoan(nullptr);
    // Replaces the ID the book had in the other collection.
    moved->SetID(id);
    moved->SetOwner(m_items.get());
    moved->SetContainer(m_items.get());
    // Clears the index into the other root's thumbnails; SetThumbnail then stores the picture in
    // this root.
    moved->SetThumbnailIndex(0);
    TDataItem* raw = moved.get();
    m_items->AddOwned(std::move(moved));
    if (picture)
        raw->SetThumbnail(picture);
}
