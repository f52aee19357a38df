#pragma once

// The online query dialog. TfmOnlineQueryBase asks the checked sources in the user's order, lists
// their hits and imports the chosen ones; it knows nothing of books. TfmOnlineQueryBook adds the
// book criteria, the ISBN list of a batch update, the cover download and the barcode capture.

#include "model/book.h"
#include "online/barcode.h"
#include "online/infosource.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TProxySettings;
class TRegIniFile;
class TRootItem;

enum class TOnlineQueryMode { Add = 0, Update = 1 };

// An event filter made of a function, for filters on the whole application that must not see
// their owner's own filtered objects twice.
class TEventFilterFunction final : public QObject
{
public:
    explicit TEventFilterFunction(std::function<bool(QObject*, QEvent*)> filter)
        : m_filter(std::move(filter))
    { }
    bool eventFilter(QObject* watched, QEvent* event) override { return m_filter(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_filter;
};

class TfmOnlineQueryBase : public QDialog
{
    Q_OBJECT

public:
    // The sources are made at once on context (which must outlive the dialog); proxy, when given,
    // is what the "&Proxy" button edits and what every request uses.
    TfmOnlineQueryBase(QWidget* owner, TOnlineContext& context, TRegIniFile& settings, TProxySettings* proxy);
    ~TfmOnlineQueryBase() override;

    static QString SettingsSection() { return QStringLiteral("OnlineQuery"); }

    QPushButton* btSearch;
    QPushButton* btStopSearch;
    QPushButton* btClose;
    QPushButton* btProxy;
    QPushButton* btView;
    QPushButton* btAdd;
    QCheckBox* ckBatch;
    QCheckBox* ckEditForm;
    QGroupBox* gbSearchCriteria;
    QTabWidget* pcCriteria;
    QListWidget* clSource;
    QAction* acMoveUp;
    QAction* acMoveDown;
    QCheckBox* ckDownloadImage;
    QTreeWidget* lvResults;
    QPlainTextEdit* mmQueryLog;
    QStatusBar* sbStatus;

    TInfoSourceList& Sources() { return m_sources; }
    bool Searching() const { return m_searching; }
    // The hit of a row of lvResults.
    TQueryMatch* HitOf(int row) const;
    int HitCount() const { return int(m_hits.size()); }
    void ToggleHit(int row);
    void Log(const QString& line);

protected:
    // Fills the source list and the check boxes from the settings; call once the subclass is made.
    void Restore();
    // The criteria of the next search.
    virtual std::unique_ptr<TSearchCriteria> CurrentCriteria() const = 0;
    // Runs one search over the checked sources; the log is cleared first unless keepLog.
    void Search(const TSearchCriteria& criteria, bool keepLog);
    // Details of every selected hit, in row order, into target. False when stopped or a source
    // reported an error, so that the caller can drop a half-filled book.
    bool ImportInto(TBook& target);
    virtual void UpdateControls();
    virtual void StopSearch();
    void ClearHits();
    void SaveSettings();
    void ApplyProxy();
    // While a search or import runs, only Stop and the log react.
    void SetBusy(bool busy);
    virtual void SearchClicked() = 0;
    virtual void AddClicked() = 0;

    TOnlineContext& m_context;
    TRegIniFile& m_settings;
    TProxySettings* m_proxy;
    TInfoSourceList m_sources;
    std::vector<std::unique_ptr<TQueryMatch>> m_hits; // one per row of lvResults
    bool m_searching = false;
    bool m_importErrors = false;
    // "Source: message" of every source that failed in the last search or import.
    QStringList m_sourceErrors;
    bool m_addAnother = false;
    bool m_openEditForm = false;
    QWidget* m_buttonColumn;

private:
    void MoveSource(int delta);
    void ViewHit();
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TfmOnlineQueryBook final : public TfmOnlineQueryBase
{
    Q_OBJECT

public:
    // In add mode the dialog adds books to root's list (target null); in update mode it fills
    // target, which is either a book of root's list (a batch) or a book of its own (the book
    // dialog's current values). The ISBN list is kept in batchListFile.
    TfmOnlineQueryBook(QWidget* owner, TOnlineContext& context, TRegIniFile& settings, TProxySettings* proxy,
        TRootItem& root, TOnlineQueryMode mode, const TBookSearchCriteria& criteria, bool batchPage,
        const QString& batchListFile);
    ~TfmOnlineQueryBook() override;

    QWidget* tsSingle;
    QWidget* tsBatch;
    QLineEdit* edISBN;
    QLineEdit* edTitle;
    QLineEdit* edAuthor;
    QPlainTextEdit* mmISBN;
    QPushButton* btLoad;
    QPushButton* btSave;

    // Makes the book of a given update the target (update mode).
    void SetTargetBook(TBook* book) { m_target = book; }
    // Add mode: the last book added, or null; update mode: the book updated.
    TBook* TargetBook() const { return m_mode == TOnlineQueryMode::Add ? m_lastAdded : m_target; }
    // Update mode on a book of its own: the filled copy, or null when nothing was imported.
    std::unique_ptr<TBook> TakeUpdatedBook() { return std::move(m_updated); }
    // Books added or changed in the collection while the dialog was open.
    bool CollectionChanged() const { return m_collectionChanged; }
    // The book of the collection added or updated last (a batch updates books too), or null.
    TBook* LastChanged() const { return m_lastChanged; }

    // Called at once for each book added to or updated in the collection, so that every change
    // is saved as it happens, not when the dialog closes.
    std::function<void(TBook* book)> CommitBook;
    // The search starts as soon as the dialog shows (a scanned ISBN).
    void SearchAtStart();

    // Hands a filled copy of a book of the list over to take that book's place (loans, rows).
    std::function<void(TBook& book, std::unique_ptr<TBook> filled)> ReplaceBook;
    // Opens the book dialog on a new book; true when confirmed.
    std::function<bool(TBook& book)> EditNewBook;

    // Barcode capture: started by Alt+F10, fed with typed characters until Enter.
    void StartCapture();
    bool Capturing() const { return m_capturing; }

    // The batch update over the lines of mmISBN.
    void RunBatch();
    // Escape or the close box during a search stops the search instead of closing.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    std::unique_ptr<TSearchCriteria> CurrentCriteria() const override;
    void UpdateControls() override;
    void StopSearch() override;
    void SearchClicked() override;
    void AddClicked() override;

private:
    bool Import();
    void DownloadCover(TBook& book);
    // The book of the collection with this ISBN in either of its forms, or null.
    TBook* FindBook(const QString& isbn) const;
    bool FilterKey(QEvent* event);
    void EndCapture();
    void FinishCapture();
    void LoadList();
    void SaveList();
    QStringList Lines() const;
    void SetLines(const QStringList& lines);
    void Changed(TBook* book);

    TRootItem& m_root;
    TOnlineQueryMode m_mode;
    TBook* m_target = nullptr;
    bool m_targetInList = false; // m_target is a book of the collection (batch update)
    TBook* m_lastAdded = nullptr;
    TBook* m_lastChanged = nullptr;
    // A batch runs: no question, a duplicate found is the book it updates.
    bool m_inBatch = false;
    bool m_searchAtStart = false;
    TBook* m_duplicateOf = nullptr;
    std::unique_ptr<TBook> m_updated;
    QString m_batchListFile;
    bool m_batchStopped = false;
    bool m_importFailed = false;
    bool m_collectionChanged = false;
    bool m_capturing = false;
    QString m_scanBuffer;
    // A capture ends after a pause, so that Alt+F10 pressed by hand does not swallow typing.
    QTimer m_captureTimer;
    std::unique_ptr<TEventFilterFunction> m_keyFilter;
};
