#pragma once

// The top of a collection: owns the books, lookup lists, loans, field table and thumbnails,
// hands out IDs and index numbers, and reads and writes the collection file.

#include "bitmap.h"
#include "dataobject.h"

#include "util/fileidentity.h"
#include "util/savefile.h"

#include <QDateTime>

#include <functional>
#include <memory>

class TFieldDefaults;
struct TFileVersion;
class TFilterFieldRefList;
class TLoanList;
class TLookupListInfo;
class TMetaInfo;

class TRootItem : public TDataObject
{
public:
    // How many built-in large icons lead the thumbnail list. Stored thumbnail indexes count
    // from here, so it is part of the file format and never changes.
    static constexpr int kBuiltInImageCount = 8;
    // The pictures of those icons; the window program installs real ones, the model keeps blanks.
    static void SetBuiltInIcons(const std::vector<TThumbnail>& icons);

    ~TRootItem() override;

    TRootItem* GetRoot() const override;
    QString GetCaption() const override;
    void SaveToStream(TCryptWriter& writer) override;
    void LoadFromStream(TCryptReader& reader) override;

    virtual void LoadThumbnails(TCryptReader& reader);
    virtual QString GetFileFilter() const;
    virtual QString GetCollectionTypeName() const;
    virtual QString GetFileTypeName() const;
    virtual int GetDataVersion() const;
    virtual QString GetProductName() const;
    virtual QString GetItemGroupName() const;
    virtual int GetItemGroupLevel() const;
    virtual QString GetItemTypeName() const;
    virtual void FillDefaultLists();
    virtual void Clear();
    virtual void LoadLookupLists(TCryptReader& reader);
    virtual void SaveLookupLists(TCryptWriter& writer);
    virtual void LoadExtra(TCryptReader& reader);
    virtual void SaveExtra(TCryptWriter& writer);
    virtual void AfterLoad(const TFileVersion& version);
    virtual void ReadCollection(TCryptReader& reader, bool& converted);
    virtual bool LoadFromFile(const QString& path, bool makeBackup);
    virtual bool SaveToFile(const QString& path);
    // With this on (or the model setting), a save returns once the bytes are in a temporary file beside the collection;
    // syncing that file to the disk and the rename that makes it the collection run on another
    // thread, so the file under the collection's name is always the old or the new one whole.
    // A failure there is told when it is noticed (next event loop turn, next save or load, or
    // WaitForSave), and the old file stays.
    void SetFinishSavesInBackground(bool on) { m_finishInBackground = on; }
    // Waits until a save being finished is on the disk; false (after telling the user) when it failed.
    bool WaitForSave();
    // True when the file under FileName is no longer the version this collection last read or
    // wrote: a sync service or another computer put its own there. Waits for a save being
    // finished; costs a stat, never a read. A file that vanished is no change (the next save
    // writes it again).
    bool FileChangedOnDisk();
    // True from a save until its file is on the disk, and after a save that failed: the file
    // lacks a change of this collection.
    bool HasUnsavedChange() const { return m_unsavedChange; }
    // A change the caller could not save yet (it waits until the file can be replaced).
    void MarkUnsavedChange() { m_unsavedChange = true; }
    // The version of FileName last read or written, held open (see TFileSnapshot); invalid when
    // the collection has no file of its own.
    const TFileSnapshot& DiskVersion() const { return m_disk; }
    // NextID when that version was read or written: items with higher IDs were added since.
    int DiskNextID() const { return m_diskNextID; }
    // A save to path refuses to replace anything but this version of it (or to write where a
    // file appeared, when identity says there was none).
    void ExpectFileUnchanged(const QString& path, const TFileIdentity& identity);
    // How many times a collection file was read into this root.
    int FileReads() const { return m_fileReads; }
    // Takes over into this collection (the file as another computer left it) the change that
    // turned base into mine: books added, changed and removed there, with the list entries they
    // need. Without base (its file was written over in place) only added books can be told apart,
    // so anything else mine differs in counts as a conflict. All or nothing: on a conflict this
    // collection is left as it was and Reason says what could not be taken over.
    struct TChangeMerge
    {
        bool Applied = false;
        int Added = 0;
        int Changed = 0;
        int Removed = 0;
        QString Reason;
        // Each book added in mine: its ID there, and the book now here (with an ID of this
        // collection once it is saved).
        std::vector<std::pair<int, TDataItem*>> AddedBooks;
    };
    TChangeMerge TakeOverChange(const TRootItem* base, int baseNextID, TRootItem& mine);
    // Merges the copy of this collection in path that a sync service kept after a conflict: its
    // books that are not here unchanged (new there, or edited there) are added; -1 (nothing
    // merged) unless that file loaded completely, else how many were added.
    int MergeConflictCopy(const QString& path);
    virtual QString GetXMLPrefix() const;
    virtual QString GetXPath(int fieldID, int level) const;
    // Fields whose values read wrong when broken across two lines: codes (an ISBN, a call number)
    // and years. Printed lists keep them on one line, as they keep numbers and dates.
    virtual bool KeepsValuesWhole(int fieldID) const;
    // Merges the collection in path into this one; false (nothing merged) unless that file
    // loaded completely and proceed, asked with the number of books it holds before anything
    // changes, agreed.
    virtual bool MergeFile(const QString& path, const std::function<bool(int books)>& proceed = {});
    virtual void MergeLookupLists(TRootItem& other);
    // Adopts every book of other that has no same item here, then raises NextIndex above the
    // highest index present, so that the next new book repeats none.
    virtual void MergeItems(TRootItem& other);
    virtual void AdoptItem(TRootItem& other, TDataItem* item, int position);
    virtual void CountExtraUsage(const TLookupListInfo* info);
    virtual QString GetFileExtension() const;
    virtual QString GetLevelName(int level) const;
    virtual int GetFrontImageField() const;
    virtual int GetBackImageField() const;
    // A new, empty root of the same kind (merging loads the other file into one).
    virtual std::unique_ptr<TRootItem> CreateSameRoot() const = 0;
    // CountUsageFiltered over the sections of the main items instead of the items themselves.
    virtual void CountSectionUsageFiltered(const TDataField* field, const TFilterFieldRefList* filter, int& counter,
                                           const TFilterFieldRefList* secondFilter);

    // Answers NextID and increments it. The largest int is never handed out (a file may hold it
    // already): when the IDs are used up this throws EData instead of overflowing.
    int NewID();
    void RaiseNextID(int value);
    int NextID() const { return m_nextID; }
    int NextIndex() const { return m_nextIndex; }
    void IncrementNextIndex();
    void SetNextIndex(int value) { m_nextIndex = value; }
    void RenumberIndexes();
    void RefreshThumbnails();
    TLookupList* LookupListForField(const TDataField* field) const;
    TLookupList* LookupListForFieldID(int id) const;
    void CountListUsage(const TLookupListInfo* info);
    // Usage counts of the field's lookup items among the main items that pass both filters (each
    // may be null); counter ends as the number of those items without a value in the field.
    void CountUsageFiltered(const TDataField* field, const TFilterFieldRefList* filter, int& counter,
                            const TFilterFieldRefList* secondFilter);
    void LinkLoans();
    void FillBitmapFromImageList();
    void SplitThumbnailStrip();
    void WriteCollection(TCryptWriter& writer);
    // Whole-file serialisation without message boxes, for tools and tests.
    QByteArray SaveToBytes();
    void LoadFromBytes(const QByteArray& bytes, bool& converted);

    TMainDataList& Items() const { return *m_items; }
    // The main item (book) that holds item: item itself when it is one, its book for a section,
    // null for an item of another collection. Commands on a selected section act on this.
    TDataItem* MainItemOf(TDataItem* item) const;
    TMetaInfo& MetaInfo() const { return *m_metaInfo; }
    TFieldDefaults& Defaults() const { return *m_defaults; }
    TLoanList& Loans() const { return *m_loans; }
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    // False after a load that stopped at damage (what was read stays loaded) or failed.
    bool LoadedCompletely() const { return m_loadedCompletely; }
    const QDateTime& FileDate() const { return m_fileDate; }
    std::vector<TThumbnail>& Thumbnails() { return m_thumbnails; }
    const std::vector<TThumbnail>& Thumbnails() const { return m_thumbnails; }
    const TBitmap& ThumbnailStrip() const { return m_thumbnailStrip; }
    int BuiltInImageCount() const { return m_builtInImageCount; }
    // The backup copy's path for a collection file.
    static QString BackupPathFor(const QString& path, const QString& backupFolder);

protected:
    TRootItem();
    // The book layer hands over its parts while it builds itself.
    void SetParts(std::unique_ptr<TMainDataList> items, std::unique_ptr<TMetaInfo> metaInfo,
                  std::unique_ptr<TFieldDefaults> defaults);
    // Registers a lookup list (owned by the root) under a new descriptor; returns the descriptor.
    TLookupListInfo* AddLookupList(std::unique_ptr<TLookupList> list, int descriptorID, const QString& name,
                                   int groupIndex, std::initializer_list<int> fieldIDs);
    void ResetThumbnails();

private:
    struct TPendingSave;
    void SkipIgnoredBlock(TCryptReader& reader);
    void ReportSaveError(const QString& path, TWriteResult result, const QString& error);
    // Takes over a book already out of the other collection, keeping its picture.
    void AdoptTaken(std::unique_ptr<TDataItem> item, const TThumbnail* picture, int id = -1);
    void ForgetDiskVersion();
    void RaiseNextIndexAboveItems();

    int m_nextID = 0;
    int m_nextIndex = 1;
    std::unique_ptr<TMainDataList> m_items;
    std::unique_ptr<TMetaInfo> m_metaInfo;
    std::unique_ptr<TFieldDefaults> m_defaults;
    std::unique_ptr<TLoanList> m_loans;
    std::vector<std::unique_ptr<TLookupList>> m_lookupLists;
    // Field ID -> its list: every stored reference resolves through here. Descriptors only ever
    // gain field IDs, so a cached answer never goes stale; misses are not cached.
    mutable std::vector<TLookupList*> m_listByField;
    QString m_fileName;
    QDateTime m_fileDate;
    std::vector<TThumbnail> m_thumbnails;
    TBitmap m_thumbnailStrip;
    int m_builtInImageCount = 0;
    bool m_loadedCompletely = false;
    bool m_finishInBackground = false;
    std::shared_ptr<TPendingSave> m_pendingSave;
    TFileSnapshot m_disk;
    QString m_diskPath;
    int m_diskNextID = 0;
    bool m_unsavedChange = false;
    int m_fileReads = 0;
};
