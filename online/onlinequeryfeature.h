#pragma once

// The online query in the main window: "Add By Online Query" (Ins), "Update Selection by Online
// Query...", the book dialog's "Online &Query" button, and barcode input: Alt+F10 followed by a
// CueCat's encoded output, or a plain scanner typing an EAN-13 and Enter. A scanned book of the
// collection is opened, an unknown one is looked up online.

#include "online/barcode.h"
#include "uikit/commands.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class QEvent;
class TBook;
class THttpClient;
struct TOnlineContext;
class TEventFilterFunction;

class TOnlineQueryFeature final : public QObject, public ICommandFeature
{
    Q_OBJECT

public:
    TOnlineQueryFeature();
    ~TOnlineQueryFeature() override;

    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;

    // The online query dialog in add mode with isbn as the criterion, searching at once when
    // searchAtOnce (a scan); true when a book was added or updated.
    bool AddByOnlineQuery(const QString& isbn = {}, bool searchAtOnce = false);
    // The selected books' ISBNs into the ISBN list, then the dialog on its "Multiple" page.
    void BatchUpdate();
    // The book dialog's query: fills a copy of current; null when nothing was imported.
    std::unique_ptr<TBook> QueryForBook(QWidget* owner, TBook& current);
    // A scanned ISBN: opens the book that has it, else looks it up.
    void HandleScannedISBN(const QString& isbn);

    bool Capturing() const { return m_capturing; }
    // "batchlist.txt" in the application folder.
    static QString BatchListFile();

private:
    void PrepareContext(TOnlineContext& context);
    bool FilterKey(QObject* watched, QEvent* event);
    void FinishCapture();
    void EndCapture();

    IMainWindowServices* m_services = nullptr;
    TCommandRegistry* m_registry = nullptr;
    std::unique_ptr<THttpClient> m_client;
    std::unique_ptr<TEventFilterFunction> m_keyFilter;
    bool m_capturing = false;
    bool m_dialogOpen = false;
    QString m_scanBuffer;
    QTimer m_captureTimer;
    TWedgeScanDetector m_wedge;
    QElapsedTimer m_clock;
};
