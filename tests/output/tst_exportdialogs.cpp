// The export dialogs and the template editor: the File menu's "Export To" entries in the real
// window, the selection rules, the settings they keep, and the editor's rules for saving a
// template in the list.

#include "output/exportdialogs.h"
#include "output/templates.h"

#include "model/book.h"
#include "model/dataobject.h"
#include "shell/mainform.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/prefs.h"
#include "uikit/processwindow.h"
#include "util/regini.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Resolves the shipped data folder two levels above the test data folder given at build time.
// cleanPath removes the ".." parts.
QString ShippedData()
{
    return QDir::cleanPath(QStringLiteral(VB_TEST_DATA_DIR "/../../data"));
}

// Returns an empty array when the file cannot be opened, so a missing file fails the content
// checks that follow.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The screenshot folder is made on demand. A failed save records a test failure, but QVERIFY
// returns only from this helper, so the calling code goes on.
void SaveShot(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QVERIFY(widget.grab().save(QDir(folder).filePath(name)));
}

// Finds a named child of the dialog. A missing child aborts the whole test run through qFatal
// rather than failing one test.
template<class T> T* Child(QDialog& dialog, const char* name)
{
    T* child = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// Catches what the program would open in the desktop's browser.
class TUrlCatcher final : public QObject
{
    Q_OBJECT

public:
    // URLs in the order they were opened. init clears the list before each test.
    QList<QUrl> urls;

public slots:
    // The slot's name must match the "open" string given to setUrlHandler, because
    // QDesktopServices invokes the handler by that name.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// Each test gets a fresh temporary folder, app folders, settings file and book root from init.
// Callbacks registered with m_hook->OnDialog run when the dialog of that object name shows, and
// messages shown meanwhile are read from m_hook->Log().
class TestExportDialogs final : public QObject
{
    Q_OBJECT

private:
    // Holds the app folder and settings.ini. It is replaced in init, so each test starts from an
    // empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDialogHook> m_hook;
    std::unique_ptr<TReporterScope> m_reporter;
    // The settings file the dialogs read and write, which the tests check after each run.
    std::unique_ptr<TRegIniFile> m_settings;
    std::unique_ptr<TBookRoot> m_root;
    TUrlCatcher m_urls;

    QString Path(const QString& name) const { return m_dir->filePath(name); }

    // Titles run "Book 0" to "Book n-1".
    void AddBooks(int count)
    {
        for (int i = 0; i < count; ++i)
            m_root->AddBook()->MainSection().Title = QStringLiteral("Book %1").arg(i);
    }

    // Bundles the root, the settings, an optional selection and a level. In the selection rows,
    // level 2 counts the items as books and level 3 does not.
    TExportInput Input(const TDataRefList* selection = nullptr, int level = 2)
    {
        return {m_root.get(), m_settings.get(), selection, level};
    }

private slots:
    // Routes file and https URLs to m_urls, so an export that opens its result records the URL
    // instead of starting a browser.
    void initTestCase()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // The app folder lies inside the fresh temporary folder, so the templates and files written
    // under AppFolder() go away with it. CreateAppFolders must succeed before anything reads
    // AppFolder().
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        SetAppFolder(m_dir->filePath(QStringLiteral("app")));
        SetShippedDataFolder(ShippedData());
        QVERIFY(CreateAppFolders().Ok);
        m_hook = std::make_unique<TDialogHook>();
        m_reporter = std::make_unique<TReporterScope>();
        m_settings = std::make_unique<TRegIniFile>(Path(QStringLiteral("settings.ini")));
        m_root = std::make_unique<TBookRoot>();
        m_urls.urls.clear();
    }
    // Releases the root, reporter and hook in reverse order of creation. m_dir and m_settings stay
    // until the next init replaces them.
    void cleanup()
    {
        m_root.reset();
        m_reporter.reset();
        m_hook.reset();
    }

    // Through the File menu of the real window, twice: the second opening shows the choices of the first.
    void textExportFromTheFileMenu()
    {
        // SetPrefs must point at these prefs before the main window is built, and it is cleared
        // only after the window is destroyed at the end. The window's prefs live in their own
        // window.ini, apart from the settings file that init makes.
        auto prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(Path(QStringLiteral("window.ini"))));
        SetPrefs(prefs.get());
        prefs->ApplyToModel();
        auto window = std::make_unique<TfmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // QTRY_VERIFY polls until the window's idle work is done. The book count read below comes
        // from the collection the window holds afterwards, and the checks that follow need more
        // than 25 books.
        QTRY_VERIFY(window->IdleTasksDone());
        QMenu* exportMenu = window->findChild<QMenu*>(QStringLiteral("miExport"));
        QVERIFY(exportMenu);
        QCOMPARE(exportMenu->title(), QStringLiteral("&Export To"));
        // The Export To submenu holds three entries.
        QCOMPARE(exportMenu->actions().size(), 3);
        const int books = window->Root().Items().Count();
        QVERIFY(books > 25);
        const QString out = Path(QStringLiteral("books"));
        m_hook->OnDialog(QStringLiteral("fmExportAscii"), [&](QDialog& d) {
            auto& form = static_cast<TfmExportAscii&>(d);
            QCOMPARE(form.windowTitle(), QStringLiteral("Export to Text"));
            QCOMPARE(form.gbSelection->title(), QStringLiteral("Books to export"));
            QCOMPARE(form.gbSelection->rbAll->text(), QStringLiteral("All Books (%1)").arg(books));
            // With the stored defaults the preview shows 25 lines, each opening with a quote
            // character.
            QCOMPARE(form.mePreview->toPlainText().split(QLatin1Char('\n')).size(), 25);
            QVERIFY(form.mePreview->toPlainText().startsWith(QLatin1Char('"')));
            // These are the third radio button of each group. The header line checked below shows
            // what they give: tab between fields and no quote around them.
            form.rbDelimiter[2]->click();
            form.rbQualifier[2]->click();
            form.ckIncludeFieldNames->click();
            const QStringList lines = form.mePreview->toPlainText().split(QLatin1Char('\n'));
            // Turning on field names adds one header line above the 25 preview lines, giving 26.
            QCOMPARE(lines.size(), 26);
            QVERIFY2(lines.first().startsWith(QStringLiteral("Index\tTitle\t")), qPrintable(lines.first()));
            form.edFileName->setText(out);
            // setText alone does not emit editingFinished, so the signal is emitted by hand to run
            // the code that appends the extension.
            emit form.edFileName->editingFinished(); // leaving the edit adds the extension
            QCOMPARE(form.edFileName->text(), out + QStringLiteral(".txt"));
            SaveShot(form, QStringLiteral("exportascii.png"));
            form.btExport->click();
        });
        window->Action(QStringLiteral("acExportAscii"))->trigger();
        // Zero pending dialogs shows that the registered callback was consumed by the dialog the
        // action opened.
        QCOMPARE(m_hook->PendingDialogs(), 0);
        QVERIFY2(m_hook->Log().contains(QStringLiteral("%1 Items exported to \"%2.txt\"").arg(books).arg(out)),
            qPrintable(m_hook->Log().join(QLatin1Char('|'))));
        const QByteArray text = ReadAll(out + QStringLiteral(".txt"));
        // There is one CRLF per book plus one for the header line. For example, 30 books give 31
        // line ends.
        QCOMPARE(text.count("\r\n"), books + 1);
        QVERIFY(text.startsWith("Index\tTitle\t"));

        m_hook->OnDialog(QStringLiteral("fmExportAscii"), [&](QDialog& d) {
            auto& form = static_cast<TfmExportAscii&>(d);
            // These checks pass only if the first export stored its delimiter, qualifier, header
            // and file name where the next opening reads them.
            QVERIFY(form.rbDelimiter[2]->isChecked());
            QVERIFY(form.rbQualifier[2]->isChecked());
            QVERIFY(form.ckIncludeFieldNames->isChecked());
            QCOMPARE(form.edFileName->text(), out + QStringLiteral(".txt"));
            form.btCancel->click();
        });
        window->Action(QStringLiteral("acExportAscii"))->trigger();
        QCOMPARE(m_hook->PendingDialogs(), 0);
        // The window is destroyed before SetPrefs(nullptr), so it never runs without prefs.
        window.reset();
        SetPrefs(nullptr);
    }

    // Each row gives a selection size, a level and a stored choice, with the expected caption,
    // enabled state and checked state.
    void selectionGroupRules_data()
    {
        // selected is how many books go into the selection, and level is passed through Input.
        // stored is the value handed to Restore; rows use 0 for "all" and 1 for "selection". The
        // other columns are the expected caption, enabled state and checked state of the selection
        // button.
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("selectionChosen");
        QTest::newRow("nothing selected") << 0 << 2 << 1 << "Selected items" << false << false;
        QTest::newRow("one book, stored all") << 1 << 2 << 0 << "Selected Book (1)" << true << false;
        QTest::newRow("one book, stored selected") << 1 << 2 << 1 << "Selected Book (1)" << true << true;
        // With two books selected the selection is chosen even though 0 was stored.
        QTest::newRow("two books choose it") << 2 << 2 << 0 << "Selected Books (2)" << true << true;
        // Level 3 disables the selection button and resets its caption, even with two items
        // selected and 1 stored.
        QTest::newRow("stories are no books") << 2 << 3 << 1 << "Selected items" << false << false;
        // A stored value that is neither 0 nor 1 leaves "all" chosen.
        QTest::newRow("odd stored value") << 1 << 2 << 7 << "Selected Book (1)" << true << false;
    }
    void selectionGroupRules()
    {
        QFETCH(int, selected);
        QFETCH(int, level);
        QFETCH(int, stored);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(bool, selectionChosen);
        AddBooks(3);
        TDataRefList selection;
        for (int i = 0; i < selected; ++i)
            selection.Add(m_root->Book(i));
        // Restore runs after construction, so the caption and enabled state come from the input
        // alone, and the stored value only picks the checked button.
        TExportSelectionBox box(Input(&selection, level), nullptr);
        box.Restore(stored);
        QCOMPARE(box.rbAll->text(), QStringLiteral("All Books (3)"));
        QCOMPARE(box.rbSelection->text(), caption);
        QCOMPARE(box.rbSelection->isEnabled(), enabled);
        QCOMPARE(box.rbSelection->isChecked(), selectionChosen);
        TDataRefList items;
        box.FillItems(items);
        // FillItems gives the chosen set. For example, the row "one book, stored selected" yields
        // 1 item, and "one book, stored all" yields all 3.
        QCOMPARE(items.Count(), selectionChosen ? selected : 3);
    }

    // A write failure must leave the dialog open for another try.
    void xmlExportKeepsTheDialogOpenWhenTheFileCannotBeWritten()
    {
        AddBooks(2);
        const QString file = Path(QStringLiteral("books"));
        m_hook->OnDialog(QStringLiteral("fmExportXML"), [&](QDialog& d) {
            auto& form = static_cast<TfmExportXML&>(d);
            // The subfolder "missing" does not exist, so the first export cannot create the file.
            form.edFileName->setText(Path(QStringLiteral("missing/books.xml")));
            form.btExport->click();
            QVERIFY(m_hook->Log().contains(
                QStringLiteral("File could not be created; please verify the filename is valid.")));
            QVERIFY(form.isVisible());
            // This name has no extension. The check below reads the file and the stored FileName
            // with ".xml" appended.
            form.edFileName->setText(file);
            SaveShot(form, QStringLiteral("exportxml.png"));
            form.btExport->click();
        });
        QVERIFY(ShowXmlExport(nullptr, Input()));
        const QByteArray xml = ReadAll(file + QStringLiteral(".xml"));
        QVERIFY(xml.startsWith("\xEF\xBB\xBF<?xml"));
        // Two books added give two book elements.
        QCOMPARE(xml.count("<book>"), 2);
        // The settings keep the full name with extension, under the dialog's object name as
        // section.
        QCOMPARE(m_settings->ReadString(QStringLiteral("fmExportXML"), QStringLiteral("FileName"), QString()),
            file + QStringLiteral(".xml"));
    }

    // Cancelling in the progress window must leave the dialog open and write no file.
    void aCancelledXmlExportWritesNothing()
    {
        AddBooks(3);
        // InstallProgressWindows makes the export show a real TfmProcess window, which the timer
        // below looks for.
        InstallProgressWindows();
        const QString file = Path(QStringLiteral("books.xml"));
        bool stayed = false;
        m_hook->OnDialog(QStringLiteral("fmExportXML"), [&](QDialog& d) {
            auto& form = static_cast<TfmExportXML&>(d);
            form.edFileName->setText(file);
            // Cancel as soon as the progress window shows.
            QTimer clicker;
            clicker.setInterval(0);
            connect(&clicker, &QTimer::timeout, &form, [] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* progress = qobject_cast<TfmProcess*>(widget); progress && progress->isVisible())
                        progress->btCancel->click();
            });
            clicker.start();
            form.btExport->click();
            // The timer is stopped once btExport's click returns, so it never clicks a progress
            // window of a later export.
            clicker.stop();
            // Visibility is read before reject(), which hides the dialog.
            stayed = form.isVisible();
            form.reject();
        });
        QVERIFY(!ShowXmlExport(nullptr, Input()));
        // The maker is cleared before the checks, so a failing QVERIFY below, which returns at
        // once, cannot leave it in place for the rest of the run.
        SetProgressViewMaker({});
        QVERIFY(stayed);
        QVERIFY(!QFile::exists(file));
        // A cancelled export must not show the error meant for a file that could not be written.
        QVERIFY(m_hook->Log().filter(QStringLiteral("could not be created")).isEmpty());
    }

    // Checks the default states and the enabling rules of the HTML export dialog, then exports
    // with a shipped index template.
    void htmlExportDialogExportsAndShowsTheIndex()
    {
        AddBooks(3);
        const QString site = Path(QStringLiteral("site"));
        m_hook->OnDialog(QStringLiteral("fmExportXSL"), [&](QDialog& d) {
            auto& form = static_cast<TfmExportXSL&>(d);
            // Defaults: the custom list, detail pages, the shipped details template remembered.
            QVERIFY(form.rbCustom->isChecked());
            QVERIFY(form.btEdit->isEnabled());
            QVERIFY(!form.cbIndex->isEnabled());
            QVERIFY(form.ckDetails->isChecked());
            QCOMPARE(form.cbDetails->currentText(), QStringLiteral("Standard Detail Page"));
            QVERIFY(form.ckThumbnails->isEnabled());
            QVERIFY(!form.seThumbnailSize->isEnabled());
            // Choosing a shipped index template enables its combo box and the image options.
            // "Standard Index with Thumbnails" is the preselected entry.
            form.rbSelect->click();
            QVERIFY(form.cbIndex->isEnabled());
            QCOMPARE(form.cbIndex->currentText(), QStringLiteral("Standard Index with Thumbnails"));
            QVERIFY(form.ckCopyImages->isEnabled());
            form.ckThumbnails->click();
            QVERIFY(form.seThumbnailSize->isEnabled());
            // The thumbnail size spin box starts at 60 once thumbnails are turned on.
            QCOMPARE(form.seThumbnailSize->value(), 60);
            // Unchecking details disables the details template box. It is checked again so that
            // detail pages are still made.
            form.ckDetails->click();
            QVERIFY(!form.cbDetails->isEnabled());
            form.ckDetails->click();
            form.edFolder->setText(site);
            SaveShot(form, QStringLiteral("exportxsl.png"));
            form.btExport->click();
        });
        QVERIFY(ShowHtmlExport(nullptr, Input()));
        QVERIFY(m_hook->Log().contains(QStringLiteral("3 items have been exported successfully.")));
        // There is one detail page per book, three in all, in the details subfolder.
        QCOMPARE(QDir(site + QStringLiteral("/details")).entryList({QStringLiteral("*.html")}).size(), 3);
        // Only the index is opened afterwards, as a local file URL caught by m_urls.
        QCOMPARE(m_urls.urls, QList<QUrl> {QUrl::fromLocalFile(site + QStringLiteral("/index.html"))});
        // The chosen index template is stored by its .cti file name. UseCustomTemplate is read
        // with a default of true, so false proves the export wrote it.
        QCOMPARE(m_settings->ReadString(QStringLiteral("fmExportXSL"), QStringLiteral("Index Template2"), QString()),
            QStringLiteral("exportindex_item_standard.cti"));
        QCOMPARE(m_settings->ReadBool(QStringLiteral("fmExportXSL"), QStringLiteral("UseCustomTemplate"), true), false);
    }

    // Exports with the default custom list and without showing the index.
    void htmlExportWithTheCustomListTemplate()
    {
        AddBooks(2);
        const QString site = Path(QStringLiteral("site"));
        m_hook->OnDialog(QStringLiteral("fmExportXSL"), [&](QDialog& d) {
            auto& form = static_cast<TfmExportXSL&>(d);
            form.edFolder->setText(site);
            // With the index not shown, the URL list must stay empty.
            form.ckShowIndex->setChecked(false);
            form.btExport->click();
        });
        QVERIFY(ShowHtmlExport(nullptr, Input()));
        // The custom list, the default choice, is written as an XSL file into the app's Templates
        // folder, and its CSS is copied beside index.html.
        QVERIFY(QFileInfo::exists(AppFolder() + QStringLiteral("Templates/exportindex_item_customlist.xsl")));
        QVERIFY(QFileInfo::exists(site + QStringLiteral("/exportindex_item_customlist.css")));
        // Books are titled "Book 0" and "Book 1" by AddBooks, so "Book 1" must appear in the
        // index.
        QVERIFY(ReadAll(site + QStringLiteral("/index.html")).contains("Book 1"));
        QVERIFY(m_urls.urls.isEmpty());
    }

    // Cancel keeps what was typed in the settings but writes no template file.
    void templateEditorCancelKeepsTheChoicesOnly()
    {
        TTemplateList templates(m_settings.get(), m_root.get());
        // "Book" and the Templates folder under AppFolder() are what the list is loaded from. The
        // editor call below passes level 2 and the template type "exportindex".
        templates.LoadFromFolder(QStringLiteral("Book"), AppFolder() + QStringLiteral("Templates"));
        m_hook->OnDialog(QStringLiteral("fmCreateXSLTemplate"), [&](QDialog& d) {
            auto& form = static_cast<TfmCreateXSLTemplate&>(d);
            QCOMPARE(form.windowTitle(), QStringLiteral("Edit Custom List Template for exporting"));
            QCOMPARE(form.edReportTitle->text(), QStringLiteral("Book List"));
            QVERIFY(!form.ckSaveToList->isChecked());
            QVERIFY(!form.edFilename->isEnabled());
            // The title carries an ampersand. It is stored as typed, while the XSL written in the
            // next test has it escaped.
            form.edReportTitle->setText(QStringLiteral("Changed & Co"));
            form.btCancel->click();
        });
        QString info = QStringLiteral("untouched");
        // Cancel makes ShowTemplateEditor return false and empties info, even though info held
        // text before the call.
        QVERIFY(!ShowTemplateEditor(templates, *m_settings, 2, QStringLiteral("exportindex"), nullptr, &info));
        QVERIFY(info.isEmpty());
        // The group name "TemplateGeneration\exportindex" is the template type under a fixed
        // parent. The report title typed before Cancel is kept there all the same.
        QCOMPARE(m_settings->ReadString(
                     QStringLiteral("TemplateGeneration\\exportindex"), QStringLiteral("Report Title"), QString()),
            QStringLiteral("Changed & Co"));
        QVERIFY(!QFileInfo::exists(AppFolder() + QStringLiteral("Templates/exportindex_item_customlist.xsl")));
        // A font this machine lacks is still the choice.
        QCOMPARE(m_settings->ReadString(
                     QStringLiteral("TemplateGeneration\\exportindex"), QStringLiteral("Font Name"), QString()),
            QStringLiteral("Arial"));
    }

    // Saving to the list refuses a taken name without overwrite, strips paths, and with overwrite
    // replaces the file.
    void templateEditorSaveToListRules()
    {
        TTemplateList templates(m_settings.get(), m_root.get());
        const QString folder = AppFolder() + QStringLiteral("Templates");
        templates.LoadFromFolder(QStringLiteral("Book"), folder);
        m_hook->OnDialog(QStringLiteral("fmCreateXSLTemplate"), [&](QDialog& d) {
            auto& form = static_cast<TfmCreateXSLTemplate&>(d);
            form.edReportTitle->setText(QStringLiteral("Tom & Jerry"));
            form.ckSaveToList->click();
            QVERIFY(form.edFilename->isEnabled());
            // A name that is taken is refused while overwriting is off.
            form.edFilename->setText(QStringLiteral("exportindex_item_standard"));
            // An empty description is filled with "My Template" when OK is refused, as checked
            // below.
            form.edDescription->clear();
            form.btOK->click();
            QVERIFY(m_hook->Log().contains(
                QStringLiteral("Template exportindex_item_standard.xsl already exists, please change the filename.")));
            QVERIFY(form.isVisible());
            QCOMPARE(form.edDescription->text(), QStringLiteral("My Template"));
            // The custom list follows the editor even so.
            QVERIFY(ReadAll(folder + QStringLiteral("/exportindex_item_customlist.xsl")).contains("Tom &amp; Jerry"));
            // A path is never followed out of the template folder.
            form.edFilename->setText(QStringLiteral("../elsewhere/Mine"));
            form.edDescription->setText(QStringLiteral("Mine"));
            SaveShot(form, QStringLiteral("createxsltemplate.png"));
            form.btOK->click();
        });
        QString info;
        QVERIFY(ShowTemplateEditor(templates, *m_settings, 2, QStringLiteral("exportindex"), nullptr, &info));
        // info receives the new template's .cti name.
        QCOMPARE(info, QStringLiteral("Mine.cti"));
        for (const char* name : {"Mine.xsl", "Mine.css", "Mine.cti"})
            QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name)), name);
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("app/elsewhere"))));
        // The refused attempt did not touch the shipped standard template; it still holds its own
        // title.
        QVERIFY(ReadAll(folder + QStringLiteral("/exportindex_item_standard.xsl")).contains("My Books"));
        // The list is reloaded so that FindByInfoFile sees the template just saved.
        templates.LoadFromFolder(QStringLiteral("Book"), folder);
        TTemplate* mine = templates.FindByInfoFile(QStringLiteral("Mine.cti"));
        QVERIFY(mine);
        QCOMPARE(mine->Description, QStringLiteral("Mine"));
        QCOMPARE(mine->TemplateType, QStringLiteral("exportindex"));

        // With overwriting on, the same name is replaced.
        m_hook->OnDialog(QStringLiteral("fmCreateXSLTemplate"), [&](QDialog& d) {
            auto& form = static_cast<TfmCreateXSLTemplate&>(d);
            // The editor reopens with the saved name. Save-to-list is not remembered as on, so the
            // click below turns it on again.
            QCOMPARE(form.edFilename->text(), QStringLiteral("Mine.xsl"));
            form.ckSaveToList->click();
            form.ckOverwrite->setChecked(true);
            form.edReportTitle->setText(QStringLiteral("Second"));
            form.btOK->click();
        });
        QVERIFY(ShowTemplateEditor(templates, *m_settings, 2, QStringLiteral("exportindex"), nullptr, &info));
        QCOMPARE(info, QStringLiteral("Mine.cti"));
        // Overwriting lets the same name be saved again, and the file now holds the new title.
        QVERIFY(ReadAll(folder + QStringLiteral("/Mine.xsl")).contains("Second"));
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The moc include is required because
// the Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(TestExportDialogs)
#include "tst_exportdialogs.moc"
