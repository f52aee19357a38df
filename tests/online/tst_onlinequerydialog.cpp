// The online query in the main window against recorded Open Library answers on a loopback server:
// adding a book with its cover, updating a book from the book dialog, the batch update and its
// Stop, and barcode scans (CueCat and plain scanners) that open a book or start a query.

#include "editing/bookdialog.h"
#include "online/onlinequerydialog.h"
#include "shell/detailspanel.h"
#include "shell/mainform.h"
#include "support/loopbackserver.h"
#include "support/windowbench.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/filters.h"
#include "model/modelsettings.h"
#include "util/regini.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using testsupport::TLoopbackHttpServer;
using testsupport::TRecordedResponse;

namespace {

// Builds a response whose body is the named recording from the test data's online folder, served
// as application/json; the name is appended straight to that folder path.
TRecordedResponse Recorded(const QString& name)
{
    return TRecordedResponse::FromFile(QStringLiteral(VB_TEST_DATA_DIR "/online/") + name, "application/json");
}

// A JPEG (JFIF) picture of some kilobytes: noise does not compress.
QByteArray CoverJpeg()
{
    QImage image(120, 180, QImage::Format_RGB32);
    // A fixed seed gives the same pixels, and so the same JPEG bytes, on every call and every run.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Writes into the byte array through the buffer; the bytes answered are whatever the JPEG
    // writer put there.
    image.save(&buffer, "JPG");
    return bytes;
}

// Collects, in credit order, the names of the main section's credits whose role is fidAuthor; a
// credit with no person is skipped, so a book with none answers an empty list.
QStringList Authors(const TBook& book)
{
    QStringList names;
    const TCreditList& credits = book.MainSection().Credits();
    for (int i = 0; i < credits.Count(); ++i)
        if (credits.Credit(i)->Role() == fidAuthor && credits.Credit(i)->Person())
            names << credits.Credit(i)->Person()->Name();
    return names;
}

// The title the recorded Open Library edition gives; tests compare imported books with it and
// count books that carry it.
const QString kTitle = QStringLiteral("The Lord of the Rings");
// Keyed after Alt+F10 as a CueCat scan; the tests expect it to put 0261102389 into the dialog's
// ISBN field and to find the book stored as 9780261102385.
const QString kCueCatTolkien = QStringLiteral(".C3nZC3nZC3nZC3nZC3nZ.cGen.ENr7C3f1CNjZCxb7DG==.");

} // namespace

// Each slot runs on a bench set up afresh by init and torn down by cleanup, while one loopback
// server with the routes from initTestCase serves the whole run.
class TestOnlineQueryDialog final : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests; a test that replaces a route puts the recording back once its dialog
    // has closed.
    TLoopbackHttpServer m_server;
    // Holds the main window, its collection and the dialog hook that answers modal dialogs and
    // questions.
    TWindowBench m_bench;

    TBookRoot& Root() const { return m_bench.Root(); }
    QAction* Action(const char* name) const { return m_bench.Action(name); }

    // The program on a copy of the demo collection, with only Open Library asked, at the server.
    void Start()
    {
        // Must come before the settings writes below, since those go into the window this call
        // starts.
        m_bench.StartOnCopy();
        TRegIniFile& settings = m_bench.Window()->Settings();
        // Every source but Open Library is unselected, so each search in these tests sends
        // requests to one service only.
        for (const char* name : {"Library of Congress (SRU)", "Google Books", "Amazon US", "Amazon UK", "Amazon France",
                 "Amazon Deutschland", "Library of Congress", "Boeknet", "Deutsche Nationalbibliothek",
                 "Bibliothèque nationale de France", "Library Hub Discover", "ISFDB", "Wikidata"})
            settings.WriteBool(
                QStringLiteral("OnlineQuery\\") + QString::fromUtf8(name), QStringLiteral("Selected"), false);
        // Both the search site and the covers address point at the loopback server, so edition,
        // author and /b/id/ cover requests all reach the recorded routes.
        settings.WriteString(
            QStringLiteral("OnlineQuery\\Open Library"), QStringLiteral("SiteURL"), m_server.BaseUrl());
        settings.WriteString(
            QStringLiteral("OnlineQuery\\Open Library"), QStringLiteral("CoversURL"), m_server.BaseUrl());
    }

    // Google Books too, at the server (Start leaves it unchecked).
    void AlsoGoogle()
    {
        // Sends Google Books searches to the loopback server, where its volume details answer 429.
        m_bench.Window()->Settings().WriteString(
            QStringLiteral("OnlineQuery\\Google Books"), QStringLiteral("APIURL"), m_server.BaseUrl());
        m_bench.Window()->Settings().WriteBool(
            QStringLiteral("OnlineQuery\\Google Books"), QStringLiteral("Selected"), true);
    }

    // Names of the source list rows whose check state is Qt::Checked, in list order.
    QStringList Checked(const TfmOnlineQueryBook& d) const
    {
        QStringList names;
        for (int row = 0; row < d.clSource->count(); ++row)
            if (d.clSource->item(row)->checkState() == Qt::Checked)
                names << d.clSource->item(row)->text();
        return names;
    }

    // Compares the ISBN field as stored, with no ISBN-10/13 conversion, so the caller must pass
    // the exact stored form; nullptr when no book matches.
    TBook* FindISBN(const QString& isbn) const
    {
        for (int i = 0; i < Root().Books().Count(); ++i)
            if (Root().Book(i)->ISBN == isbn)
                return Root().Book(i);
        return nullptr;
    }

    // Counts books whose main-section title is exactly title.
    int Count(const QString& title) const
    {
        int count = 0;
        for (int i = 0; i < Root().Books().Count(); ++i)
            count += Root().Book(i)->MainSection().Title == title ? 1 : 0;
        return count;
    }

    // One "source | id" string per top-level result row, from columns 0 and 2, for example "Open
    // Library | /books/OL21058618M".
    static QStringList ResultRows(const TfmOnlineQueryBook& d)
    {
        QStringList rows;
        for (int i = 0; i < d.lvResults->topLevelItemCount(); ++i)
            rows << d.lvResults->topLevelItem(i)->text(0) + QStringLiteral(" | ")
                    + d.lvResults->topLevelItem(i)->text(2);
        return rows;
    }

    // Runs the batch over lines on the "Multiple" page; answers the lines left and the log.
    std::pair<QStringList, QStringList> RunBatch(const QStringList& lines,
        std::function<void(TfmOnlineQueryBook&)> during = {}, const char* command = "acAddByOnlineQuery")
    {
        std::pair<QStringList, QStringList> result;
        // The hook runs while the dialog is modal, inside trigger below, so the lambda captures by
        // reference and fills result before the dialog closes; it must be registered before the
        // trigger.
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            // The lines are typed on the Multiple page; Search acts on the page that is showing.
            d.pcCriteria->setCurrentWidget(d.tsBatch);
            d.mmISBN->setPlainText(lines.join(QLatin1Char('\n')));
            // Runs before Search so a test can arm timers, such as one that presses Stop part-way
            // through.
            if (during)
                during(d);
            // The list and log are read as they stand when the click returns; the tests expect the
            // batch to be over by then.
            d.btSearch->click();
            // Blank lines are dropped, so the first member lists only the lines the batch left in
            // the field, in their order.
            result.first = d.mmISBN->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The log keeps its empty lines, so callers search it with contains rather than
            // comparing whole lists.
            result.second = d.mmQueryLog->toPlainText().split(QLatin1Char('\n'));
            d.btClose->click();
        });
        // acAddByOnlineQuery by default; the undo test also drives acBatchUpdate, which opens on
        // the same page.
        Action(command)->trigger();
        return result;
    }

    // Adds the recorded book through the dialog; answers it.
    TBook* AddByQuery(const std::function<void(TfmOnlineQueryBook&)>& look = {})
    {
        // Types the hyphenated ISBN-13 form; the dialog is expected to show it as 0261102389 once
        // searched.
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            d.edISBN->setText(QStringLiteral("978-0-261-10238-5"));
            d.btSearch->click();
            // Runs after Search and before Add, so a test can check the hits or change Add's
            // options.
            if (look)
                look(d);
            d.btAdd->click();
        });
        Action("acAddByOnlineQuery")->trigger();
        // The book the window shows as current after Add; nullptr when the current item is not a
        // book.
        return dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
    }

private slots:
    void initTestCase()
    {
        // Requests to the loopback server are not spaced a second apart here.
        THttpClient::SetServiceSpacing(0);
        // The server must be listening before any route is set or any BaseUrl is written to the
        // settings.
        QVERIFY(m_server.Start());
        // The wildcard answers each ISBN search with the one recorded hit; the routes for
        // 0306406152, 0140449132 and 9999999999 are expected to take precedence, as the batch
        // tests assume.
        m_server.Serve(QStringLiteral("/search.json?isbn=*"), Recorded("openlibrary-search-isbn.json"));
        // An empty answer: the batch logs this ISBN as nothing found and leaves it in the list.
        m_server.Serve(QStringLiteral("/search.json?isbn=0306406152*"), Recorded("openlibrary-search-empty.json"));
        // Never finishes, so a batch waiting on 0140449132 stays busy until Stop is pressed.
        TRecordedResponse endless;
        endless.Mode = TRecordedResponse::NeverEnd;
        m_server.Serve(QStringLiteral("/search.json?isbn=0140449132*"), endless);
        m_server.Serve(QStringLiteral("/books/OL21058618M.json"), Recorded("openlibrary-edition.json"));
        m_server.Serve(QStringLiteral("/authors/OL26320A.json"), Recorded("openlibrary-author.json"));
        // Every cover path answers the same noisy JPEG, large enough not to pass for an empty
        // reply.
        TRecordedResponse cover;
        cover.ContentType = "image/jpeg";
        cover.Body = CoverJpeg();
        m_server.Serve(QStringLiteral("/b/id/*"), cover);
        // 9789999999991 is searched as its ISBN-10 form.
        m_server.Serve(QStringLiteral("/search.json?isbn=9999999999*"), TRecordedResponse::Answer(500, "oops"));
        // Google Books' search finds a volume whose details request is then refused.
        m_server.Serve(QStringLiteral("/books/v1/volumes?q=isbn*"), Recorded("googlebooks-search-isbn.json"));
        // A 429 answer whose retry delay of 120 seconds the failure test expects to see in the
        // log.
        m_server.Serve(QStringLiteral("/books/v1/volumes/aWZzLPhY4o0C"), TRecordedResponse::RateLimited(120));
    }

    void init()
    {
        // A fresh window and collection for each test, and an empty request list so Requests()
        // filters count only this test's calls.
        m_bench.SetUp();
        m_server.ClearRequests();
    }

    void cleanup() { m_bench.TearDown(); }

    void searchByISBNAddsTheBookWithItsCover()
    {
        Start();
        // Taken before the query so the test can check that exactly one book is added and that it
        // takes the next free index.
        const int before = Root().Books().Count();
        const int nextIndex = Root().NextIndex();
        TBook* book = AddByQuery([this](TfmOnlineQueryBook& d) {
            // The hyphenated ISBN-13 typed by AddByQuery is shown in its ISBN-10 form after the
            // search.
            QCOMPARE(d.edISBN->text(), QStringLiteral("0261102389"));
            QCOMPARE(d.clSource->item(0)->text(), QStringLiteral("Open Library"));
            QCOMPARE(ResultRows(d), QStringList {QStringLiteral("Open Library | /books/OL21058618M")});
            // The only hit is chosen and Add has the focus.
            QVERIFY(d.HitOf(0)->Selected);
            QVERIFY(d.btAdd->isEnabled());
            QCOMPARE(d.mmQueryLog->toPlainText(),
                QStringLiteral("Open Library: Searching...\nOpen Library: 1 match found."));
            // A fixed size so the screenshot is the same on each run.
            d.resize(900, 620);
            QVERIFY(d.grab().save(TWindowBench::ScreenshotFolder() + QStringLiteral("/onlinequery-hits.png")));
        });
        // Only the query dialog opened: no question and no book dialog came in between.
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmOnlineQuery")});
        QCOMPARE(Root().Books().Count(), before + 1);
        QVERIFY(book);
        QCOMPARE(book->MainSection().Title, kTitle);
        QCOMPARE(Authors(*book), QStringList {QStringLiteral("J. R. R. Tolkien")});
        QCOMPARE(book->Publisher ? book->Publisher->Name() : QString(), QStringLiteral("HarperCollins"));
        QCOMPARE(book->PublicationDate().Year() ? book->PublicationDate().Year()->Name() : QString(),
            QStringLiteral("1995"));
        QCOMPARE(book->Index(), nextIndex);
        // The cover is a picture in the image folder, named after the book.
        QVERIFY2(book->FrontCoverFile.startsWith(ModelSettings().ImageFolder), qPrintable(book->FrontCoverFile));
        QVERIFY(book->FrontCoverFile.endsWith(QLatin1String(".jpg")));
        QVERIFY(!QImage(book->FrontCoverFile).isNull());
        QVERIFY(book->HasThumbnail());

        // Loading the saved file from disk checks that the cover path was written out, not just
        // set in memory.
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QCOMPARE(saved.FindBookByISBN(book->ISBN) ? saved.FindBookByISBN(book->ISBN)->FrontCoverFile : QString(),
            book->FrontCoverFile);

        // A second book of the same title gets a cover of its own; the first one's stays. The
        // collection has it already: the question is answered Yes.
        m_bench.Hook().ClearLog();
        // The duplicate ISBN question is answered Yes, so the book is added a second time.
        m_bench.Hook().Answer(IReporter::Yes);
        TBook* second = AddByQuery();
        QVERIFY(m_bench.Hook().Log().contains(
            QStringLiteral("A book with this ISBN is already in the collection: add it anyway?")));
        QVERIFY(second && second != book);
        // A second cover file, not the first one overwritten: both pictures must still load.
        QVERIFY(second->FrontCoverFile != book->FrontCoverFile);
        QVERIFY(!QImage(second->FrontCoverFile).isNull());
        QVERIFY(!QImage(book->FrontCoverFile).isNull());

        // Answered No, the book is not added and no cover is fetched for it.
        const int count = Root().Books().Count();
        // Counted before the No answer so that any new file in the image folder would show.
        const int pictures = QDir(ModelSettings().ImageFolder).entryList(QDir::Files).size();
        m_bench.Hook().Answer(IReporter::No);
        AddByQuery();
        QCOMPARE(Root().Books().Count(), count);
        // No cover was downloaded for the refused book.
        QCOMPARE(QDir(ModelSettings().ImageFolder).entryList(QDir::Files).size(), pictures);
    }

    void coverOnlyFromWebAddressesAndOnlyPictures_data()
    {
        // body is what the cover route answers; download is the Download image check box; kept
        // says whether a cover file is expected.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("kept");
        QTest::newRow("picture") << CoverJpeg() << true << true;
        // 4096 'x' bytes with no content type: a reply that is not a picture is not kept.
        QTest::newRow("not a picture") << QByteArray(4096, 'x') << true << false;
        QTest::newRow("download unchecked") << CoverJpeg() << false << false;
    }

    void coverOnlyFromWebAddressesAndOnlyPictures()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, download);
        QFETCH(bool, kept);
        TRecordedResponse cover;
        cover.Body = body;
        // Replaces the initTestCase cover route for this row only.
        m_server.Serve(QStringLiteral("/b/id/*"), cover);
        Start();
        const qsizetype pictures = QDir(ModelSettings().ImageFolder).entryList(QDir::Files).size();
        TBook* book = AddByQuery([download](TfmOnlineQueryBook& d) { d.ckDownloadImage->setChecked(download); });
        // Puts the JPEG cover route back before any check can end the test early.
        m_server.Serve(QStringLiteral("/b/id/*"), TRecordedResponse {.Body = CoverJpeg(), .ContentType = "image/jpeg"});
        QVERIFY(book);
        QCOMPARE(book->MainSection().Title, kTitle);
        QCOMPARE(!book->FrontCoverFile.isEmpty(), kept);
        // The image folder grows by one file only when the cover is kept.
        QCOMPARE(QDir(ModelSettings().ImageFolder).entryList(QDir::Files).size(), pictures + (kept ? 1 : 0));
    }

    void atMostOneHitPerSourceIsSelected()
    {
        // Title searches get a recording with several hits, unlike the ISBN route.
        m_server.Serve(QStringLiteral("/search.json?title=*"),
            TRecordedResponse::FromFile(
                QStringLiteral(VB_TEST_DATA_DIR "/online/openlibrary-search-title.json"), "application/json"));
        Start();
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            d.edTitle->setText(kTitle);
            d.btSearch->click();
            // With more than one hit, none is preselected and Add stays disabled until the user
            // picks one.
            QVERIFY(d.HitCount() > 1);
            QVERIFY(!d.HitOf(0)->Selected);
            QVERIFY(!d.btAdd->isEnabled());
            d.ToggleHit(0);
            QVERIFY(d.btAdd->isEnabled());
            // Picking a second hit of the same source drops the first, so at most one hit per
            // source is selected.
            d.ToggleHit(1);
            QVERIFY(!d.HitOf(0)->Selected);
            QVERIFY(d.HitOf(1)->Selected);
            // Toggling off the only selected hit disables Add again.
            d.ToggleHit(1);
            QVERIFY(!d.btAdd->isEnabled());
            d.btClose->click();
        });
        Action("acAddByOnlineQuery")->trigger();
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmOnlineQuery")});
    }

    void aStoppedOrFailedImportLeavesNoBook_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("stopped while the details load") << true;
        QTest::newRow("source fails half-way") << false;
    }

    void aStoppedOrFailedImportLeavesNoBook()
    {
        QFETCH(bool, stop);
        TRecordedResponse details;
        // An author request that never ends keeps the import waiting so Stop can be pressed during
        // it; the 500 answer instead makes the source fail once the details are being fetched.
        if (stop)
            details.Mode = TRecordedResponse::NeverEnd;
        else
            details = TRecordedResponse::Answer(500, "Internal Server Error");
        // Only the author details are spoiled; the search and edition routes still answer, so the
        // hit is found.
        m_server.Serve(QStringLiteral("/authors/OL26320A.json"), details);
        Start();
        const int before = Root().Books().Count();
        QString log;
        bool stillOpen = false;
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            d.edISBN->setText(QStringLiteral("0261102389"));
            d.btSearch->click();
            // The timer can only fire while Add's click processes events; it presses Stop once the
            // author request has reached the server and Stop is enabled.
            QTimer poll;
            connect(&poll, &QTimer::timeout, &d, [&] {
                if (!m_server.Requests().filter(QStringLiteral("/authors/")).isEmpty() && d.btStopSearch->isEnabled()) {
                    d.btStopSearch->click();
                    poll.stop();
                }
            });
            if (stop)
                poll.start(20);
            d.btAdd->click();
            // A failed or stopped import leaves the dialog open rather than closing it as after a
            // good Add.
            stillOpen = d.isVisible();
            log = d.mmQueryLog->toPlainText();
            d.btClose->click();
        });
        Action("acAddByOnlineQuery")->trigger();
        // Restores the author recording for the tests that follow.
        m_server.Serve(QStringLiteral("/authors/OL26320A.json"), Recorded("openlibrary-author.json"));
        QVERIFY(stillOpen);
        QVERIFY2(log.contains(QStringLiteral("Nothing was imported")), qPrintable(log));
        QCOMPARE(Root().Books().Count(), before);
        QCOMPARE(Count(kTitle), 0);
    }

    void cancelledEditResultLeavesNoBook()
    {
        Start();
        const int before = Root().Books().Count();
        // Rejecting the book dialog is the cancelled edit; the title check shows the imported data
        // reached it.
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [](QDialog& dialog) {
            QCOMPARE(static_cast<TfmBook&>(dialog).edTitle->text(), kTitle);
            dialog.reject();
        });
        // With Edit form checked, the book dialog opens before the book is added.
        AddByQuery([](TfmOnlineQueryBook& d) { d.ckEditForm->setChecked(true); });
        QCOMPARE(m_bench.Hook().Log(),
            (QStringList {QStringLiteral("[dialog] fmOnlineQuery"), QStringLiteral("[dialog] fmBook")}));
        QCOMPARE(Root().Books().Count(), before);
        QCOMPARE(Count(kTitle), 0);
    }

    void updateSelectionListsTheSelectedBooksISBNs()
    {
        Start();
        TBook* book = Root().Book(1);
        // Set on the object directly; the batch update reads the ISBN from the selected book.
        book->ISBN = QStringLiteral("0618640150");
        // Saving and restoring the window state with book, then refreshing the actions, makes book
        // the selection acBatchUpdate works on.
        m_bench.Window()->SaveState();
        m_bench.Window()->RestoreState(book, true);
        m_bench.Window()->UpdateActions();
        QStringList lines;
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&lines](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            // The update opens on the Multiple page with the selection's ISBNs already listed, one
            // per line.
            QCOMPARE(d.pcCriteria->currentWidget(), d.tsBatch);
            lines = d.mmISBN->toPlainText().split(QLatin1Char('\n'));
            d.btClose->click();
        });
        Action("acBatchUpdate")->trigger();
        QCOMPARE(lines, QStringList {QStringLiteral("0618640150")});
    }

    void updateFromTheBookDialogMergesWithoutDuplicatingAuthors()
    {
        Start();
        TBook* book = AddByQuery();
        QVERIFY(book);
        // Publisher and notes are emptied and committed so the update has fields to fill back in.
        book->Publisher = nullptr;
        book->MainSection().Notes.clear();
        m_bench.Window()->CommitChange(book);
        m_bench.Hook().ClearLog();
        // The book dialog is accepted once this lambda returns, so the query runs from inside an
        // open book dialog.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [this](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            QVERIFY(d.btOnlineQuery && d.btOnlineQuery->isEnabled());
            // Registered inside the book dialog's hook so it answers the query dialog that
            // btOnlineQuery opens.
            m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [](QDialog& query) {
                auto& q = static_cast<TfmOnlineQueryBook&>(query);
                QCOMPARE(q.windowTitle(), QStringLiteral("Edit Book by Online Query"));
                QCOMPARE(q.btAdd->text(), QStringLiteral("&Edit"));
                QCOMPARE(q.edTitle->text(), kTitle);
                // In edit mode the dialog has only the single-book criteria page.
                QCOMPARE(q.pcCriteria->count(), 1);
                q.btSearch->click();
                q.btAdd->click();
            });
            d.btOnlineQuery->click();
            // The update fills the open book dialog; the publisher shows there before it is
            // accepted.
            QCOMPARE(d.cbPublisher->currentText(), QStringLiteral("HarperCollins"));
        });
        Action("acEditItem")->trigger();
        QCOMPARE(m_bench.Hook().Log(),
            (QStringList {QStringLiteral("[dialog] fmBook"), QStringLiteral("[dialog] fmOnlineQuery")}));
        auto* updated = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        QVERIFY(updated);
        QCOMPARE(updated->Publisher ? updated->Publisher->Name() : QString(), QStringLiteral("HarperCollins"));
        // The merge keeps one author credit, not the old one plus the imported one.
        QCOMPARE(Authors(*updated), QStringList {QStringLiteral("J. R. R. Tolkien")});
        // Still one book with this title: the edit updated it instead of adding another.
        QCOMPARE(Count(kTitle), 1);
    }

    void batchImportsWhatItFindsAndLeavesTheRest()
    {
        Start();
        const int before = Root().Books().Count();
        // The three hits are one book: the first adds it, the second and third update it, and
        // nothing asks.
        const auto [left, log] = RunBatch({QStringLiteral("978-0-547-92822-7"), QStringLiteral("0306406152"),
            QStringLiteral("0618640150"), QStringLiteral("hello world"), QStringLiteral("9780007525546")});
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmOnlineQuery")});
        // Lines that were not imported remain, in their original order.
        QCOMPARE(left, (QStringList {QStringLiteral("0306406152"), QStringLiteral("hello world")}));
        QCOMPARE(Root().Books().Count(), before + 1);
        QCOMPARE(Count(kTitle), 1);
        QVERIFY2(log.contains(QStringLiteral("054792822X: book added.")), qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(log.contains(QStringLiteral("0618640150: book updated.")));
        QVERIFY(log.contains(QStringLiteral("0007525540: book updated.")));
        QVERIFY(log.contains(QStringLiteral("0306406152: nothing found; left in the list.")));
        QVERIFY(log.contains(QStringLiteral("hello world: not an ISBN; left in the list.")));
        // The list is kept for the next opening.
        QFile list(AppFolder() + QStringLiteral("batchlist.txt"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(list.readAll()), QStringLiteral("0306406152\nhello world\n"));

        // An ISBN of a book of the collection, in its other form, updates that book.
        const auto [again, log2] = RunBatch({QStringLiteral("9780261102385")});
        QVERIFY(again.isEmpty());
        QVERIFY(log2.contains(QStringLiteral("0261102389: book updated.")));
        // No new book: the count is unchanged since the first batch.
        QCOMPARE(Root().Books().Count(), before + 1);
    }

    void batchSearchesEachISBNOnce()
    {
        Start();
        const int before = Root().Books().Count();
        // The same ISBN twice, and in its ISBN-10 and ISBN-13 forms.
        const auto [left, log] = RunBatch({QStringLiteral("0618640150"), QStringLiteral("0-618-64015-0"),
            QStringLiteral("9780618640157"), QStringLiteral("0306406152")});
        // Exactly one request for 0618640150, and two search requests in all.
        QCOMPARE(m_server.Requests().filter(QStringLiteral("/search.json?isbn=0618640150")).size(), 1);
        QCOMPARE(m_server.Requests().filter(QStringLiteral("/search.json")).size(), 2);
        // A later repeat is logged under the form it was written in.
        QVERIFY2(log.contains(QStringLiteral("9780618640157: listed more than once; searched once.")),
            qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(left, QStringList {QStringLiteral("0306406152")});
        // The three forms together add one book.
        QCOMPARE(Root().Books().Count(), before + 1);
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmOnlineQuery")});
    }

    void batchSaysWhatFailed()
    {
        Start();
        // 9789999999991 is searched as 9999999999, whose route answers 500.
        const auto [left, log] = RunBatch({QStringLiteral("9789999999991"), QStringLiteral("0618640150")});
        // The line left in the list is the converted form, not the one typed.
        QCOMPARE(left, QStringList {QStringLiteral("9999999999")});
        QVERIFY2(log.contains(QStringLiteral("9999999999: the search failed (Open Library: The server answered "
                                             "500 Internal Server Error.); left in the list.")),
            qPrintable(log.join(QLatin1Char('\n'))));
        // A failed search is not reported as nothing found.
        QVERIFY(!log.join(QLatin1Char('\n')).contains(QLatin1String("nothing found")));
    }

    // Each book added or updated is in the file at once, while the dialog is still open.
    void addAnotherSavesEachBookAtOnce()
    {
        Start();
        const QString file = Root().FileName();
        QVERIFY(!file.isEmpty());
        int savedWhileOpen = -1;
        int savedAfterBatch = -1;
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            // With the batch box checked, the dialog stays open after Add so the test can check
            // the saved file meanwhile.
            d.ckBatch->setChecked(true);
            d.edISBN->setText(QStringLiteral("0261102389"));
            d.btSearch->click();
            d.btAdd->click();
            QVERIFY(d.isVisible());
            // Saving runs in the background; waiting is needed before reading the file back.
            Root().WaitForSave();
            TBookRoot saved;
            // A second root reads the file from disk, so the count reflects what was saved, not
            // the window's memory.
            QVERIFY(saved.LoadFromFile(file, false));
            savedWhileOpen = 0;
            for (int i = 0; i < saved.Books().Count(); ++i)
                savedWhileOpen += saved.Book(i)->MainSection().Title == kTitle ? 1 : 0;
            // A batch update of a book of the collection is saved at once too.
            d.pcCriteria->setCurrentWidget(d.tsBatch);
            d.mmISBN->setPlainText(QStringLiteral("0618640150"));
            // The batch update of 0618640150 matches the book just added and so must not grow the
            // file.
            d.btSearch->click();
            Root().WaitForSave();
            TBookRoot again;
            QVERIFY(again.LoadFromFile(file, false));
            // The file holds the books from before plus the one added.
            savedAfterBatch = again.Books().Count();
            d.btClose->click();
        });
        // Taken before the trigger, so it excludes the book the dialog adds.
        const int before = Root().Books().Count();
        Action("acAddByOnlineQuery")->trigger();
        QCOMPARE(savedWhileOpen, 1);
        QCOMPARE(savedAfterBatch, before + 1);
    }

    // After a batch the main window shows the collection as before, the updated book selected.
    void theWindowComesBackAfterABatch()
    {
        Start();
        // Two books get the ISBNs the batch will search; their titles will be replaced by the
        // recorded data.
        Root().Book(1)->ISBN = QStringLiteral("0618640150");
        Root().Book(2)->ISBN = QStringLiteral("0261102389");
        m_bench.Window()->CommitChange(Root().Book(3));
        // The list's rows and the count label are recorded to compare after the batch.
        const int rows = m_bench.List()->RowCount();
        QVERIFY(rows > 3);
        const QString count = m_bench.Window()->findChild<QLabel*>(QStringLiteral("pnCount"))->text();
        const auto [left, log] = RunBatch({QStringLiteral("0618640150"), QStringLiteral("0261102389")});
        QVERIFY2(left.isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
        // The batch must not leave the list filtered or shortened.
        QCOMPARE(m_bench.List()->RowCount(), rows);
        QCOMPARE(m_bench.Window()->findChild<QLabel*>(QStringLiteral("pnCount"))->text(), count);
        auto* current = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        QVERIFY(current);
        // The last book the batch updated, 0261102389, is current.
        QCOMPARE(current, FindISBN(QStringLiteral("0261102389")));
        QVERIFY(Action("acEditItem")->isEnabled());
        QVERIFY(Action("acAddByOnlineQuery")->isEnabled());
        // The details panel shows the current book rather than staying blank.
        QVERIFY(!m_bench.Window()->DetailsPanel()->findChild<QTextBrowser*>()->toPlainText().isEmpty());
    }

    // A batch saves each book as it goes, but it is one step: Ctrl+Z takes back every book it updated.
    void ctrlZTakesBackAWholeBatch_data()
    {
        // command is the action that opens the dialog; step is the undo name the batch's one step
        // should carry.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("step");
        QTest::newRow("Add by Online Query, Multiple") << "acAddByOnlineQuery" << "Edit 2 Books";
        QTest::newRow("Update Selection by Online Query") << "acBatchUpdate" << "Update by Online Query";
    }

    void ctrlZTakesBackAWholeBatch()
    {
        QFETCH(QString, command);
        QFETCH(QString, step);
        Start();
        Root().Book(1)->ISBN = QStringLiteral("0618640150");
        Root().Book(2)->ISBN = QStringLiteral("0261102389");
        m_bench.Window()->CommitChange(Root().Book(3));
        // The file is saved first, so its bytes are a baseline the undo must bring back.
        QVERIFY(Root().WaitForSave());
        QFile file(Root().FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        const QString first = Root().Book(1)->MainSection().Title;
        const int books = Root().Books().Count();
        // Book(1) is selected so acBatchUpdate has a selection to work on.
        m_bench.Select(Root().Book(1));
        const auto [left, log] = RunBatch(
            {QStringLiteral("0618640150"), QStringLiteral("0261102389")}, {}, qPrintable(command));
        QVERIFY2(left.isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
        // The whole batch is one undo step, named after the command that ran it.
        QCOMPARE(Action("acUndo")->text(), QStringLiteral("&Undo ") + step);
        // The main window must be active for the Ctrl+Z key sequence to reach its shortcut.
        m_bench.Window()->activateWindow();
        QApplication::setActiveWindow(m_bench.Window());
        QTest::keySequence(m_bench.Window(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(Action("acRedo")->text(), QStringLiteral("&Redo ") + step);
        QCOMPARE(Root().Books().Count(), books);
        // After undo no book has the recorded title under that ISBN unless it is the title it had
        // before.
        QVERIFY(!FindISBN(QStringLiteral("0618640150")) || FindISBN(QStringLiteral("0618640150"))->MainSection().Title == first);
        QVERIFY(Root().WaitForSave());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The undo is saved too, and the file matches the baseline byte for byte.
        QVERIFY(file.readAll() == before);
    }

    void oneFailingSourceKeepsTheOthersData()
    {
        Start();
        AlsoGoogle();
        const int before = Root().Books().Count();
        QString log;
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            // Open Library first, then Google Books, as AlsoGoogle left them.
            QCOMPARE(Checked(d), (QStringList {QStringLiteral("Open Library"), QStringLiteral("Google Books")}));
            d.edISBN->setText(QStringLiteral("0261102389"));
            d.btSearch->click();
            // One hit from each source; both are selected, so the import asks both for details.
            QCOMPARE(d.HitCount(), 2);
            d.ToggleHit(0);
            d.ToggleHit(1);
            d.btAdd->click();
            log = d.mmQueryLog->toPlainText();
            d.btClose->click();
        });
        Action("acAddByOnlineQuery")->trigger();
        // The 429 from Google Books' details is logged with its retry delay.
        QVERIFY2(log.contains(QStringLiteral("Google Books: Error occurred: The server answered 429 Too Many "
                                             "Requests (try again in 120 seconds).")),
            qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Google Books failed; the data of the other sources is imported.")),
            qPrintable(log));
        // One book is still added, built from Open Library's data alone.
        QCOMPARE(Root().Books().Count(), before + 1);
        QCOMPARE(Count(kTitle), 1);
        auto* book = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        QVERIFY(book);
        QCOMPARE(Authors(*book), QStringList {QStringLiteral("J. R. R. Tolkien")});
        QCOMPARE(book->Publisher ? book->Publisher->Name() : QString(), QStringLiteral("HarperCollins"));

        // In a batch too: the book is added, the log names the source that failed.
        const auto [left, batchLog] = RunBatch({QStringLiteral("0618640150")});
        QVERIFY(left.isEmpty());
        QVERIFY2(batchLog.contains(QStringLiteral("Google Books failed; the data of the other sources is imported.")),
            qPrintable(batchLog.join(QLatin1Char('\n'))));
    }

    void wikidataOnlyFillsWhatTheOthersLeftEmpty()
    {
        Start();
        TRegIniFile& settings = m_bench.Window()->Settings();
        // Wikidata at the top of the list: the first hit wins each field, but not Wikidata's.
        settings.WriteBool(QStringLiteral("OnlineQuery\\Wikidata"), QStringLiteral("Selected"), true);
        settings.WriteString(QStringLiteral("OnlineQuery\\Wikidata"), QStringLiteral("SPARQLURL"),
            m_server.BaseUrl() + QStringLiteral("/sparql"));
        // Sequence puts Wikidata above Open Library in the source list, so its hits are listed
        // first.
        settings.WriteInteger(QStringLiteral("OnlineQuery\\Wikidata"), QStringLiteral("Sequence"), 0);
        settings.WriteInteger(QStringLiteral("OnlineQuery\\Open Library"), QStringLiteral("Sequence"), 1);
        m_server.Serve(QStringLiteral("/sparql?format=json&query=*"),
            TRecordedResponse::FromFile(
                QStringLiteral(VB_TEST_DATA_DIR "/online/wikidata-isbn.json"), "application/sparql-results+json"));
        // Two Wikidata hits, then Open Library's; the first Wikidata hit and the Open Library hit
        // are picked.
        TBook* book = AddByQuery([](TfmOnlineQueryBook& d) {
            QCOMPARE(ResultRows(d),
                (QStringList {QStringLiteral("Wikidata | Q105678801"), QStringLiteral("Wikidata | Q105678802"),
                    QStringLiteral("Open Library | /books/OL21058618M")}));
            d.ToggleHit(0);
            d.ToggleHit(2);
        });
        QVERIFY(book);
        QCOMPARE(book->MainSection().Title, kTitle);
        // The publisher is Open Library's even though Wikidata is listed first.
        QCOMPARE(book->Publisher ? book->Publisher->Name() : QString(), QStringLiteral("HarperCollins"));
        // Series and issue number come from Wikidata, because the other source left them empty.
        QCOMPARE(
            book->MainSection().Series ? book->MainSection().Series->Name() : QString(), QStringLiteral("Discworld"));
        QCOMPARE(book->IssueNr, 8);
        // The series' known length, for the Series window.
        QCOMPARE(static_cast<TSeriesLookupItem*>(book->MainSection().Series)->IssueCount, 41);
    }

    void anUpdateKeepsALocalCoverWhosePathHasHttp_data()
    {
        QTest::addColumn<QString>("name");
        // http appears in the folder name in one row and in the file name in the other.
        QTest::newRow("folder") << "https-covers/x.jpg";
        QTest::newRow("file") << "Learning http_2.jpg";
    }

    void anUpdateKeepsALocalCoverWhosePathHasHttp()
    {
        QFETCH(QString, name);
        Start();
        // A local path under the bench's folder.
        const QString cover = m_bench.FilePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(cover).absolutePath()));
        // A small picture is written so the cover file exists.
        QImage(10, 10, QImage::Format_RGB32).save(cover, "JPG");
        TBook* book = Root().Book(1);
        book->ISBN = QStringLiteral("0618640150");
        book->FrontCoverFile = cover;
        m_bench.Window()->CommitChange(book);
        const auto [left, log] = RunBatch({QStringLiteral("0618640150")});
        QVERIFY2(log.contains(QStringLiteral("0618640150: book updated.")), qPrintable(log.join(QLatin1Char('\n'))));
        TBook* updated = FindISBN(QStringLiteral("0618640150"));
        QVERIFY(updated);
        // The update leaves the local cover path as it was.
        QCOMPARE(updated->FrontCoverFile, cover);
    }

    void retiredSourcesStartUnchecked()
    {
        m_bench.StartOnCopy();
        TRegIniFile& settings = m_bench.Window()->Settings();
        // Every URL key of these eight sources points at the server, so none reports a missing
        // address.
        for (const char* name :
            {"Open Library", "Library of Congress (SRU)", "Google Books", "Deutsche Nationalbibliothek",
                "Bibliothèque nationale de France", "Library Hub Discover", "ISFDB", "Wikidata"}) {
            const QString section = QStringLiteral("OnlineQuery\\") + QString::fromUtf8(name);
            for (const char* key : {"SiteURL", "CoversURL", "SRUURL", "APIURL", "CoverURL", "SPARQLURL"})
                settings.WriteString(section, QString::fromLatin1(key), m_server.BaseUrl());
        }
        QStringList checked;
        QString log;
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            checked = Checked(d);
            // Fourteen sources are listed, whatever their checks.
            QCOMPARE(d.clSource->count(), 14);
            // Only the services that answer are asked; no source reports a missing script location.
            for (int row = 0; row < d.clSource->count(); ++row)
                if (d.clSource->item(row)->text() != QLatin1String("Open Library"))
                    d.clSource->item(row)->setCheckState(Qt::Unchecked);
            d.edISBN->setText(QStringLiteral("0261102389"));
            d.btSearch->click();
            log = d.mmQueryLog->toPlainText();
            // The user can still check a retired source.
            d.clSource->item(d.clSource->count() - 1)->setCheckState(Qt::Checked);
            d.btClose->click();
        });
        Action("acAddByOnlineQuery")->trigger();
        // Of the fourteen, only these eight start checked, in this order.
        QCOMPARE(checked,
            (QStringList {QStringLiteral("Open Library"), QStringLiteral("Library of Congress (SRU)"),
                QStringLiteral("Google Books"), QStringLiteral("Deutsche Nationalbibliothek"),
                QStringLiteral("Bibliothèque nationale de France"), QStringLiteral("Library Hub Discover"),
                QStringLiteral("ISFDB"), QStringLiteral("Wikidata")}));
        QCOMPARE(log, QStringLiteral("Open Library: Searching...\nOpen Library: 1 match found."));
        // The check given to the last row was saved under Boeknet's Selected key.
        QVERIFY(settings.ReadBool(QStringLiteral("OnlineQuery\\Boeknet"), QStringLiteral("Selected"), false));
    }

    void noScriptLocationIsNoError()
    {
        Start();
        // Amazon US alone: its scripts are missing, and no download location is set.
        m_bench.Window()->Settings().WriteBool(
            QStringLiteral("OnlineQuery\\Open Library"), QStringLiteral("Selected"), false);
        m_bench.Window()->Settings().WriteBool(
            QStringLiteral("OnlineQuery\\Amazon US"), QStringLiteral("Selected"), true);
        m_bench.Window()->Settings().WriteString(
            QStringLiteral("OnlineQuery\\Amazon US"), QStringLiteral("WebServiceURL"), m_server.BaseUrl());
        QString log;
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            d.edTitle->setText(QStringLiteral("nothing"));
            d.btSearch->click();
            log = d.mmQueryLog->toPlainText();
            d.btClose->click();
        });
        Action("acAddByOnlineQuery")->trigger();
        // The missing script location is not logged as an error.
        QVERIFY2(!log.contains(QLatin1String("download location")), qPrintable(log));
    }

    void stopEndsABatchWithoutAHalfImportedBook()
    {
        Start();
        const int before = Root().Books().Count();
        // The first line's search never ends; the timer presses Stop once that request has reached
        // the server.
        const auto [left, log]
            = RunBatch({QStringLiteral("0140449132"), QStringLiteral("0618640150")}, [this](TfmOnlineQueryBook& d) {
                  // Owned by the dialog, so it is deleted when the dialog closes.
                  auto* poll = new QTimer(&d);
                  connect(poll, &QTimer::timeout, &d, [this, &d, poll] {
                      if (!m_server.Requests().filter(QStringLiteral("0140449132")).isEmpty()
                          && d.btStopSearch->isEnabled()) {
                          d.btStopSearch->click();
                          poll->stop();
                      }
                  });
                  poll->start(20);
              });
        // Both lines stay: the stopped one and the one the batch never reached.
        QCOMPARE(left, (QStringList {QStringLiteral("0140449132"), QStringLiteral("0618640150")}));
        QVERIFY(log.contains(QStringLiteral("Batch stopped.")));
        // A stopped batch adds no book.
        QCOMPARE(Root().Books().Count(), before);
    }

    void scanOpensTheBookOrStartsTheQuery_data()
    {
        // cueCat picks the scan kind, known whether the scanned ISBN belongs to a book of the
        // collection, focus where the keys are typed.
        QTest::addColumn<bool>("cueCat");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("focus"); // the object name of the focused widget, empty: the search box
        QTest::newRow("plain scanner, book of the collection") << false << true << "";
        QTest::newRow("plain scanner, unknown book") << false << false << "";
        QTest::newRow("CueCat, book of the collection") << true << true << "";
        QTest::newRow("CueCat, unknown book") << true << false << "";
        QTest::newRow("plain scanner in the details panel, book of the collection") << false << true << "htDetails";
        QTest::newRow("plain scanner in the details panel, unknown book") << false << false << "htDetails";
        QTest::newRow("CueCat in the details panel, unknown book") << true << false << "htDetails";
        QTest::newRow("plain scanner in the book list, unknown book") << false << false << "list";
    }

    void scanOpensTheBookOrStartsTheQuery()
    {
        QFETCH(bool, cueCat);
        QFETCH(bool, known);
        QFETCH(QString, focus);
        Start();
        TBook* book = Root().Book(0);
        // Stored hyphenated, yet the scan of 9780261102385 still finds it.
        if (known)
            book->ISBN = QStringLiteral("978-0-261-10238-5");
        QString seen;
        if (known) {
            // A known ISBN opens that book's dialog; the title shows which book was opened.
            m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [&seen](QDialog& dialog) {
                seen = static_cast<TfmBook&>(dialog).edTitle->text();
                static_cast<TfmBook&>(dialog).reject();
            });
        } else {
            m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&seen](QDialog& dialog) {
                auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
                // The scanned ISBN is searched at once.
                QTRY_VERIFY_WITH_TIMEOUT(d.HitCount() > 0, 2000);
                // ISBN field and hit count, compared below with "0261102389 / 1".
                seen = d.edISBN->text() + QStringLiteral(" / ") + QString::number(d.HitCount());
                dialog.reject();
            });
        }
        m_bench.Window()->activateWindow();
        // Keys are only delivered to a widget of the active window.
        QTRY_VERIFY(m_bench.Window()->isActiveWindow());
        // The quick search box is the line edit inside the tbSearch tool bar.
        auto* search = m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbSearch"))->findChild<QLineEdit*>();
        QVERIFY(search);
        QWidget* target = search;
        if (focus == QLatin1String("list"))
            target = m_bench.List()->ReportView();
        else if (!focus.isEmpty())
            target = m_bench.Window()->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        // Waits until the target really has the focus, since focus changes arrive through events.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        if (cueCat) {
            // Alt+F10 starts a CueCat capture; the encoded string follows.
            QTest::keyClick(target, Qt::Key_F10, Qt::AltModifier);
            QTest::keyClicks(target, kCueCatTolkien);
        } else {
            // QTest types the digits without delay, as a plain scanner does.
            QTest::keyClicks(target, QStringLiteral("9780261102385"));
        }
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_VERIFY(!seen.isEmpty());
        // A known book opens its dialog; an unknown one starts a query with the ISBN-10 form and
        // one hit.
        QCOMPARE(seen, known ? book->MainSection().Title : QStringLiteral("0261102389 / 1"));
        // Nothing of the scan is left in the search box.
        QCOMPARE(search->text(), QString());
    }

    void scanningABookHiddenByTheFilterSwitchesTheFilterOff()
    {
        Start();
        TBook* book = Root().Book(0);
        book->ISBN = QStringLiteral("9780261102385");
        // A quick search no book matches, so every book is filtered out.
        m_bench.Window()->QuickSearch(QStringLiteral("no book has this text zq"));
        QVERIFY(m_bench.Window()->GetFilter(lvMain)->IsActive());
        QString seen;
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [&seen](QDialog& dialog) {
            seen = static_cast<TfmBook&>(dialog).edTitle->text();
            dialog.reject();
        });
        m_bench.Window()->activateWindow();
        QTRY_VERIFY(m_bench.Window()->isActiveWindow());
        QWidget* focus = m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbSearch"))->findChild<QLineEdit*>();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F10, Qt::AltModifier);
        QTest::keyClicks(focus, kCueCatTolkien);
        QTest::keyClick(focus, Qt::Key_Return);
        // The hidden book is still found and opened.
        QTRY_COMPARE(seen, book->MainSection().Title);
        // Opening it switched the filter off.
        QVERIFY(!m_bench.Window()->GetFilter(lvMain)->IsActive());
    }

    void otherBarcodesAndSlowTypingAreNoScans()
    {
        Start();
        m_bench.Window()->activateWindow();
        QTRY_VERIFY(m_bench.Window()->isActiveWindow());
        auto* search = m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbSearch"))->findChild<QLineEdit*>();
        search->setFocus();
        QTest::keyClick(search, Qt::Key_F10, Qt::AltModifier);
        // A different CueCat string; the window answers with the message below instead of
        // searching.
        QTest::keyClicks(search, QStringLiteral(".C3nZC3nZC3nZC3nZC3nZ.fHmc.ENr7C3f1CNjZCxb7DG==."));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(m_bench.Hook().Log(),
            QStringList {QStringLiteral(
                "Sorry, 9780261102385 is not an ISBN barcode.\nPlease scan the code that starts with 978.")});
        // Typed by hand, the digits are a search text like any other.
        m_bench.Hook().ClearLog();
        // 80 ms between keys is slow typing, which is not taken as a scan.
        for (QChar c : QStringLiteral("9780261102385")) {
            QTest::keyClick(search, c.toLatin1());
            QTest::qWait(80);
        }
        QTest::keyClick(search, Qt::Key_Return);
        // Gives any delayed handling a moment to show in the log.
        QTest::qWait(50);
        QCOMPARE(m_bench.Hook().Log(), QStringList());
        // The digits stay in the box as an ordinary search text.
        QCOMPARE(search->text(), QStringLiteral("9780261102385"));
    }

    void theDialogTakesAScanIntoItsISBNField()
    {
        Start();
        QString isbn;
        m_bench.Hook().OnDialog(QStringLiteral("fmOnlineQuery"), [&isbn](QDialog& dialog) {
            auto& d = static_cast<TfmOnlineQueryBook&>(dialog);
            d.activateWindow();
            QTRY_VERIFY(d.isActiveWindow());
            // Alt+F10 in the title field starts capturing in the dialog itself.
            QTest::keyClick(d.edTitle, Qt::Key_F10, Qt::AltModifier);
            QVERIFY(d.Capturing());
            // Search cannot be clicked while a capture is running.
            QVERIFY(!d.btSearch->isEnabled() || !d.btSearch->parentWidget()->isEnabled());
            QTest::keyClicks(d.edTitle, kCueCatTolkien);
            QTest::keyClick(d.edTitle, Qt::Key_Return);
            QVERIFY(!d.Capturing());
            // The scan does not land in the title field; it goes to the ISBN field.
            QCOMPARE(d.edTitle->text(), QString());
            isbn = d.edISBN->text();
            d.reject();
        });
        Action("acAddByOnlineQuery")->trigger();
        QCOMPARE(isbn, QStringLiteral("0261102389"));
    }
};

// Creates the application and runs the private slots in the order they are declared.
QTEST_MAIN(TestOnlineQueryDialog)
#include "tst_onlinequerydialog.moc"
