// Printed pages: the preview's sample growth and zoom arithmetic, and books printed to PDF files
// checked with poppler's tools (every title there, paper and margins as chosen, Cancel).

#include "model/book.h"
#include "output/printdocument.h"
#include "output/printprocess.h"
#include "output/render.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Starts the program and waits up to 60 seconds. Success needs a normal exit with code 0. A
// program that cannot start, times out, crashes or fails gives an empty string, and sets *ok to
// false when ok is given. Otherwise stdout is returned, read as UTF-8.
QString Run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess process;
    process.start(program, args);
    const bool done
        = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = done;
    return done ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

// Ligatures taken apart, white space made single.
QString Collapsed(const QString& text)
{
    // NFKC splits ligature glyphs into plain letters, so a title found by pdftotext still compares
    // equal. simplified() turns line breaks and runs of spaces into one space, so a title wrapped
    // across lines still matches.
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

// A writer that presses Cancel of the process when it starts its second sheet.
class TCancellingWriter final : public QPdfWriter
{
public:
    using QPdfWriter::QPdfWriter;
    // Null until the test links it, and while null the writer acts like a plain QPdfWriter.
    TProcess* Process = nullptr;
    // The base newPage still runs after Cancel, so the sheet being opened is still made. This is
    // why the cancel test expects two pages, not one.
    bool newPage() override
    {
        if (Process)
            Process->Cancel();
        return QPdfWriter::newPage();
    }
};

// A progress view that presses Cancel when a sub message starts with the given text.
class TCancellingView final : public IProgressView
{
public:
    // Keeps a reference, so the process must outlive this view.
    TCancellingView(TProcess& process, QString prefix)
        : m_process(process)
        , m_prefix(std::move(prefix))
    { }
    // The other view callbacks do nothing; only the sub message can trigger Cancel.
    void ShowCentred() override { }
    void HideView() override { }
    void SetCaption(const QString&) override { }
    void SetMessage(const QString&) override { }
    void SetSubMessage(const QString& text) override
    {
        if (text.startsWith(m_prefix))
            m_process.Cancel();
    }
    void SetPercent(int) override { }
    void SetSubPercent(int) override { }
    void ShowSubProgress(bool) override { }

private:
    TProcess& m_process;
    QString m_prefix;
};

// A rectangle in PDF points as pdftotext reports it, with y growing downward, as the top-margin
// check relies on.
struct TWordBox
{
    double xMin, yMin, xMax, yMax;
};

// The box around every word of page 1, in points, from pdftotext -bbox.
bool PageOneTextBox(const QString& pdf, QSizeF* page, TWordBox* box)
{
    // -f 1 -l 1 limits output to page 1, and "-" sends it to stdout. If the tool fails, Run gives
    // an empty string and the page match below returns false.
    const QString html = Run(QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
            pdf, QStringLiteral("-")});
    // Only the first page element is read; the width and height are decimal numbers in points.
    const QRegularExpression pageRe(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
    const auto pageMatch = pageRe.match(html);
    if (!pageMatch.hasMatch())
        return false;
    *page = QSizeF(pageMatch.captured(1).toDouble(), pageMatch.captured(2).toDouble());
    const QRegularExpression wordRe(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\""));
    *box = {1e9, 1e9, -1, -1};
    int words = 0;
    // words is counted in the loop step. With no word the sentinels stay, and false tells the
    // caller not to trust the box.
    for (auto it = wordRe.globalMatch(html); it.hasNext(); ++words) {
        const auto m = it.next();
        box->xMin = std::min(box->xMin, m.captured(1).toDouble());
        box->yMin = std::min(box->yMin, m.captured(2).toDouble());
        box->xMax = std::max(box->xMax, m.captured(3).toDouble());
        box->yMax = std::max(box->yMax, m.captured(4).toDouble());
    }
    return words > 0;
}

// 72 points per inch over 25.4 mm per inch, so 20 mm is about 56.69 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

} // namespace

class TestPrint final : public QObject
{
    Q_OBJECT

private:
    // Replaced in init before every test and data row, so files from one row never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set by BuildCollection and released in cleanup.
    std::unique_ptr<TBookRoot> m_root;

    // The template shipped with the program, not a copy made for the tests.
    QString PrintXsl() const { return ShippedTemplateFolder() + QStringLiteral("/print_item_details.xsl"); }

    // count books titled "Book Title 01" and on, each with a plot long enough to fill lines.
    void BuildCollection(int count)
    {
        // A new root drops any earlier collection, which the preview test relies on when it builds
        // twice.
        m_root = std::make_unique<TBookRoot>();
        for (int i = 1; i <= count; ++i) {
            TBook* book = m_root->AddBook();
            // Zero-padded to two digits, so that "Book Title 1" cannot match as a prefix of "Book
            // Title 10" in the text search.
            book->MainSection().Title = QStringLiteral("Book Title %1").arg(i, 2, 10, QLatin1Char('0'));
            // Six repeats give each plot about 270 characters, enough to wrap.
            book->MainSection().Plot = QStringLiteral("A plot of a few words, told again and again. ").repeated(6);
            book->ISBN = QStringLiteral("ISBN-%1").arg(i);
        }
    }

    // Both tools must be found on the search path.
    bool HavePoppler() const
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The temporary folder stays until the next init replaces it, which removes it.
    void cleanup() { m_root.reset(); }

    // n is the current sample size, pages the pages it gave, books the books available, and next
    // the expected new size.
    void sampleGrowsUntilFivePagesOrAllBooks_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("books");
        QTest::addColumn<int>("next");
        QTest::newRow("two pages: 5 x 2.5 = 12.5 rounds to even") << 5 << 2 << 100 << 12;
        QTest::newRow("then 12 x 2.5 = 30") << 12 << 2 << 100 << 30;
        QTest::newRow("three pages grow at least twofold") << 5 << 3 << 100 << 10;
        QTest::newRow("one page: fivefold") << 5 << 1 << 100 << 25;
        QTest::newRow("no page counts as one") << 5 << 0 << 100 << 25;
        // At five pages growth stops and the size stays at n.
        QTest::newRow("five pages are enough") << 5 << 5 << 100 << 5;
        // A fivefold step from 5 would be 25, cut to the 8 books there are.
        QTest::newRow("never more than the books") << 5 << 1 << 8 << 8;
        QTest::newRow("all books used") << 3 << 1 << 3 << 3;
        QTest::newRow("7 x 2.5 = 17.5 rounds to even 18") << 7 << 2 << 100 << 18;
    }

    void sampleGrowsUntilFivePagesOrAllBooks()
    {
        QFETCH(int, n);
        QFETCH(int, pages);
        QFETCH(int, books);
        QFETCH(int, next);
        QCOMPARE(NextPreviewSampleSize(n, pages, books), next);
    }

    // The return value of BuildPreviewDocument is the number of books placed in the preview.
    void previewUsesAllOfASmallCollectionAndGrowsForALargeOne()
    {
        BuildCollection(3);
        TPrintDocument doc;
        QString error;
        QCOMPARE(BuildPreviewDocument(*m_root, m_root->Items(), PrintXsl(), doc, &error), 3);
        QCOMPARE(doc.PageCount(), 1);

        BuildCollection(100);
        const int sample = BuildPreviewDocument(*m_root, m_root->Items(), PrintXsl(), doc, &error);
        // More than five books shows the sample grew; fewer than 100 shows it stopped before using
        // every book.
        QVERIFY2(sample > 5 && sample < 100, qPrintable(QString::number(sample)));
        QVERIFY(doc.PageCount() >= 5);
        // The sample before the last one gave fewer than five pages, so the rule grew it.
        QString html;
        // The first five books are rendered directly, without the growth rule, to show they alone
        // give fewer than five pages.
        TDataRefList fewer;
        for (int i = 0; i < 5; ++i)
            fewer.Add(m_root->Items().Items(i));
        QVERIFY(RenderPrintHtml(*m_root, fewer, PrintXsl(), &html, &error));
        TPrintDocument small;
        small.SetHtml(html, ShippedTemplateFolder());
        QVERIFY(small.PageCount() < 5);
    }

    // ins and outs are how many zoom steps to apply to start, and shown is the expected percent
    // text.
    void zoomArithmetic_data()
    {
        QTest::addColumn<int>("ins");
        QTest::addColumn<int>("outs");
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("shown");
        // The rows agree with a step of 1.5: 1.5³ = 3.375 shows as 338%, and 0.25 / 1.5 ≈ 0.167
        // shows as 17%.
        QTest::newRow("three zoom-ins from 100 %") << 3 << 0 << 1.0 << QStringLiteral("338%");
        QTest::newRow("one in, one out") << 1 << 1 << 1.0 << QStringLiteral("100%");
        // 20 (2000%) is the top limit and 0.1 (10%) the bottom one; a step past either leaves the
        // factor unchanged.
        QTest::newRow("no further in at 20") << 1 << 0 << 20.0 << QStringLiteral("2000%");
        QTest::newRow("no further out at 0.1") << 0 << 1 << 0.1 << QStringLiteral("10%");
        QTest::newRow("out from 25 %") << 0 << 1 << 0.25 << QStringLiteral("17%");
    }

    void zoomArithmetic()
    {
        QFETCH(int, ins);
        QFETCH(int, outs);
        QFETCH(double, start);
        QFETCH(QString, shown);
        double zoom = start;
        for (int i = 0; i < ins; ++i)
            zoom = previewzoom::ZoomIn(zoom);
        for (int i = 0; i < outs; ++i)
            zoom = previewzoom::ZoomOut(zoom);
        QCOMPARE(previewzoom::PercentText(zoom), shown);
    }

    void zoomListPositions()
    {
        const QStringList texts = previewzoom::ZoomListTexts();
        QCOMPARE(texts.size(), 12);
        QCOMPARE(texts.at(0), QStringLiteral("Fit To Page"));
        QCOMPARE(texts.at(2), QStringLiteral("Custom"));
        // Positions 3 to 11 are percentages whose text must match the factor they map to. Position
        // 1 is not checked here.
        for (int position = 3; position < texts.size(); ++position)
            QCOMPARE(previewzoom::PercentText(previewzoom::FactorOfPosition(position)), texts.at(position));
        // Positions outside the list, 12 and -1, fall back to a factor of 1.0.
        QCOMPARE(previewzoom::FactorOfPosition(12), 1.0);
        QCOMPARE(previewzoom::FactorOfPosition(-1), 1.0);
        // An A4 page (11.69 inches high) in a view 1142 pixels high at 96 per inch: 1.0.
        QCOMPARE(qRound(previewzoom::FitZoom(20 + 1122, 96, 1122 / 96.0) * 1000), 1000);
        // 96 pixels per inch × 3.375 zoom × 8.5 inches = 2754 pixels exactly.
        QCOMPARE(previewzoom::PanelExtent(96, 3.375, 8.5), 2754);
    }

    void printsEveryTitleWithinTheMarginsAndOrientation_data()
    {
        QTest::addColumn<bool>("landscape");
        // 2000 is 20 mm, which is about 56.69 points once converted below.
        QTest::addColumn<int>("margin"); // hundredths of a millimetre
        QTest::newRow("portrait, 20 mm") << false << 2000;
        QTest::newRow("landscape, 20 mm") << true << 2000;
        QTest::newRow("portrait, 5 mm") << false << 500;
        QTest::newRow("landscape, 35 mm") << true << 3500;
    }

    void printsEveryTitleWithinTheMarginsAndOrientation()
    {
        if (!HavePoppler())
            QSKIP("pdftotext and pdftoppm (poppler-utils) are needed to read the printed PDF");
        QFETCH(bool, landscape);
        QFETCH(int, margin);
        BuildCollection(12);
        const QString pdf = m_dir->filePath(QStringLiteral("books.pdf"));
        // The same margin goes on all four sides.
        const QPageLayout layout = MakePageLayout(QPageSize(QPageSize::A4),
            landscape ? QPageLayout::Landscape : QPageLayout::Portrait, {margin, margin, margin, margin});
        QString error;
        int pages = 0;
        QVERIFY2(PrintToPdfFile(*m_root, m_root->Items(), PrintXsl(), layout, pdf, &error, &pages), qPrintable(error));
        // Twelve books with long plots must spill past one page.
        QVERIFY(pages >= 2);

        const QString text = Collapsed(Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
        for (int i = 0; i < m_root->Items().Count(); ++i) {
            // The cast holds because BuildCollection added only books.
            const QString title = static_cast<TBook*>(m_root->Items().Items(i))->MainSection().Title;
            QVERIFY2(text.contains(title), qPrintable(title));
        }
        // pdfinfo pads "Pages:" to a column with spaces, so the spacing must match exactly. This
        // checks that the file's page count equals the one the call reported.
        QVERIFY(Run(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Pages:           %1").arg(pages)));

        QSizeF page;
        TWordBox box {};
        QVERIFY(PageOneTextBox(pdf, &page, &box));
        // A4 is 595.28 × 841.89 points. The 1.5-point tolerance covers the rounding, and landscape
        // swaps the sides.
        const QSizeF a4(595.0, 842.0);
        QVERIFY(qAbs(page.width() - (landscape ? a4.height() : a4.width())) < 1.5);
        QVERIFY(qAbs(page.height() - (landscape ? a4.width() : a4.height())) < 1.5);
        // For 20 mm: 2000 / 100 × 2.8346 ≈ 56.69 points.
        const double m = margin / 100.0 * kPointsPerMm;
        // The text starts at the left and top margins (the heading) and stays inside all four.
        QVERIFY2(box.xMin >= m - 1 && box.xMin < m + 6, qPrintable(QString::number(box.xMin)));
        QVERIFY2(box.yMin >= m - 1 && box.yMin < m + 12, qPrintable(QString::number(box.yMin)));
        // Right and bottom are only bounded, as text need not reach them.
        QVERIFY2(box.xMax <= page.width() - m + 1, qPrintable(QString::number(box.xMax)));
        QVERIFY2(box.yMax <= page.height() - m + 1, qPrintable(QString::number(box.yMax)));

        // Page 1 as a picture, to look at.
        const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        // Orientation and margin go in the name so rows do not overwrite each other, e.g.
        // print-pdf-page1-landscape-3500.
        const QString stem
            = folder + QStringLiteral("/print-pdf-page1-%1-%2").arg(landscape ? "landscape" : "portrait").arg(margin);
        bool rendered = false;
        // -singlefile makes pdftoppm write stem plus ".png" with no page number, which is the name
        // loaded below. The picture is rendered at 60 dpi.
        Run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                stem},
            &rendered);
        QVERIFY(rendered);
        const QImage png(stem + QStringLiteral(".png"));
        QVERIFY(!png.isNull());
        // A landscape page must come out wider than it is tall.
        QCOMPARE(png.width() > png.height(), landscape);
    }

    void cancelStopsAfterTheCurrentPage()
    {
        if (!HavePoppler())
            QSKIP("pdfinfo (poppler-utils) is needed to count the printed pages");
        BuildCollection(40);
        const QString pdf = m_dir->filePath(QStringLiteral("cancelled.pdf"));
        int printed = 0;
        bool cancelled = false;
        {
            TCancellingWriter writer(pdf);
            TPrintHtmlProcess process(m_root.get());
            process.ShowWindow = false;
            process.Items = &m_root->Items();
            process.XslPath = PrintXsl();
            process.Device = &writer;
            // The link is set only once both exist; the writer cancels through it on its first
            // newPage.
            writer.Process = &process;
            // Run still reports success when it was cancelled.
            QVERIFY(process.Run());
            printed = process.PagesPrinted();
            cancelled = process.Cancelled;
        }
        QVERIFY(cancelled);
        // The page in hand when Cancel came is finished; none after it.
        QCOMPARE(printed, 2);
        QVERIFY(Run(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Pages:           2")));
    }

    void cancelWhileTheDocumentIsBuiltStopsBeforeTheNextBook()
    {
        BuildCollection(40);
        // Every progress view made from here on cancels when the third item's XML message appears,
        // until the maker is cleared below.
        SetProgressViewMaker([](TProcess& process, QObject*) {
            return std::make_unique<TCancellingView>(process, QStringLiteral("Generating XML (3 of"));
        });
        const QString pdf = m_dir->filePath(QStringLiteral("cancelled.pdf"));
        int printed = -1;
        QString message;
        {
            QPdfWriter writer(pdf);
            // ShowWindow is left at its default here, unlike the other process tests, and the view
            // from the maker is what cancels.
            TPrintHtmlProcess process(m_root.get());
            process.Items = &m_root->Items();
            process.XslPath = PrintXsl();
            process.Device = &writer;
            QVERIFY(process.Run());
            QVERIFY(process.Cancelled);
            printed = process.PagesPrinted();
            message = process.SubMessage();
        }
        SetProgressViewMaker({});
        // The sub message stays at the one shown when Cancel came.
        QCOMPARE(message, QStringLiteral("Generating XML (3 of 40 items completed)"));
        QCOMPARE(printed, 0);
        // With no page printed, no PDF file is left on disk.
        QVERIFY(!QFile::exists(pdf));
    }

    void progressStagesAndMessages()
    {
        BuildCollection(3);
        QPdfWriter writer(m_dir->filePath(QStringLiteral("stages.pdf")));
        TPrintHtmlProcess process(m_root.get());
        process.ShowWindow = false;
        process.Items = &m_root->Items();
        process.XslPath = PrintXsl();
        process.Device = &writer;
        QVERIFY(process.Run());
        QCOMPARE(process.Caption(), QStringLiteral("Printing"));
        // For three books the sub range equals the book count and the main range is one more.
        QCOMPARE(process.Max, 4);
        QCOMPARE(process.SubMax, 3);
        QCOMPARE(process.SubMessage(), QStringLiteral("Printing HTML ..."));
        QVERIFY(process.SubProgressVisible());
    }

    // An empty xsl means the shipped template; target is relative to the temporary folder; message
    // is text the error must contain.
    void failuresLeaveTheEarlierFileAndSayWhy_data()
    {
        QTest::addColumn<QString>("xsl");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing template")
            << QStringLiteral("missing.xsl") << QStringLiteral("out.pdf") << QStringLiteral("missing.xsl");
        QTest::newRow("broken template") << QStringLiteral("broken.xsl") << QStringLiteral("out.pdf")
                                         << QStringLiteral("broken.xsl");
        // These rows use the shipped template, so only the writing can fail.
        QTest::newRow("folder missing") << QString() << QStringLiteral("no/such/folder/out.pdf")
                                        << QStringLiteral("Cannot write to file");
        QTest::newRow("target is a folder") << QString() << QStringLiteral("folder") << QStringLiteral("Cannot write");
    }

    void failuresLeaveTheEarlierFileAndSayWhy()
    {
        QFETCH(QString, xsl);
        QFETCH(QString, target);
        QFETCH(QString, message);
        BuildCollection(2);
        // Made for every row, so "folder" is there when the last row targets it.
        QDir(m_dir->path()).mkdir(QStringLiteral("folder"));
        QFile broken(m_dir->filePath(QStringLiteral("broken.xsl")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The file is well-formed XML, but the select expression "(((" cannot be parsed, so the
        // transform fails.
        broken.write("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                     "<xsl:template match=\"/\"><xsl:value-of select=\"(((\"/></xsl:template></xsl:stylesheet>");
        broken.close();
        const QString out = m_dir->filePath(target);
        // Only rows writing out.pdf get an earlier file with known bytes; it is closed at the end
        // of this scope.
        if (target == QLatin1String("out.pdf")) {
            QFile earlier(out);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        // missing.xsl is never created, so that row names a path that does not exist.
        const QString stylesheet = xsl.isEmpty() ? PrintXsl() : m_dir->filePath(xsl);
        const QPageLayout layout = MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {});
        QString error;
        QVERIFY(!PrintToPdfFile(*m_root, m_root->Items(), stylesheet, layout, out, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        if (target == QLatin1String("out.pdf")) {
            QFile earlier(out);
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        }
        // No stray temporary files are left beside the target.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).filter(QStringLiteral(".pdf")).size(),
            target == QLatin1String("out.pdf") ? 1 : 0);
    }

    void anEmptyCollectionPrintsOnePage()
    {
        BuildCollection(0);
        TPrintDocument doc;
        QString error;
        // No book is used, yet the preview still has one page.
        QCOMPARE(BuildPreviewDocument(*m_root, m_root->Items(), PrintXsl(), doc, &error), 0);
        QCOMPARE(doc.PageCount(), 1);
        int pages = 0;
        // The page layout is taken from the preview document.
        QVERIFY2(PrintToPdfFile(*m_root, m_root->Items(), PrintXsl(), doc.PageLayout(),
                     m_dir->filePath(QStringLiteral("empty.pdf")), &error, &pages),
            qPrintable(error));
        QCOMPARE(pages, 1);
    }

    void marginsAreClampedToThePaper()
    {
        const QPageLayout huge
            = MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {20000, 20000, 20000, 20000});
        QVERIFY(huge.paintRect(QPageLayout::Millimeter).width() >= 9.9);
        QVERIFY(huge.paintRect(QPageLayout::Millimeter).height() >= 9.9);
        const QPageLayout negative = MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {-5, -5, -5, -5});
        // A negative margin is stored as zero.
        QCOMPARE(MarginsOf(negative).Left, 0);
        const QPageLayout normal
            = MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, {2000, 1000, 1500, 500});
        // The list is read as top, left, right, bottom, and in landscape the values come back as
        // given, not turned.
        QCOMPARE(MarginsOf(normal).Top, 2000);
        QCOMPARE(MarginsOf(normal).Left, 1000);
        QCOMPARE(MarginsOf(normal).Right, 1500);
        QCOMPARE(MarginsOf(normal).Bottom, 500);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPrint)
#include "tst_print.moc"
