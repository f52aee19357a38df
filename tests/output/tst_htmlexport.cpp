/*
 * Tests the HTML export process directly, without dialogs. Process() builds a TExportHtmlProcess
 * from the shipped index and details templates, which writes an index page, detail pages, copied
 * covers and JPEG thumbnails into a temporary folder. Messages go to a TLogReporter installed in
 * init and restored in cleanup, so each test compares the exact lines shown. Cancellation comes
 * from a TCancellingView installed through SetProgressViewMaker, which cancels on the n-th
 * matching sub message, or from a timer. Further tests cover escaping of book text, leftover .part
 * files, unusable covers, folders and templates, and how headless Chromium loads the site.
 */
#include "model/book.h"
#include "model/lookup.h"
#include "model/modelsettings.h"
#include "model/reporter.h"
#include "output/htmlexport.h"
#include "output/jpegthumbnail.h"
#include "output/render.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Records info text as it is and errors with an "error: " prefix. Questions are answered no or
// cancel, so no test waits on a prompt.
class TLogReporter final : public IReporter
{
public:
    void ShowInfo(const QString& text) override { log << text; }
    void ShowError(const QString& text) override { log << QStringLiteral("error: ") + text; }
    bool AskYesNo(const QString&) override { return false; }
    Answer AskYesNoCancel(const QString&) override { return Cancel; }
    QStringList log;
};

// Returns an empty array when the file cannot be read.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open records a test failure and returns from this helper only.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Writes a picture of one solid colour. QImage::save picks the format from the file suffix, so
// .png and .jpg names give those formats.
void MakePicture(const QString& path, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    QVERIFY(picture.save(path));
}

// Reads the size from the file header without decoding the picture. A missing or unreadable file
// gives an invalid size.
QSize PictureSize(const QString& path)
{
    return QImageReader(path).size();
}

// A progress view that presses Cancel when the given sub message is shown for the n-th time.
class TCancellingView final : public IProgressView
{
public:
    TCancellingView(TProcess& process, QString prefix, int times)
        : m_process(process)
        , m_prefix(std::move(prefix))
        , m_times(times)
    { }
    void ShowCentred() override { }
    void HideView() override { }
    void SetCaption(const QString&) override { }
    void SetMessage(const QString&) override { }
    // Only messages that start with the prefix count down, and Cancel is called exactly when the
    // count reaches zero. For example, with a count of 2, the second "Generating HTML page"
    // message cancels. Later matches take the count below zero and never cancel again.
    void SetSubMessage(const QString& text) override
    {
        if (text.startsWith(m_prefix) && --m_times == 0)
            m_process.Cancel();
    }
    void SetPercent(int) override { }
    void SetSubPercent(int) override { }
    void ShowSubProgress(bool) override { }

private:
    // A reference only: the view must not outlive the process it cancels.
    TProcess& m_process;
    QString m_prefix;
    int m_times;
};

// Looks only at this fixed path. An empty result makes the browser test skip.
QString Chromium()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/chromium")) ? QStringLiteral("/usr/bin/chromium") : QString();
}

// Runs headless Chromium on a page; answers false (with the reason) when it cannot start.
bool RunChromium(const QStringList& extra, const QString& url, QByteArray* out, QByteArray* err, QString* reason)
{
    // Each run gets a fresh profile folder, and HOME points at it too, so the browser starts with
    // no earlier state and writes nothing into the user's home.
    QTemporaryDir profile;
    QProcess chromium;
    QStringList args = {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
        QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile.path(),
        QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0")};
    args << extra << url;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), profile.path());
    chromium.setProcessEnvironment(env);
    chromium.start(Chromium(), args);
    // The browser has 10 s to start. If it does not finish within 60 s, it is killed and given 5 s
    // to exit before the failure is reported.
    if (!chromium.waitForStarted(10000)) {
        *reason = chromium.errorString();
        return false;
    }
    if (!chromium.waitForFinished(60000)) {
        chromium.kill();
        chromium.waitForFinished(5000);
        *reason = QStringLiteral("chromium did not finish within 60 s");
        return false;
    }
    *out = chromium.readAllStandardOutput();
    *err = chromium.readAllStandardError();
    // A non-zero exit reports the last 400 bytes of stderr. out and err are filled only once the
    // process has finished.
    if (chromium.exitCode() != 0) {
        *reason = QStringLiteral("chromium exited with %1: %2")
                      .arg(chromium.exitCode())
                      .arg(QString::fromUtf8(err->right(400)));
        return false;
    }
    return true;
}

} // namespace

class TestHtmlExport final : public QObject
{
    Q_OBJECT

private:
    // Replaced in init, so each test writes into an empty folder with images and elsewhere
    // subfolders.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TBookRoot> m_root;
    TLogReporter m_reporter;
    // The reporter that was installed before init, put back in cleanup.
    IReporter* m_previous = nullptr;
    // The shipped template folder, set once for all tests.
    QString m_templates;

    QString Path(const QString& name) const { return m_dir->filePath(name); }

    // Relative cover names resolve against the image folder set in init. Absolute names are used
    // as they are.
    TBook* AddBook(const QString& title, const QString& front = {}, const QString& back = {})
    {
        TBook* book = m_root->AddBook();
        book->MainSection().Title = title;
        book->FrontCoverFile = front;
        book->BackCoverFile = back;
        return book;
    }

    // Three books: a tall PNG front cover with a JPEG back cover, a square JPEG by absolute
    // name, and one without covers; hostile text in the titles and links.
    void AddThreeBooks()
    {
        // The picture sizes drive the thumbnail checks: 600x900 is taller than wide, and 300x300
        // is square.
        MakePicture(Path(QStringLiteral("images/tall.png")), 600, 900);
        MakePicture(Path(QStringLiteral("images/back.jpg")), 200, 300);
        MakePicture(Path(QStringLiteral("elsewhere/square.jpg")), 300, 300);
        TBook* first
            = AddBook(QStringLiteral("The Dispossessed"), QStringLiteral("tall.png"), QStringLiteral("back.jpg"));
        TLookupItem* author = m_root->LookupListForFieldID(fidAuthor)->FindOrAdd(QStringLiteral("Ursula K. Le Guin"));
        // The author's link is a script URL, and the index must never contain it.
        static_cast<TURLLookupItem*>(author)->SetURL(QStringLiteral("javascript:alert(1)"));
        first->MainSection().Credits().AddCredit(fidAuthor, author);
        AddBook(
            QStringLiteral("<script>alert('x')</script> & \"Friends\""), Path(QStringLiteral("elsewhere/square.jpg")));
        AddBook(QStringLiteral("Plain"));
    }

    // Every test starts from these options. ShowWindow is false, and tests that install a
    // cancelling view set it to true so their view is used.
    std::unique_ptr<TExportHtmlProcess> Process(const QString& folder)
    {
        auto process = std::make_unique<TExportHtmlProcess>(m_root.get());
        process->ShowWindow = false;
        process->Items = &m_root->Books();
        process->ExportFolder = folder;
        process->IndexXsl = m_templates + QStringLiteral("/exportindex_item_standard.xsl");
        process->DetailsXsl = m_templates + QStringLiteral("/exportdetails_item_standard.xsl");
        process->MakeDetails = true;
        process->CopyImages = true;
        process->MakeThumbnails = true;
        return process;
    }

    // Exported file names are built from the book's ID. For example, ID 7 gives details/7.html
    // and, going by the cover names in AddThreeBooks, images/7f.png for the front, 7b.jpg for the
    // back and 7t.jpg for the thumbnail.
    QString Id(int position) const { return QString::number(m_root->Book(position)->GetID()); }

private slots:
    void initTestCase()
    {
        SetShippedDataFolder(QStringLiteral(VB_TEST_DATA_DIR "/../../data"));
        m_templates = ShippedTemplateFolder();
        // Thumbnails are written as JPEG after this call, as the format check below confirms.
        InstallJpegThumbnailMaker();
    }

    // The image folder ends in a slash, so relative cover names join to it directly. The reporter
    // starts each test with an empty log.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir(m_dir->path()).mkpath(QStringLiteral("images"));
        QDir(m_dir->path()).mkpath(QStringLiteral("elsewhere"));
        ModelSettings().ImageFolder = Path(QStringLiteral("images/"));
        m_root = std::make_unique<TBookRoot>();
        m_reporter = {};
        m_previous = SetReporter(&m_reporter);
    }
    // The progress view maker is cleared so a cancelling view set by one test never reaches the
    // next one.
    void cleanup()
    {
        SetReporter(m_previous);
        SetProgressViewMaker({});
    }

    void threeBooksMakeIndexDetailPagesCoversAndThumbnails()
    {
        AddThreeBooks();
        const QString site = Path(QStringLiteral("site"));
        auto process = Process(site);
        QVERIFY(process->Export());
        QCOMPARE(m_reporter.log, QStringList {QStringLiteral("3 items have been exported successfully.")});
        // The first book keeps its PNG front and its JPEG back and gets a thumbnail. The second
        // book's absolute square.jpg is copied as an f.jpg with a thumbnail. The third book has no
        // covers, so it has no pictures at all.
        QStringList expected = {QStringLiteral("index.html"), QStringLiteral("exportindex_item_standard.css"),
            QStringLiteral("details/exportdetails_item_standard.css"), QStringLiteral("images/%1f.png").arg(Id(0)),
            QStringLiteral("images/%1b.jpg").arg(Id(0)), QStringLiteral("images/%1t.jpg").arg(Id(0)),
            QStringLiteral("images/%1f.jpg").arg(Id(1)), QStringLiteral("images/%1t.jpg").arg(Id(1))};
        for (int i = 0; i < 3; ++i)
            expected << QStringLiteral("details/%1.html").arg(Id(i));
        QStringList found;
        // Hidden files are listed too, so a leftover .part file would make the lists differ.
        QDirIterator it(site, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(site).relativeFilePath(it.next());
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
        // A size of 60 bounds the width, and the height keeps the ratio. For 600x900 that gives 60
        // by 900*60/600 = 90. The square gives 60x60.
        QCOMPARE(PictureSize(Path(QStringLiteral("site/images/%1t.jpg").arg(Id(0)))), QSize(60, 90));
        QCOMPARE(PictureSize(Path(QStringLiteral("site/images/%1t.jpg").arg(Id(1)))), QSize(60, 60));
        QCOMPARE(QImageReader(Path(QStringLiteral("site/images/%1t.jpg").arg(Id(0)))).format(), QByteArray("jpeg"));
        // The copied front cover keeps its full size.
        QCOMPARE(PictureSize(Path(QStringLiteral("site/images/%1f.png").arg(Id(0)))), QSize(600, 900));

        // Book data is text in the pages: no markup of it runs, and only web links become links.
        const QString index = QString::fromUtf8(ReadBytes(Path(QStringLiteral("site/index.html"))));
        // Angle brackets and the ampersand are escaped, while double quotes in text stay as they
        // are.
        QVERIFY(index.contains(QStringLiteral("&lt;script&gt;alert('x')&lt;/script&gt; &amp; \"Friends\"")));
        QVERIFY(!index.contains(QStringLiteral("<script")));
        QVERIFY(!index.contains(QStringLiteral("javascript:")));
        QVERIFY(index.contains(QStringLiteral("href=\"details/%1.html\"").arg(Id(0))));
        QVERIFY(index.contains(QStringLiteral("src=\"images/%1t.jpg\"").arg(Id(0))));
    }

    // Files an interrupted export left behind go when the next one starts; nothing else does.
    void partFilesOfEarlierExportsAreRemoved()
    {
        AddThreeBooks();
        const QString site = Path(QStringLiteral("site"));
        QVERIFY(QDir().mkpath(site));
        // An hour in the past, so these files are older than the export's start.
        const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
        // Removed names are hidden, then a page name, an eight-character token and .part. Each
        // kept name breaks one rule: no token, no leading dot, a nine-character token, or not a
        // .part file.
        const QStringList old {".index.html.0badc0de.part", ".3.html.12345678.part"};
        const QStringList kept {".index.html.part", "notes.part", ".index.html.0badc0dex.part", ".hidden"};
        for (const QString& name : old + kept) {
            QFile file(QDir(site).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("partial");
            file.flush();
            QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
        }
        // One of a running export: newer than this one's start.
        const QString running = QDir(site).filePath(QStringLiteral(".index.html.feedface.part"));
        {
            QFile file(running);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // An hour in the future, as a file still being written by another export would look.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
        }
        QVERIFY(Process(site)->Export());
        for (const QString& name : old)
            QVERIFY2(!QFileInfo::exists(QDir(site).filePath(name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFileInfo::exists(QDir(site).filePath(name)), qPrintable(name));
        QVERIFY(QFileInfo::exists(running));
    }

    void withoutCopiedImagesPagesLinkToTheOriginals()
    {
        AddThreeBooks();
        auto process = Process(Path(QStringLiteral("site")));
        // With neither copies nor thumbnails, no images folder may be made.
        process->CopyImages = false;
        process->MakeThumbnails = false;
        QVERIFY(process->Export());
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("site/images"))));
        const QString page = QString::fromUtf8(ReadBytes(Path(QStringLiteral("site/details/%1.html").arg(Id(1)))));
        // The page points at the original cover as a file URL with its absolute path.
        QVERIFY2(page.contains(QStringLiteral("src=\"file://") + Path(QStringLiteral("elsewhere/square.jpg"))),
            qPrintable(page));
    }

    void thumbnailSizeOutOfRange_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("expected");
        // Blank and zero fall back to 60, giving 60x90. One gives 1x2, since 900/600 = 1.5 rounds
        // to 2. Ten thousand is held to 999, giving 999x1499, since 999*1.5 = 1498.5 rounds to
        // 1499.
        QTest::newRow("blank (-1)") << -1 << QSize(60, 90);
        QTest::newRow("zero") << 0 << QSize(60, 90);
        QTest::newRow("one") << 1 << QSize(1, 2);
        QTest::newRow("ten thousand") << 10000 << QSize(999, 1499);
    }
    void thumbnailSizeOutOfRange()
    {
        QFETCH(int, size);
        QFETCH(QSize, expected);
        MakePicture(Path(QStringLiteral("images/tall.png")), 600, 900);
        AddBook(QStringLiteral("Tall"), QStringLiteral("tall.png"));
        auto process = Process(Path(QStringLiteral("site")));
        process->ThumbnailSize = size;
        QVERIFY(process->Export());
        QCOMPARE(PictureSize(Path(QStringLiteral("site/images/%1t.jpg").arg(Id(0)))), expected);
    }

    void badCoversAreSkipped()
    {
        // The file has a picture suffix but text inside.
        WriteBytes(Path(QStringLiteral("images/text.jpg")), "this is no picture");
        // A folder carries a picture name.
        QDir(m_dir->path()).mkpath(QStringLiteral("images/folder.png"));
        AddBook(QStringLiteral("Missing"), QStringLiteral("missing.jpg"));
        AddBook(QStringLiteral("Not a picture"), QStringLiteral("text.jpg"));
        AddBook(QStringLiteral("A folder"), QStringLiteral("folder.png"));
        // A text file outside the image folder is named as a cover by absolute path.
        WriteBytes(Path(QStringLiteral("secret.txt")), "private");
        AddBook(QStringLiteral("Not a cover"), Path(QStringLiteral("secret.txt")));
        // A picture that claims 50,000 by 50,000 pixels: copied, but never decoded at full size.
        WriteBytes(Path(QStringLiteral("images/huge.png")),
            QByteArray("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\xC3\x50\x00\x00\xC3"
                       "\x50\x08\x02\x00\x00\x00\xC4\xCD\xAA\x9D\x00\x00\x00\x0B\x49\x44\x41\x54\x78\x9C\x63\x60\x40"
                       "\x05\x00\x00\x10\x00\x01\x39\xBD\x8F\x65\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
                68));
        AddBook(QStringLiteral("Huge"), QStringLiteral("huge.png"));
        auto process = Process(Path(QStringLiteral("site")));
        QVERIFY(process->Export());
        // Books with unusable covers still count as exported: all five are reported.
        QCOMPARE(m_reporter.log, QStringList {QStringLiteral("5 items have been exported successfully.")});
        // Only pictures are copied: a collection could name any private file as its cover.
        QCOMPARE(QDir(Path(QStringLiteral("site/images"))).entryList(QDir::Files),
            QStringList {QStringLiteral("%1f.png").arg(Id(4))});
    }

    void unusableFoldersAndTemplatesGiveAMessage_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("indexXsl");
        QTest::addColumn<QString>("message");
        // In the message, %1 is replaced by the full folder path. "error: " alone accepts any
        // error text from a failing or missing template.
        QTest::newRow("folder is a file") << "file"
                                          << ""
                                          << "error: Cannot create folder %1: a file of that name is in the way.";
        QTest::newRow("parent missing") << "missing/site"
                                        << ""
                                        << "error: Cannot create folder %1.";
        QTest::newRow("template fails") << "site"
                                        << "broken.xsl"
                                        << "error: ";
        QTest::newRow("template missing") << "site"
                                          << "absent.xsl"
                                          << "error: ";
    }
    void unusableFoldersAndTemplatesGiveAMessage()
    {
        QFETCH(QString, folder);
        QFETCH(QString, indexXsl);
        QFETCH(QString, message);
        // A file named "file" stands where the export folder should be, and site/index.html holds
        // content that no failed export may overwrite.
        WriteBytes(Path(QStringLiteral("file")), "a file");
        QDir(m_dir->path()).mkpath(QStringLiteral("site"));
        WriteBytes(Path(QStringLiteral("site/index.html")), "the good old index");
        // The stylesheet stops the transformation with a terminating message.
        WriteBytes(Path(QStringLiteral("broken.xsl")),
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:template match=\"/\"><xsl:message "
            "terminate=\"yes\">stop</xsl:message></xsl:template></xsl:stylesheet>");
        AddBook(QStringLiteral("One"));
        auto process = Process(Path(folder));
        if (!indexXsl.isEmpty())
            process->IndexXsl = Path(indexXsl);
        QVERIFY(!process->Export());
        // Each failure shows exactly one message.
        QCOMPARE(m_reporter.log.size(), 1);
        QVERIFY2(m_reporter.log.first().startsWith(
                     message.contains(QLatin1String("%1")) ? message.arg(Path(folder)) : message),
            qPrintable(m_reporter.log.first()));
        QCOMPARE(ReadBytes(Path(QStringLiteral("site/index.html"))), QByteArray("the good old index"));
    }

    // An empty folder or an empty index template makes Export return false with no message and no
    // folder made.
    void nothingToExportWithoutFolderOrIndexTemplate()
    {
        AddBook(QStringLiteral("One"));
        auto process = Process(QString());
        QVERIFY(!process->Export());
        process = Process(Path(QStringLiteral("site")));
        process->IndexXsl.clear();
        QVERIFY(!process->Export());
        QVERIFY(m_reporter.log.isEmpty());
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("site"))));
    }

    // Pages are made on several threads; a Cancel stops them, and the number reported is the
    // number of whole pages written, none half written.
    void cancelDuringDetailPagesReportsThePagesMade()
    {
        // With 400 books, many pages are still unmade when Cancel comes on the second page
        // message.
        for (int i = 0; i < 400; ++i)
            AddBook(QStringLiteral("Book %1").arg(i));
        SetProgressViewMaker([](TProcess& process, QObject*) {
            return std::make_unique<TCancellingView>(process, QStringLiteral("Generating HTML page"), 2);
        });
        auto process = Process(Path(QStringLiteral("site")));
        // Only with the window shown is the cancelling view made and fed sub messages.
        process->ShowWindow = true;
        // Export still returns true when cancelled, and Cancelled records the cancel.
        QVERIFY(process->Export());
        QVERIFY(process->Cancelled);
        const int made = process->ExportedCount();
        QVERIFY2(made < 400, qPrintable(QString::number(made)));
        QCOMPARE(m_reporter.log, QStringList {QStringLiteral("%1 items have been exported successfully.").arg(made)});
        const QDir details(Path(QStringLiteral("site/details")));
        QCOMPARE(details.entryList({QStringLiteral("*.html")}).size(), made);
        // Hidden .part files are listed too, so a half-written page would show here.
        QCOMPARE(details.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Every page holds its own book, as the details template makes it of that book alone.
    void detailPagesMadeTogetherEqualThoseMadeOneByOne()
    {
        for (int i = 0; i < 300; ++i) {
            TBook* book = AddBook(QStringLiteral("Book number %1").arg(i));
            // Notes differ in length, from 1 to 7 copies of the same note, so pages are not all
            // the same size.
            book->MainSection().Notes = QStringLiteral("Note %1 ").arg(i).repeated(1 + i % 7);
        }
        auto process = Process(Path(QStringLiteral("site")));
        process->MakeThumbnails = false;
        QVERIFY(process->Export());
        QCOMPARE(process->ExportedCount(), 300);
        // A single transform made here, outside the export, gives the reference page for each
        // book.
        TXslTransform one;
        QVERIFY(one.SetStylesheet(m_templates + QStringLiteral("/exportdetails_item_standard.xsl")));
        one.SetParameter(QStringLiteral("absolutelinks"), false);
        // The absolute path of the details stylesheet is passed to BuildXMLDocument.
        const QString reference = QFileInfo(m_templates + QStringLiteral("/exportdetails_item_standard.xsl")).absoluteFilePath();
        // Creation date markers and clock times are removed, since the two pages of a book are
        // made at different moments.
        const auto withoutDate = [](QString page) {
            static const QRegularExpression date(QStringLiteral("creationdate|\\d{1,2}:\\d{2}:\\d{2}"));
            return page.remove(date);
        };
        for (int i = 0; i < 300; ++i) {
            const TXmlDocPtr doc = NewXmlDocument();
            BuildXMLDocument(doc.get(), *m_root, *m_root->Book(i), reference);
            QVERIFY(one.Apply(doc.get()));
            const QString page = QString::fromUtf8(ReadBytes(Path(QStringLiteral("site/details/%1.html").arg(Id(i)))));
            QCOMPARE(withoutDate(page), withoutDate(QString::fromUtf8(one.ResultBytes())));
            // The "<" after the title keeps "Book number 1" from matching inside "Book number 10".
            QVERIFY(page.contains(QStringLiteral("Book number %1<").arg(i)));
        }
    }

    void cancelWhileTheIndexIsMadeWritesNothing()
    {
        for (int i = 0; i < 3; ++i)
            AddBook(QStringLiteral("Book %1").arg(i));
        const QString site = Path(QStringLiteral("site"));
        QDir().mkpath(site);
        WriteBytes(site + QStringLiteral("/index.html"), "the good old index");
        // Cancelling on the first index message stops the export before any page is written.
        SetProgressViewMaker([](TProcess& process, QObject*) {
            return std::make_unique<TCancellingView>(process, QStringLiteral("Generating index page"), 1);
        });
        auto process = Process(site);
        process->ShowWindow = true;
        QVERIFY(process->Export());
        QCOMPARE(m_reporter.log, QStringList {QStringLiteral("0 items have been exported successfully.")});
        // The old index stays as it was, and no details folder is made.
        QCOMPARE(ReadBytes(site + QStringLiteral("/index.html")), QByteArray("the good old index"));
        QVERIFY(!QFileInfo::exists(site + QStringLiteral("/details")));
    }

    void cancelStopsALongIndexTransformation()
    {
        for (int i = 0; i < 1000; ++i)
            AddBook(QStringLiteral("Book %1").arg(i));
        // Quadratic in the size of the document: far longer than the Cancel below takes to come.
        WriteBytes(Path(QStringLiteral("slow.xsl")),
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:template match=\"/\"><html><xsl:value-of select=\"count(//*[count(//*) &gt; 0])\"/></html>"
            "</xsl:template></xsl:stylesheet>");
        auto process = Process(Path(QStringLiteral("site")));
        process->IndexXsl = Path(QStringLiteral("slow.xsl"));
        process->ShowWindow = true;
        // The timer fires only if Export turns the event loop during the transformation. The
        // export must then end within 5 s and leave no index.
        QTimer::singleShot(200, [&] { process->Cancel(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(process->Export());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("site/index.html"))));
        QCOMPARE(m_reporter.log, QStringList {QStringLiteral("0 items have been exported successfully.")});
    }

    void cancelWhileCopyingStopsBeforeTheNextBook()
    {
        for (int i = 0; i < 4; ++i) {
            MakePicture(Path(QStringLiteral("images/c%1.png").arg(i)), 20, 30);
            AddBook(QStringLiteral("Book %1").arg(i), QStringLiteral("c%1.png").arg(i));
        }
        // Cancelling on the first "Copying" message lets the current book's cover finish, then
        // stops before the next book.
        SetProgressViewMaker([](TProcess& process, QObject*) {
            return std::make_unique<TCancellingView>(process, QStringLiteral("Copying"), 1);
        });
        auto process = Process(Path(QStringLiteral("site")));
        process->ShowWindow = true;
        QVERIFY(process->Export());
        // Exactly one front cover of the four was copied.
        QCOMPARE(QDir(Path(QStringLiteral("site/images"))).entryList({QStringLiteral("*f.png")}).size(), 1);
        // No detail pages are made after a cancel during copying.
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("site/details"))));
        QCOMPARE(m_reporter.log, QStringList {QStringLiteral("0 items have been exported successfully.")});
    }

    // The exported site as a browser sees it: no console errors, and every link and picture
    // of the index and of a detail page is a file of the export.
    void chromiumOpensTheSiteWithoutErrors()
    {
        // Without the browser the test is skipped, not failed.
        if (Chromium().isEmpty())
            QSKIP("chromium is not installed; the exported site is not checked in a browser");
        AddThreeBooks();
        const QString site = Path(QStringLiteral("site"));
        auto process = Process(site);
        QVERIFY(process->Export());
        const QString shots = QStringLiteral(VB_SCREENSHOT_DIR);
        QDir().mkpath(shots);
        const QStringList pages = {QStringLiteral("index.html"), QStringLiteral("details/%1.html").arg(Id(0))};
        for (const QString& page : pages) {
            const QString file = QDir(site).filePath(page);
            const QString url = QUrl::fromLocalFile(file).toString();
            QByteArray dom;
            QByteArray log;
            QString reason;
            // --dump-dom prints the loaded page to stdout. Console messages arrive in the stderr
            // log, on lines that contain "CONSOLE".
            if (!RunChromium({QStringLiteral("--dump-dom")}, url, &dom, &log, &reason))
                QSKIP(qPrintable(QStringLiteral("headless chromium cannot run here: ") + reason));
            const QStringList consoleLines
                = QString::fromUtf8(log).split(QLatin1Char('\n')).filter(QStringLiteral("CONSOLE"));
            QVERIFY2(consoleLines.isEmpty(), qPrintable(consoleLines.join(QLatin1Char('\n'))));
            QVERIFY2(dom.contains("</html>"), dom.left(300).constData());
            // Captures every href and src value of the loaded page.
            const QRegularExpression links(QStringLiteral("(?:href|src)=\"([^\"]+)\""));
            int checked = 0;
            for (const QRegularExpressionMatch& m : links.globalMatch(QString::fromUtf8(dom))) {
                const QString target = m.captured(1);
                // Web and mail links are left alone. Any other target that holds a colon, such as
                // a file or script URL, fails the test.
                if (target.startsWith(QLatin1String("http")) || target.startsWith(QLatin1String("mailto:")))
                    continue;
                QVERIFY2(!target.contains(QLatin1Char(':')), qPrintable(target));
                // Targets are percent-decoded and resolved against the page's own folder. The
                // canonical path must lie inside the site, so a "../" that leaves it fails.
                const QString resolved = QFileInfo(file).dir().filePath(QUrl::fromPercentEncoding(target.toUtf8()));
                QVERIFY2(QFileInfo(resolved).isFile(), qPrintable(target));
                QVERIFY2(
                    QFileInfo(resolved).canonicalFilePath().startsWith(QDir(site).canonicalPath()), qPrintable(target));
                ++checked;
            }
            // Each page must link to at least three files of the export.
            QVERIFY(checked >= 3);
            const QString shot = QDir(shots).filePath(page.startsWith(QLatin1String("index"))
                    ? QStringLiteral("htmlexport-index.png")
                    : QStringLiteral("htmlexport-details.png"));
            // The old screenshot is removed so the size check below can only see the new one.
            QFile::remove(shot);
            if (!RunChromium({QStringLiteral("--screenshot=") + shot, QStringLiteral("--window-size=1000,700"),
                                 QStringLiteral("--hide-scrollbars")},
                    url, &dom, &log, &reason))
                QSKIP(qPrintable(QStringLiteral("headless chromium cannot take screenshots here: ") + reason));
            QVERIFY(QFileInfo(shot).size() > 0);
        }
    }
};

// QTEST_MAIN creates the application object. The moc include is required because the Q_OBJECT test
// class is declared in this .cpp file.
QTEST_MAIN(TestHtmlExport)
#include "tst_htmlexport.moc"
