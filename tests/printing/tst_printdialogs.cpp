// The print dialog and the print preview: books, templates, settings, printing into a PDF file
// (read back with poppler), the preview's sample, paging and zoom tool, and the print command of
// the main window.

#include "printing/printdialog.h"
#include "printing/printpreview.h"

#include "model/book.h"
#include "model/fields.h"
#include "output/render.h"
#include "output/templates.h"
#include "shell/mainform.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"
#include "uikit/processwindow.h"
#include "util/regini.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// Tests TfmPrintHTML and TfmPrintPreview against the demo collection, loaded afresh for each test
// function. The fixture copies the shipped templates into a temporary folder and creates a
// settings file, a dialog hook that answers and logs dialogs, and a reporter scope. ShippedData
// resolves the data folder two levels above the test data folder. Prints go into a PDF file chosen
// through ChoosePdf. When pdftotext is found, the PDF is read back with poppler and compared
// without white space; without it, the tests that need it are skipped. The tests cover stored
// settings, the selection, missing or failing templates, cancelling at each stage of the progress
// window, page setup, the preview's paging, zoom and hand tool, and the print action of the main
// window.
QString ShippedData()
{
    return QDir::cleanPath(QStringLiteral(VB_TEST_DATA_DIR "/../../data"));
}

// The "-" argument sends the text to standard output. The wait is capped at 60 s. If the tool
// fails, the output is empty, so the contains checks fail instead of hanging.
QString PdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    // Long titles wrap (also after a hyphen): compared without white space. The fonts print
    // ligatures ("fi" as one glyph), which the compatibility form takes apart again.
    return QString::fromUtf8(process.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .remove(QRegularExpression(QStringLiteral("\\s")));
}

// Strips white space the same way PdfText does, so a title such as "Shelf of Wonders" becomes
// "ShelfofWonders" on both sides of a comparison.
QString NoSpace(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Returns pdfinfo's raw report. Tests parse its "Page size:" and "Pages:" lines.
QString PdfInfo(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The item must be a TBook; static_cast does not check this.
QString TitleOf(const TDataItem* item)
{
    return static_cast<const TBook*>(item)->MainSection().Title;
}

// Saves the grab into VB_SCREENSHOT_DIR. A failed save fails the test, but the QVERIFY returns
// only from this helper, so the calling test goes on.
void Screenshot(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name));
}

// Lists the actions in their menu or toolbar order, with "-" for separators, so tests can compare
// positions by index.
QStringList EntryNames(const QWidget* container)
{
    QStringList names;
    for (const QAction* action : container->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

} // namespace

class TestPrintDialogs final : public QObject
{
    Q_OBJECT

private:
    // All fixture members are created in init and destroyed in cleanup, in reverse order of
    // creation.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TRegIniFile> m_settings;
    std::unique_ptr<TBookRoot> m_root;
    std::unique_ptr<TDialogHook> m_hook;
    std::unique_ptr<TReporterScope> m_reporter;
    // URLs that OpenUrl received instead of a browser.
    QList<QUrl> m_opened;

    QString Templates() const { return m_dir->filePath(QStringLiteral("Templates")); }
    QString Pdf() const { return m_dir->filePath(QStringLiteral("out.pdf")); }

    // level is the item level, 2 for books; the "stories" row passes 3. The sort-field callback
    // always returns false.
    std::unique_ptr<TfmPrintHTML> Dialog(const TDataRefList* selection, int level = 2)
    {
        auto dialog = std::make_unique<TfmPrintHTML>(
            *m_root, selection, level, *m_settings, Templates(), [](TSortFieldRefList&) { return false; });
        return dialog;
    }

    // The first count books of the demo collection.
    void FirstBooks(TDataRefList& list, int count) const
    {
        // Takes items 0 to count - 1, so count must not exceed the collection size; the two-pages
        // test clamps it with std::min.
        for (int i = 0; i < count; ++i)
            list.Add(m_root->Items().Items(i));
    }

    // findText returns -1 if no entry has the PDF destination's text, which would leave the combo
    // with no selection.
    static void ChoosePdf(TfmPrintHTML& dialog, const QString& file)
    {
        dialog.cbPrinter->setCurrentIndex(dialog.cbPrinter->findText(TfmPrintHTML::PdfDestination()));
        dialog.edPdfFile->setText(file);
    }

    // Only pdftotext is looked for; the pdfinfo tests rely on it being installed alongside.
    bool HavePoppler() const { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

public slots:
    // Registered by name as the https handler in init, so it has to stay a slot with this
    // signature.
    void OpenUrl(const QUrl& url) { m_opened << url; }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The dialog writes the custom template into its template folder: a copy of the shipped one.
        QDir().mkpath(Templates());
        const QDir shipped(ShippedData() + QStringLiteral("/Templates"));
        for (const QString& name : shipped.entryList(QDir::Files))
            QVERIFY(QFile::copy(shipped.filePath(name), QDir(Templates()).filePath(name)));
        m_settings = std::make_unique<TRegIniFile>(m_dir->filePath(QStringLiteral("settings.ini")));
        m_root = std::make_unique<TBookRoot>();
        m_hook = std::make_unique<TDialogHook>();
        m_reporter = std::make_unique<TReporterScope>();
        QVERIFY(m_root->LoadFromFile(ShippedData() + QStringLiteral("/Data/demo.vlb"), false));
        // Any https link the dialogs open is recorded in m_opened.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "OpenUrl");
        m_opened.clear();
    }

    // The https handler is removed first. The temporary folder goes last, so the settings file and
    // the collection are released before their files are deleted.
    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        m_reporter.reset();
        m_hook.reset();
        m_root.reset();
        m_settings.reset();
        m_dir.reset();
    }

    // Three books make "Selected Books (3)" and choose the selection by default.
    void theDialogOffersTheSelectionAndStartsWithItsDefaults()
    {
        TDataRefList selection;
        FirstBooks(selection, 3);
        auto dialog = Dialog(&selection);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Print"));
        QCOMPARE(dialog->rbAll->text(), QStringLiteral("All Books (%1)").arg(m_root->Items().Count()));
        QCOMPARE(dialog->rbSelection->text(), QStringLiteral("Selected Books (3)"));
        // More than one selected book: the selection is chosen.
        QVERIFY(dialog->rbSelection->isChecked());
        QVERIFY(dialog->rbCustomTemplate->isChecked());
        QVERIFY(!dialog->cbStylesheet->isEnabled());
        QVERIFY(dialog->btPrint->isEnabled());
        // Margins are kept in hundredths of a millimetre: 2000 is 20 mm.
        QVERIFY(dialog->laLayout->text().contains(QStringLiteral("margins 20 / 20 / 20 / 20 mm")));
        QCOMPARE(dialog->Margins().Top, 2000);
        // The print templates for books, the remembered one chosen.
        dialog->rbSelectTemplate->setChecked(true);
        QVERIFY(dialog->cbStylesheet->isEnabled());
        QCOMPARE(dialog->cbStylesheet->currentText(), QStringLiteral("Catalogue with Covers"));
        // Exactly two print templates for books are offered.
        QCOMPARE(dialog->cbStylesheet->count(), 2);
        QCOMPARE(dialog->cbPrinter->itemText(dialog->cbPrinter->count() - 1), TfmPrintHTML::PdfDestination());
        // No project site is set: no gallery to link to.
        QVERIFY(dialog->laGallery->isHidden());
        Screenshot(dialog.get(), QStringLiteral("print-dialog.png"));
        dialog->reject();
        // Rejecting the dialog still stores its choices. Selection Type 1 is the selection, and
        // UseCustomTemplate is false because a listed template was chosen before the reject.
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmPrintHTML"), QStringLiteral("Selection Type"), -1), 1);
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmPrintHTML"), QStringLiteral("Margin Left"), -1), 2000);
        QCOMPARE(m_settings->ReadBool(QStringLiteral("fmPrintHTML"), QStringLiteral("UseCustomTemplate"), true), false);
    }

    void editOpensTheCustomTemplatesEditor()
    {
        auto dialog = Dialog(nullptr);
        dialog->rbCustomTemplate->setChecked(true);
        QVERIFY(dialog->btEditTemplate->isEnabled());
        // The hook accepts the editor when it appears, after typing a report title into it.
        m_hook->AcceptDialog(QStringLiteral("fmCreateXSLTemplate"), [](QDialog& editor) {
            editor.findChild<QLineEdit*>(QStringLiteral("edReportTitle"))->setText(QStringLiteral("Shelf of Wonders"));
        });
        QTest::mouseClick(dialog->btEditTemplate, Qt::LeftButton);
        // Zero pending dialogs means the editor was really shown.
        QCOMPARE(m_hook->PendingDialogs(), 0);
        // The custom print template follows the editor at once.
        QString error;
        TTemplateList templates(m_settings.get(), m_root.get());
        templates.LoadFromFolder(m_root->GetFileTypeName(), Templates());
        // Level 2 and "print" ask for the custom print template for books. The XSL file it names
        // must already hold the title typed into the editor.
        const TTemplate* custom = templates.GetCustomTemplate(2, QStringLiteral("print"), &error);
        QVERIFY2(custom, qPrintable(error));
        QFile xsl(QDir(Templates()).filePath(custom->XslFileName));
        QVERIFY(xsl.open(QIODevice::ReadOnly));
        QVERIFY(xsl.readAll().contains("Shelf of Wonders"));
    }

    // Rows give the number of selected books, the item level, and whether the selection button is
    // enabled and chosen. One book enables it without choosing it; two choose it; level 3 disables
    // it.
    void theSelectionIsOfferedOnlyForBooks_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("no selection") << 0 << 2 << false << false;
        QTest::newRow("one book") << 1 << 2 << true << false;
        QTest::newRow("two books") << 2 << 2 << true << true;
        QTest::newRow("stories") << 2 << 3 << false << false;
    }

    void theSelectionIsOfferedOnlyForBooks()
    {
        QFETCH(int, count);
        QFETCH(int, level);
        QFETCH(bool, enabled);
        QFETCH(bool, chosen);
        TDataRefList selection;
        FirstBooks(selection, count);
        // A count of zero passes no list at all.
        auto dialog = Dialog(count ? &selection : nullptr, level);
        QCOMPARE(dialog->rbSelection->isEnabled(), enabled);
        QCOMPARE(dialog->rbSelection->isChecked(), chosen);
        QCOMPARE(dialog->rbAll->isChecked(), !chosen);
    }

    // A stored template name whose file is not in the folder leaves no template chosen. Print and
    // Preview are then disabled, Print fails, and no PDF is written.
    void aForgottenTemplateLeavesNothingToPrint()
    {
        m_settings->WriteString(
            QStringLiteral("fmPrintHTML"), QStringLiteral("Print Template2"), QStringLiteral("gone.cti"));
        m_settings->WriteBool(QStringLiteral("fmPrintHTML"), QStringLiteral("UseCustomTemplate"), false);
        auto dialog = Dialog(nullptr);
        QVERIFY(dialog->rbSelectTemplate->isChecked());
        QCOMPARE(dialog->cbStylesheet->currentIndex(), -1);
        QVERIFY(!dialog->btPrint->isEnabled());
        QVERIFY(!dialog->btPreview->isEnabled());
        QVERIFY(!dialog->Print());
        QVERIFY(!QFile::exists(Pdf()));
    }

    void printsTheChosenBooksIntoAPdfFile_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<int>("orientation");
        QTest::newRow("selection, catalogue, portrait") << true << false << 0;
        QTest::newRow("all, custom list, landscape") << false << true << 1;
    }

    // Orientation (0 portrait, 1 landscape) and the report title are read when the dialog is
    // built, so they are written before Dialog is called.
    void printsTheChosenBooksIntoAPdfFile()
    {
        if (!HavePoppler())
            QSKIP("pdftotext (poppler-utils) is needed to read the printed PDF");
        QFETCH(bool, selected);
        QFETCH(bool, custom);
        QFETCH(int, orientation);
        TDataRefList selection;
        FirstBooks(selection, 4);
        m_settings->WriteInteger(QStringLiteral("fmPrintHTML"), QStringLiteral("Orientation"), orientation);
        m_settings->WriteString(QStringLiteral("TemplateGeneration\\print"), QStringLiteral("Report Title"),
            QStringLiteral("Shelf of Wonders"));
        auto dialog = Dialog(&selection);
        (selected ? dialog->rbSelection : dialog->rbAll)->setChecked(true);
        (custom ? dialog->rbCustomTemplate : dialog->rbSelectTemplate)->setChecked(true);
        ChoosePdf(*dialog, Pdf());
        dialog->show();
        // A successful print accepts the dialog.
        QTest::mouseClick(dialog->btPrint, Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(QFile::exists(Pdf()));
        const QString text = PdfText(Pdf());
        for (int i = 0; i < m_root->Items().Count(); ++i) {
            const QString title = NoSpace(TitleOf(m_root->Items().Items(i)));
            // With the selection only the first 4 titles may appear; with All, every title must
            // appear.
            const bool wanted = !selected || i < 4;
            QVERIFY2(text.contains(title) == wanted, qPrintable(title));
        }
        // pdfinfo gives the size in points, width first; landscape means the width is the larger
        // number.
        const auto size = QRegularExpression(QStringLiteral("Page size: +([0-9.]+) x ([0-9.]+)")).match(PdfInfo(Pdf()));
        QVERIFY(size.hasMatch());
        QCOMPARE(size.captured(1).toDouble() > size.captured(2).toDouble(), orientation == 1);
        if (custom) {
            QVERIFY(QFile::exists(QDir(Templates()).filePath(QStringLiteral("print_item_customlist.xsl"))));
            // The report title heads the list.
            QVERIFY(text.startsWith(QStringLiteral("ShelfofWonders")));
        }
        // No temporary file stays beside the PDF, which others may read as any new file.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files), QStringList {"out.pdf"});
        // In Qt's permission flags, 0x0644 is ReadUser, WriteUser, ReadGroup and ReadOther. The
        // 0x0777 mask drops the Owner bits.
        QCOMPARE(QFile::permissions(Pdf()) & 0x0777, QFileDevice::Permissions(0x0644));
        // The PDF destination and file name are stored for the next use of the dialog.
        QCOMPARE(m_settings->ReadString(QStringLiteral("fmPrintHTML"), QStringLiteral("Destination"), QString()),
            TfmPrintHTML::PdfDestination());
        QCOMPARE(m_settings->ReadString(QStringLiteral("fmPrintHTML"), QStringLiteral("PDF File"), QString()), Pdf());
    }

    // Twelve columns of width 100 are set for books. Every book gets a 13-digit ISBN: "979"
    // followed by 1000000000 + i, so the first is 9791000000000.
    void identifiersDatesAndNumbersStayOnOneLine()
    {
        if (!HavePoppler())
            QSKIP("pdftotext (poppler-utils) is needed to read the printed PDF");
        // A custom list of many columns on portrait paper: every column is narrow.
        {
            TTemplateList templates(m_settings.get(), m_root.get());
            templates.LoadGenerationSettings(2, QStringLiteral("print"));
            TColumnFieldRefList* columns = templates.GenerationFields();
            // The stored columns are cleared first, so exactly these twelve are used.
            columns->FreeAll();
            for (int id : {fidTitle, fidAuthor, fidPublisher, fidPublicationDate, fidISBN, fidFormat, fidGenre,
                     fidSeries, fidCoverPrice, fidPageCount, fidLocation, fidPlot})
                columns->AddColumnField(m_root->MetaInfo().FieldByID(id), 100);
            // Saved under the level-2 key that the custom template for books reads.
            columns->SaveToRegistry(*m_settings, QStringLiteral("TemplateGeneration\\print\\ColumnFields2"));
        }
        // ISBN-13s, as the 979 books keep them.
        for (int i = 0; i < m_root->Items().Count(); ++i)
            static_cast<TBook*>(m_root->Items().Items(i))->ISBN = QStringLiteral("979%1").arg(1000000000 + i);
        auto dialog = Dialog(nullptr);
        dialog->rbCustomTemplate->setChecked(true);
        ChoosePdf(*dialog, Pdf());
        QVERIFY(dialog->Print());
        // White space is kept here, so an ISBN broken across two lines would not be found.
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), Pdf(), QStringLiteral("-")});
        process.waitForFinished(60000);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        for (int i = 0; i < m_root->Items().Count(); ++i) {
            const QString isbn = static_cast<const TBook*>(m_root->Items().Items(i))->ISBN;
            QVERIFY2(text.contains(isbn), qPrintable(isbn));
        }
    }

    void aPdfFileIsAskedForWhenNoneIsNamed()
    {
        auto dialog = Dialog(nullptr);
        ChoosePdf(*dialog, QString());
        // Cancelled: nothing printed, the dialog stays.
        QVERIFY(!dialog->Print());
        QVERIFY(m_hook->Log().contains(QStringLiteral("[file dialog] Print to PDF")));
        // Queues the path as the answer to the next file dialog, so this second Print goes
        // through.
        m_hook->AnswerFile(Pdf());
        QVERIFY(dialog->Print());
        QVERIFY(QFile::exists(Pdf()));
    }

    void printerSetupKeepsTheMarginsThroughARoundTrip()
    {
        // 1250 is 12.5 mm, which the layout label must show.
        m_settings->WriteInteger(QStringLiteral("fmPrintHTML"), QStringLiteral("Margin Left"), 1250);
        auto dialog = Dialog(nullptr);
        QCOMPARE(dialog->Margins().Left, 1250);
        // Cancel changes nothing; OK without a change keeps the margins to the hundredth.
        m_hook->CancelDialog(QStringLiteral("dlgPageSetup"));
        dialog->btPrinterSetup->click();
        m_hook->OnDialog(QStringLiteral("dlgPageSetup"), [](QDialog& setup) {
            Screenshot(&setup, QStringLiteral("print-page-setup.png"));
            setup.accept();
        });
        dialog->btPrinterSetup->click();
        // Zero pending means both hooked dialogs were shown.
        QCOMPARE(m_hook->PendingDialogs(), 0);
        QCOMPARE(dialog->Margins().Left, 1250);
        QCOMPARE(dialog->Margins().Top, 2000);
        QCOMPARE(dialog->cbOrientation->currentIndex(), 0);
        QVERIFY(dialog->laLayout->text().contains(QStringLiteral("margins 20 / 12.5 / 20 / 20 mm")));
    }

    void thePreviewShowsTheSampleAndPagesThroughIt()
    {
        TfmPrintPreview preview(*m_root, m_root->Items(),
            QDir(Templates()).filePath(QStringLiteral("print_item_details.xsl")),
            MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}), *m_settings);
        preview.resize(900, 760);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.windowTitle(), QStringLiteral("Print Preview"));
        const int pages = preview.PageCount();
        // Either the sample fills at least 5 pages, or the whole collection is the sample. The
        // sample must hold more than 5 books either way.
        QVERIFY(pages >= 5 || preview.SampleSize() == m_root->Items().Count());
        QVERIFY(preview.SampleSize() > 5);
        QCOMPARE(preview.laPage->text(), QStringLiteral("Page 1 of %1").arg(pages));
        // On page 1, only the forward actions are enabled; on the last page, only the backward
        // ones.
        QVERIFY(!preview.acFirstPage->isEnabled() && !preview.acPriorPage->isEnabled());
        QVERIFY(preview.acNextPage->isEnabled() && preview.acLastPage->isEnabled());
        preview.acNextPage->trigger();
        QCOMPARE(preview.laPage->text(), QStringLiteral("Page 2 of %1").arg(pages));
        preview.acLastPage->trigger();
        QVERIFY(!preview.acNextPage->isEnabled() && preview.acPriorPage->isEnabled());
        preview.acFirstPage->trigger();

        // Fit to page (the stored default) keeps the whole page and 20 pixels in the view.
        QCOMPARE(preview.cbZoom->currentIndex(), 0);
        const QSize view = preview.sbPages->viewport()->size();
        // Fit to page leaves 19 to 22 pixels of the view free, unless the width limits the page.
        // With a view 700 pixels high, the page is 678 to 681 pixels tall.
        QVERIFY(preview.pnPage1->height() <= view.height() - 19);
        QVERIFY(preview.pnPage1->height() >= view.height() - 22 || preview.pnPage1->width() <= view.width() - 19);

        // Two pages side by side, 20 pixels apart.
        preview.acTwoPages->trigger();
        QVERIFY(preview.pnPage2->isVisible());
        // QRect::right() is left + width - 1, hence the extra 1 in the 20-pixel gap.
        QCOMPARE(preview.pnPage2->x() - preview.pnPage1->geometry().right() - 1, 20);
        QVERIFY(preview.pnPage1->x() >= 10);
        QVERIFY(preview.pnPage2->geometry().right() < preview.sbPages->viewport()->width() - 10);
        preview.acGrid->setChecked(true);
        // The grid and units index 1 are set for the screenshot, and the units are checked as
        // stored on close.
        preview.cbUnits->setCurrentIndex(1);
        Screenshot(&preview, QStringLiteral("print-preview-two-pages.png"));

        // A fixed zoom shows one page.
        preview.cbZoom->setCurrentIndex(6);
        QVERIFY(!preview.pnPage2->isVisible());
        QCOMPARE(preview.laZoom->text(), QStringLiteral("100%"));
        // At 100%, the page is A4's 210 mm at the logical DPI: at 96 dpi, 96 * 210 / 25.4 is about
        // 793.7, so 794 pixels.
        QCOMPARE(preview.pnPage1->width(), qRound(preview.logicalDpiX() * 210 / 25.4));
        preview.acGrid->setChecked(false);
        Screenshot(&preview, QStringLiteral("print-preview-100.png"));
        preview.btClose->click();
        // Close accepts the preview without asking to print; zoom index 6 and units 1 are then
        // stored.
        QCOMPARE(preview.result(), int(QDialog::Accepted));
        QVERIFY(!preview.PrintRequested());
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmPrintPreview"), QStringLiteral("Zoom Factor"), -1), 6);
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmPrintPreview"), QStringLiteral("Units"), -1), 1);
    }

    // Rows give the number of books, whether to go to the last page, and whether the second page
    // should be visible. 60 books fill several pages.
    void twoPagesShowOnlyPagesThatExist_data()
    {
        QTest::addColumn<int>("books");
        QTest::addColumn<bool>("lastPage");
        QTest::addColumn<bool>("second");
        QTest::newRow("one-page document") << 1 << false << false;
        QTest::newRow("first of several pages") << 60 << false << true;
        QTest::newRow("last of several pages") << 60 << true << false;
    }

    void twoPagesShowOnlyPagesThatExist()
    {
        QFETCH(int, books);
        QFETCH(bool, lastPage);
        QFETCH(bool, second);
        TDataRefList items;
        // Clamped, so a row never asks for more books than the collection has.
        FirstBooks(items, std::min(books, m_root->Items().Count()));
        TfmPrintPreview preview(*m_root, items, QDir(Templates()).filePath(QStringLiteral("print_item_details.xsl")),
            MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}), *m_settings);
        preview.resize(900, 700);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.PageCount() == 1, books == 1);
        preview.acTwoPages->trigger();
        if (lastPage)
            preview.acLastPage->trigger();
        QCOMPARE(preview.pnPage2->isVisible(), second);
        Screenshot(&preview,
            QStringLiteral("print-preview-two-pages-%1.png").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        preview.reject();
    }

    void theZoomToolZoomsByHalvesAroundTheClick()
    {
        m_settings->WriteInteger(QStringLiteral("fmPrintPreview"), QStringLiteral("Zoom Factor"), 6);
        TfmPrintPreview preview(*m_root, m_root->Items(),
            QDir(Templates()).filePath(QStringLiteral("print_item_details.xsl")),
            MakePageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}), *m_settings);
        preview.resize(800, 700);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.laZoom->text(), QStringLiteral("100%"));
        // Each left click zooms by 1.5: 100 to 150, to 225, to 337.5, shown as 338%.
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(preview.pnPage1, Qt::LeftButton, {}, QPoint(preview.pnPage1->width() / 4, 40));
        QCOMPARE(preview.laZoom->text(), QStringLiteral("338%"));
        QCOMPARE(preview.cbZoom->currentText(), QStringLiteral("Custom"));
        // The clicked spot is in the middle of the view.
        const QPoint spot = preview.pnPage1->mapTo(
            preview.sbPages->viewport(), QPoint(preview.pnPage1->width() / 4, qRound(40 * 3.375)));
        const QSize view = preview.sbPages->viewport()->size();
        QVERIFY2(qAbs(spot.x() - view.width() / 2) <= 2, qPrintable(QString::number(spot.x())));
        // A click this near the top of the page cannot be centred while the view is scrolled to
        // the top, so that case is allowed.
        QVERIFY2(qAbs(spot.y() - view.height() / 2) <= 2 || preview.sbPages->verticalScrollBar()->value() == 0,
            qPrintable(QString::number(spot.y())));
        Screenshot(&preview, QStringLiteral("print-preview-338.png"));
        QTest::mouseClick(preview.pnPage1, Qt::RightButton);
        // A right click zooms out one step: 337.5 / 1.5 gives 225%.
        QCOMPARE(preview.laZoom->text(), QStringLiteral("225%"));
        // The hand tool scrolls instead of zooming.
        preview.acHandTool->trigger();
        const int before = preview.sbPages->horizontalScrollBar()->value();
        QTest::mousePress(preview.pnPage1, Qt::LeftButton, {}, QPoint(300, 300));
        // The move is sent as a QMouseEvent directly so that it carries the pressed left button.
        // Dragging 40 pixels left must scroll 40 pixels right without changing the zoom.
        QMouseEvent move(QEvent::MouseMove, QPointF(260, 300), preview.pnPage1->mapToGlobal(QPointF(260, 300)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview.pnPage1, &move);
        QTest::mouseRelease(preview.pnPage1, Qt::LeftButton, {}, QPoint(260, 300));
        QCOMPARE(preview.laZoom->text(), QStringLiteral("225%"));
        QCOMPARE(preview.sbPages->horizontalScrollBar()->value(), before + 40);
        preview.reject();
        // Rejecting the preview still stores the zoom setting.
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmPrintPreview"), QStringLiteral("Zoom Factor"), -1), 2);
    }

    void thePreviewsPrintButtonPrintsTheWholeChoice()
    {
        if (!HavePoppler())
            QSKIP("pdftotext (poppler-utils) is needed to read the printed PDF");
        auto dialog = Dialog(nullptr);
        dialog->rbSelectTemplate->setChecked(true);
        ChoosePdf(*dialog, Pdf());
        int sample = 0;
        // When the preview appears, the hook records its sample size and triggers its Print
        // action.
        m_hook->OnDialog(QStringLiteral("fmPrintPreview"), [&sample](QDialog& shown) {
            auto& preview = static_cast<TfmPrintPreview&>(shown);
            sample = preview.SampleSize();
            preview.acPrint->trigger();
        });
        dialog->show();
        QTest::mouseClick(dialog->btPreview, Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The preview shows a sample only, yet the printed PDF holds every title, so printing from
        // the preview prints the whole choice.
        QVERIFY(sample > 0 && sample < m_root->Items().Count());
        const QString text = PdfText(Pdf());
        for (int i = 0; i < m_root->Items().Count(); ++i)
            QVERIFY2(text.contains(NoSpace(TitleOf(m_root->Items().Items(i)))),
                qPrintable(TitleOf(m_root->Items().Items(i))));
    }

    void aFailingTemplateIsShownAndPrintsNothing()
    {
        QFile broken(QDir(Templates()).filePath(QStringLiteral("print_item_details.xsl")));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The XPath "(((" cannot compile, so the template fails.
        broken.write("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                     "<xsl:template match=\"/\"><xsl:value-of select=\"(((\"/></xsl:template></xsl:stylesheet>");
        broken.close();
        auto dialog = Dialog(nullptr);
        dialog->rbSelectTemplate->setChecked(true);
        ChoosePdf(*dialog, Pdf());
        QVERIFY(!dialog->Print());
        QVERIFY(!QFile::exists(Pdf()));
        // Exactly one message is shown, and it names the failing file.
        QCOMPARE(m_hook->Log().size(), 1);
        QVERIFY(m_hook->Log().first().contains(QStringLiteral("print_item_details.xsl")));
        // The preview says so too, and shows an empty page.
        m_hook->ClearLog();
        TDataRefList items;
        dialog->CollectItems(items);
        TfmPrintPreview preview(*m_root, items, dialog->XslPath(), dialog->PageLayout(), *m_settings);
        // The preview reports the same failure once and still has one, empty, page.
        QVERIFY(!preview.BuildPages());
        QCOMPARE(m_hook->Log().size(), 1);
        QCOMPARE(preview.PageCount(), 1);
    }

    void cancelInTheProgressWindowKeepsThePagesFinishedAndSaysSo_data()
    {
        // cancelAt: the progress message at which Cancel is clicked; empty: as soon as it shows.
        QTest::addColumn<QString>("cancelAt");
        // pages is the number of pages expected in the PDF. said is the expected message, where %1
        // is filled with the total page count taken from the message itself.
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("said");
        QTest::newRow("as the window shows")
            << QString() << 0 << "Printing was cancelled before the first page; nothing was printed.";
        QTest::newRow("before page 1") << "Printing page 1..." << 0
                                       << "Printing was cancelled before the first page; nothing was printed.";
        QTest::newRow("after page 1") << "Printing page 2..." << 1
                                      << "Printing was cancelled after page 1 of %1; only page 1 was printed.";
        QTest::newRow("after page 3") << "Printing page 4..." << 3
                                      << "Printing was cancelled after page 3 of %1; pages 1 to 3 were printed.";
    }

    void cancelInTheProgressWindowKeepsThePagesFinishedAndSaysSo()
    {
        if (!HavePoppler())
            QSKIP("pdfinfo (poppler-utils) is needed to count the printed pages");
        QFETCH(QString, cancelAt);
        QFETCH(int, pages);
        QFETCH(QString, said);
        // An earlier file with its own contents and permissions must survive a cancel before page
        // 1 unchanged, and keep its permissions in every case.
        QFile earlier(Pdf());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        const auto groupOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser | QFileDevice::ReadGroup;
        QVERIFY(earlier.setPermissions(groupOnly));
        // Installed before the dialog is built, so Print shows TfmProcess windows that the timer
        // can find. SetProgressViewMaker({}) afterwards undoes this for later tests.
        InstallProgressWindows();
        auto dialog = Dialog(nullptr);
        dialog->rbSelectTemplate->setChecked(true);
        ChoosePdf(*dialog, Pdf());
        dialog->show();
        QString caption;
        QTimer clicker;
        clicker.setInterval(0);
        // With interval 0, the timer runs on every pass of the event loop while Print runs. It
        // clicks Cancel once, on the first visible progress window whose message matches; after
        // that, the non-empty caption skips every window.
        connect(&clicker, &QTimer::timeout, this, [&caption, &cancelAt] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<TfmProcess*>(widget);
                if (!progress || !progress->isVisible() || !caption.isEmpty())
                    continue;
                if (!cancelAt.isEmpty() && progress->laMessage->text() != cancelAt)
                    continue;
                caption = progress->windowTitle();
                Screenshot(progress, QStringLiteral("print-progress.png"));
                progress->btCancel->click();
            }
        });
        clicker.start();
        const bool printed = dialog->Print();
        clicker.stop();
        SetProgressViewMaker({});
        QCOMPARE(caption, QStringLiteral("Printing"));
        QCOMPARE(printed, pages > 0);
        // Told once what became of the print; the demo fills more pages than were printed.
        const QStringList log = m_hook->Log();
        QCOMPARE(log.size(), 1);
        // Only messages after a printed page carry " of N;". For the other rows, said is compared
        // unchanged.
        const auto total = QRegularExpression(QStringLiteral(" of (\\d+);")).match(log.first());
        QCOMPARE(log.first(), total.hasMatch() ? said.arg(total.captured(1)) : said);
        // The demo fills more pages than were printed, so N is larger than pages.
        QVERIFY(!total.hasMatch() || total.captured(1).toInt() > pages);
        if (pages == 0) {
            // No blank sheet: the earlier file is untouched and no part of the run is left.
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        } else {
            // pdfinfo pads "Pages:" to a column, and the padding is compared exactly.
            QVERIFY(PdfInfo(Pdf()).contains(QStringLiteral("Pages:           %1\n").arg(pages)));
        }
        // The file keeps the permissions it had.
        QCOMPARE(QFile::permissions(Pdf()), groupOnly);
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files), QStringList {"out.pdf"});
    }

    void cancelIsAnsweredWhileTheListIsTransformedAndLaidOut_data()
    {
        // stage: the progress message during which Cancel is clicked.
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("slowTemplate");
        QTest::addColumn<int>("moreBooks");
        // A template far slower than any test waits for: it has to be stopped.
        QTest::newRow("while the stylesheet runs") << "Generating HTML ..." << true << 0;
        // Thousands of books take seconds to lay out into pages; the layout is finished first.
        QTest::newRow("while the pages are laid out") << "Rendering HTML ..." << false << 2000;
    }

    void cancelIsAnsweredWhileTheListIsTransformedAndLaidOut()
    {
        QFETCH(QString, stage);
        QFETCH(bool, slowTemplate);
        QFETCH(int, moreBooks);
        // Cubic in the size of the document.
        QFile cti(QDir(Templates()).filePath(QStringLiteral("print_item_slow.cti")));
        QVERIFY(cti.open(QIODevice::WriteOnly));
        cti.write("<?xml version=\"1.0\"?><template><product>Book</product><description>Slow</description>"
                  "<filename>print_item_slow.xsl</filename><template_type>print</template_type>"
                  "<item_type>2</item_type></template>");
        cti.close();
        QFile xsl(QDir(Templates()).filePath(QStringLiteral("print_item_slow.xsl")));
        QVERIFY(xsl.open(QIODevice::WriteOnly));
        // The XPath is cubic in the number of elements, so even the demo document keeps it running
        // far longer than the test waits.
        xsl.write("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:template match=\"/\"><html><body><xsl:value-of "
                  "select=\"count(//*[count(//*[count(//*) &gt; 0]) &gt; 0])\"/></body></html></xsl:template>"
                  "</xsl:stylesheet>");
        xsl.close();
        // 2000 extra books, each with a plot of four repeated sentences, make the layout take
        // seconds.
        for (int i = 0; i < moreBooks; ++i) {
            TBook* book = m_root->AddBook();
            book->MainSection().Title = QStringLiteral("Shelf Book %1").arg(i);
            book->MainSection().Plot = QStringLiteral("A plot of a few words, told again and again. ").repeated(4);
        }
        m_settings->WriteString(QStringLiteral("fmPrintHTML"), QStringLiteral("Print Template2"),
            slowTemplate ? QStringLiteral("print_item_slow.cti") : QStringLiteral("print_item_details.cti"));
        m_settings->WriteBool(QStringLiteral("fmPrintHTML"), QStringLiteral("UseCustomTemplate"), false);
        QFile earlier(Pdf());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        InstallProgressWindows();
        auto dialog = Dialog(nullptr);
        QCOMPARE(dialog->cbStylesheet->currentText(),
            slowTemplate ? QStringLiteral("Slow") : QStringLiteral("Catalogue with Covers"));
        ChoosePdf(*dialog, Pdf());
        dialog->show();

        // Cancel is clicked a little after the stage started, as a user would.
        QElapsedTimer inStage;
        QElapsedTimer sinceClick;
        int ticksInStage = 0;
        bool cancellingShown = false;
        QTimer clicker;
        clicker.setInterval(10);
        // Marks cancellingShown whenever a visible window shows "Cancelling ..." after the click.
        // It starts the stage timer when the stage's message first appears, counts ticks during
        // the stage, and clicks Cancel once 300 ms into it.
        connect(&clicker, &QTimer::timeout, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<TfmProcess*>(widget);
                if (progress && progress->isVisible() && sinceClick.isValid()
                    && progress->laMessageSub->text() == QLatin1String("Cancelling ..."))
                    cancellingShown = true;
                if (!progress || !progress->isVisible() || progress->laMessageSub->text() != stage)
                    continue;
                if (!inStage.isValid())
                    inStage.start();
                ++ticksInStage;
                if (!sinceClick.isValid() && inStage.elapsed() >= 300) {
                    Screenshot(progress, QStringLiteral("print-progress-cancel-%1.png").arg(slowTemplate ? 1 : 2));
                    sinceClick.start();
                    QTest::mouseClick(progress->btCancel, Qt::LeftButton);
                }
            }
        });
        clicker.start();
        const bool printed = dialog->Print();
        // answeredAfter is the time from the click to Print returning. clickedAfter is the time
        // from the start of the stage to the click: for example, 1400 ms in the stage minus 1000
        // ms after the click gives 400 ms.
        const qint64 answeredAfter = sinceClick.isValid() ? sinceClick.elapsed() : -1;
        const qint64 clickedAfter = inStage.isValid() ? inStage.elapsed() - answeredAfter : -1;
        clicker.stop();
        SetProgressViewMaker({});
        QVERIFY(!printed);
        // The window went on answering during the stage: the click came when it was due. The
        // bounds are loose for a busy machine.
        QVERIFY2(ticksInStage >= 10, qPrintable(QString::number(ticksInStage)));
        QVERIFY2(clickedAfter >= 300 && clickedAfter < 5000, qPrintable(QString::number(clickedAfter)));
        // The stylesheet is stopped at once; it would run for minutes. The layout in hand is
        // finished first, and the window says that it is cancelling.
        if (slowTemplate)
            QVERIFY2(answeredAfter >= 0 && answeredAfter < 5000, qPrintable(QString::number(answeredAfter)));
        else
            QVERIFY(cancellingShown);
        // Both stages cancel before any page exists, and the earlier PDF stays as it was.
        QCOMPARE(m_hook->Log(),
            QStringList {QStringLiteral("Printing was cancelled before the first page; nothing was printed.")});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    }

    // One row prints the PDF first; the other makes that PDF print fail through a broken template.
    void aPrinterAfterAPdfPrintDoesNotWriteTheOldFile_data()
    {
        QTest::addColumn<bool>("pdfFailed");
        QTest::newRow("after a printed PDF") << false;
        QTest::newRow("after a failed PDF") << true;
    }

    void aPrinterAfterAPdfPrintDoesNotWriteTheOldFile()
    {
        QFETCH(bool, pdfFailed);
        if (pdfFailed) {
            QFile broken(QDir(Templates()).filePath(QStringLiteral("print_item_details.xsl")));
            QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            broken.write("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                         "<xsl:template match=\"/\"><xsl:value-of select=\"(((\"/></xsl:template></xsl:stylesheet>");
        }
        auto dialog = Dialog(nullptr);
        dialog->rbSelectTemplate->setChecked(true);
        ChoosePdf(*dialog, Pdf());
        QCOMPARE(dialog->Print(), !pdfFailed);
        // After the PDF print, the printer still has that file name as its output; it must not be
        // empty.
        const QString pdfPart = dialog->Printer().outputFileName();
        QVERIFY(!pdfPart.isEmpty());
        // A printer (the test machine has none, so it is named here) takes the next print.
        dialog->cbPrinter->insertItem(0, QStringLiteral("Shelf Printer"));
        dialog->cbPrinter->setCurrentIndex(0);
        // Choosing a printer disables the PDF file field.
        QVERIFY(!dialog->edPdfFile->isEnabled());
        m_hook->ClearLog();
        dialog->Print();
        // The next print clears the output file name, and the file that name pointed to no longer
        // exists. Only a successfully printed out.pdf remains.
        QVERIFY(dialog->Printer().outputFileName().isEmpty());
        QVERIFY(!QFile::exists(pdfPart));
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files),
            pdfFailed ? QStringList() : QStringList {"out.pdf"});
    }

    void theWindowsPrintCommandOpensTheDialogOnTheSelection()
    {
        // The app folder, shipped data folder and prefs are process-wide. They are reset after the
        // window's scope ends, so later tests do not see them.
        SetAppFolder(m_dir->filePath(QStringLiteral("app")));
        SetShippedDataFolder(ShippedData());
        auto prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(m_dir->filePath(QStringLiteral("window.ini"))));
        SetPrefs(prefs.get());
        prefs->ApplyToModel();
        // Every book in one list, not the first start's folders.
        prefs->RegIniFile().WriteInteger(QStringLiteral("fmMain"), QStringLiteral("BookGroupFieldPreset"), -1);
        {
            TfmMain window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The test waits until the window has finished its idle tasks before using its
            // actions.
            QTRY_VERIFY(window.IdleTasksDone());
            QAction* print = window.Action(QStringLiteral("acPrintDetailsReport"));
            QVERIFY(print);
            QCOMPARE(print->text(), QStringLiteral("&Print..."));
            QCOMPARE(print->toolTip(), QStringLiteral("Print"));
            // The print action must appear in the File menu, the list and details context menus,
            // and the view toolbar.
            for (const char* place : {"miFile", "pmList", "pmDetailsView"})
                QVERIFY2(EntryNames(window.findChild<QMenu*>(QString::fromLatin1(place))).contains(print->objectName()),
                    place);
            QVERIFY(EntryNames(window.findChild<QToolBar*>(QStringLiteral("tbView"))).contains(print->objectName()));
            const QStringList file = EntryNames(window.findChild<QMenu*>(QStringLiteral("miFile")));
            // It follows Save As directly in the File menu and Copy Text directly in the details
            // menu.
            QCOMPARE(
                file.indexOf(QStringLiteral("acPrintDetailsReport")), file.indexOf(QStringLiteral("acSaveAs")) + 1);
            const QStringList details = EntryNames(window.findChild<QMenu*>(QStringLiteral("pmDetailsView")));
            QCOMPARE(details.indexOf(QStringLiteral("acPrintDetailsReport")),
                details.indexOf(QStringLiteral("acCopyText")) + 1);

            window.Action(QStringLiteral("acSelectAll"))->trigger();
            const int books = window.Root().Items().Count();
            QString offered;
            // The hook records which selection text the dialog offers, then rejects it.
            m_hook->OnDialog(QStringLiteral("fmPrintHTML"), [&offered](QDialog& shown) {
                auto& dialog = static_cast<TfmPrintHTML&>(shown);
                offered = dialog.rbSelection->isChecked() ? dialog.rbSelection->text() : QString();
                dialog.reject();
            });
            print->trigger();
            // After Select All, the dialog offers the selection with the count of every book.
            QCOMPARE(offered, QStringLiteral("Selected Books (%1)").arg(books));
            // A No answer is queued for the next question the hook receives, before the window
            // closes.
            m_hook->Answer(IReporter::No);
            window.close();
        }
        SetPrefs(nullptr);
        SetAppFolder(QString());
        SetShippedDataFolder(QString());
    }
};

// QTEST_MAIN, not the GUI-less form, because the tests show widgets and windows.
QTEST_MAIN(TestPrintDialogs)
#include "tst_printdialogs.moc"
