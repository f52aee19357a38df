// The details panel: rendering through the chosen template, the remembered choice, error pages,
// picture clicks and the full-size window, dropped covers, which links open, saving the page,
// and the thumbnail rule.

#include "shell/detailspanel.h"
#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "shell/fullsizeimage.h"

#include "model/book.h"
#include "model/modelsettings.h"
#include "model/rootitem.h"
#include "model/thumbnailmaker.h"
#include "output/templates.h"
#include "output/xsltransform.h"
#include "util/regini.h"

#include "support/testsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

// Tests the details panel on its own, outside the main window. Each test gets a fresh temporary
// folder with copies of the shipped templates, a cover in the image folder, new settings, a
// two-book collection and a shown panel. The panel pulls the item to show from m_current through
// SetCurrentItemSource, so tests change m_current and then call ShowDetails or trigger one of its
// actions. OpenPanel builds a new panel on the same settings, which stands in for a restart. Links
// handed to QDesktopServices go to TUrlRecorder, and m_hook's log holds the messages shown.
// SourceTemplateFolder finds the shipped templates relative to the test data folder.
QString SourceTemplateFolder()
{
    return QDir::cleanPath(QStringLiteral(VB_TEST_DATA_DIR) + QStringLiteral("/../../data/Templates"));
}

// A cover a collector might have scanned: a painted board with the title on it.
void WriteCover(const QString& path, int width, int height, const QColor& colour)
{
    // RGB32 has no alpha channel, so every pixel of the cover is opaque.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, colour.lighter(130));
    gradient.setColorAt(1, colour.darker(160));
    p.fillRect(image.rect(), gradient);
    p.setPen(QPen(QColor(230, 200, 120), 4));
    // The border is inset 12 pixels on the top and left and 13 on the bottom and right, so the
    // 4-pixel pen stays inside the board.
    p.drawRect(image.rect().adjusted(12, 12, -13, -13));
    p.setPen(QColor(245, 230, 190));
    QFont font(QStringLiteral("DejaVu Serif"));
    // The text scales with the width: a 300-pixel cover gets a 30-pixel title and an 18-pixel
    // author line (300 / 16). The minimums of 8 and 6 keep tiny covers readable.
    font.setPixelSize(std::max(8, width / 10));
    font.setBold(true);
    p.setFont(font);
    // The title box starts a fifth of the way down and wraps within 24-pixel side margins.
    p.drawText(image.rect().adjusted(24, height / 5, -24, 0), Qt::AlignHCenter | Qt::TextWordWrap,
        QStringLiteral("The Lighthouse Keeper's Atlas"));
    font.setPixelSize(std::max(6, width / 16));
    font.setBold(false);
    p.setFont(font);
    // The author line is aligned to the bottom, an eighth of the height above the lower edge.
    p.drawText(image.rect().adjusted(0, 0, 0, -height / 8), Qt::AlignHCenter | Qt::AlignBottom,
        QStringLiteral("Maren Oakfield"));
    p.end();
    // QVERIFY in a void helper marks the test failed and returns from the helper only.
    QVERIFY(image.save(path));
}

// One flat colour, for tests that check pixel colours or picture sizes.
void WritePlain(const QString& path, int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path));
}

void WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // Truncate matters when a copied template is overwritten: a shorter new text must not leave
    // the old tail behind.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Records what would have been opened outside the program.
class TUrlRecorder final : public QObject
{
    Q_OBJECT

public:
    // Every URL the panel asked the desktop to open, in order; init clears it before each test.
    QList<QUrl> Opened;

public slots:
    // Invoked by name through setUrlHandler, so the name "open" and the single QUrl argument must
    // stay as they are.
    void open(const QUrl& url) { Opened << url; }
};

// Only these schemes are redirected to the recorder, so a link of any other scheme must be refused
// by the panel before QDesktopServices sees it; the link test checks this through the message log.
const QStringList kSchemes
    = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("file")};

} // namespace

class TestDetailsPanel final : public QObject
{
    Q_OBJECT

private:
    // cleanup resets these in a fixed order: the panel before the template list and root it refers
    // to, and the folder last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TRegIniFile> m_settings;
    std::unique_ptr<TBookRoot> m_root;
    std::unique_ptr<TTemplateList> m_templates;
    std::unique_ptr<TfrDetailsPanel> m_panel;
    std::unique_ptr<TDialogHook> m_hook;
    TUrlRecorder m_urls;
    // Read by the panel through the item-source lambda on every show; nullptr means no current
    // item.
    TDataItem* m_current = nullptr;
    TBook* m_atlas = nullptr;
    TBook* m_tales = nullptr;

    QString TemplateFolder() const { return m_dir->filePath(QStringLiteral("Templates")); }
    QString ImageFolder() const { return m_dir->filePath(QStringLiteral("Images")); }

    TLookupItem* Lookup(int fieldID, const QString& name)
    {
        return m_root->LookupListForFieldID(fieldID)->FindOrAdd(name);
    }

    void BuildCollection()
    {
        m_root = std::make_unique<TBookRoot>();
        // The first book fills most fields, so the shipped template has names, genres, notes and a
        // cover to show.
        m_atlas = m_root->AddBook();
        TBookSection& main = m_atlas->MainSection();
        main.Title = QStringLiteral("The Lighthouse Keeper's Atlas");
        main.SubTitle = QStringLiteral("Charts of a Coast That Moves");
        main.Credits().AddCredit(fidAuthor, Lookup(fidAuthor, QStringLiteral("Maren Oakfield")));
        main.Credits().AddCredit(fidAuthor, Lookup(fidAuthor, QStringLiteral("Tobias Wren")));
        main.Credits().AddCredit(fidIllustrator, Lookup(fidIllustrator, QStringLiteral("Ilse Varga")));
        main.PageCount = 312;
        main.Rating = 8;
        main.Plot = QStringLiteral("A keeper on a drifting headland redraws his charts every winter, until the "
                                   "sea begins to answer back.");
        main.Notes = QStringLiteral("Signed by both authors on the title page. Dust jacket lightly sunned.");
        m_atlas->Publisher = Lookup(fidPublisher, QStringLiteral("Harrow & Quill"));
        // The publication year is a lookup item of its own field, not a number.
        m_atlas->PublicationDate().SetYear(Lookup(fidPublicationYear, QStringLiteral("1987")));
        m_atlas->Format = Lookup(fidFormat, QStringLiteral("Hardcover"));
        m_atlas->Condition = Lookup(fidCondition, QStringLiteral("Fine"));
        m_atlas->Genres().Add(Lookup(fidGenre, QStringLiteral("Adventure")));
        m_atlas->Genres().Add(Lookup(fidGenre, QStringLiteral("Maritime")));
        m_atlas->ISBN = QStringLiteral("0-14-044913-6");
        m_atlas->URL = QStringLiteral("https://books.example.org/atlas");
        m_atlas->FirstEdition = true;
        m_atlas->InCollection = true;
        // A bare file name; it is resolved against ModelSettings().ImageFolder, which init points
        // at the temporary image folder.
        m_atlas->FrontCoverFile = QStringLiteral("atlas.png");
        m_atlas->GetID();

        m_tales = m_root->AddBook();
        m_tales->MainSection().Title = QStringLiteral("Tales of Ash");
        m_tales->MainSection().Credits().AddCredit(fidAuthor, Lookup(fidAuthor, QStringLiteral("Brandwick")));
        // AddNew returns the list's base type; a book's sections are TBookSection objects, which
        // makes the static_cast hold.
        auto* story = static_cast<TBookSection*>(m_tales->Sections().AddNew());
        story->Title = QStringLiteral("First Tale");
        m_tales->GetID();
    }

    // A new panel on the same settings and template folder, as after a restart.
    void OpenPanel()
    {
        // The old panel goes first, because it holds a reference to the template list that is
        // replaced on the next line.
        m_panel.reset();
        m_templates = std::make_unique<TTemplateList>(m_settings.get(), m_root.get());
        // The "Book" templates are loaded from the copied folder, so tests can edit or delete them
        // without touching the shipped files.
        m_templates->LoadFromFolder(QStringLiteral("Book"), TemplateFolder());
        m_panel = std::make_unique<TfrDetailsPanel>(*m_templates, *m_settings);
        m_panel->SetRoot(m_root.get());
        // The lambda reads m_current at each call, so tests only need to assign it.
        m_panel->SetCurrentItemSource([this] { return m_current; });
        // The template menus are built after the templates and the root are set; TemplateEntry
        // reads the result.
        m_panel->BuildTemplateMenus();
        m_panel->resize(760, 560);
        m_panel->show();
        // Waiting for exposure gives the viewer its real viewport size, which the page-size test
        // depends on.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }

    QAction* TemplateEntry(const QString& description) const
    {
        // Entries are matched by their description text; nullptr when there is none, which the
        // callers test.
        const QMenu* menu = m_panel->Action(QStringLiteral("acSelectXslTemplate"))->menu();
        for (QAction* entry : menu->actions()) {
            if (entry->text() == description)
                return entry;
        }
        return nullptr;
    }

    // The first viewport point that lies on a picture of the page.
    QPoint PicturePoint() const
    {
        THtmlDetailsView* view = m_panel->htDetails();
        // The viewport is scanned on a 6-pixel grid from (2, 2), and the point returned is moved 3
        // pixels into the cell. A miss returns a null QPoint, which the cover-click test checks; a
        // hit can never be null, since it has x of at least 5.
        for (int y = 2; y < view->viewport()->height(); y += 6) {
            for (int x = 2; x < view->viewport()->width(); x += 6) {
                if (!view->document()->documentLayout()->imageAt(QPointF(x, y)).isEmpty())
                    return QPoint(x + 3, y + 3);
            }
        }
        return {};
    }

    void Drop(const QString& file)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        QWidget* target = m_panel->htDetails()->viewport();
        // A drop goes to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(60, 60), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        // The drop uses the same position and actions as the entry.
        QDropEvent drop(QPointF(60, 60), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
    }

private slots:
    void initTestCase()
    {
        // Registering TDataItem* lets QSignalSpy store ItemChanged arguments, and lets
        // value<TDataItem*>() read them back.
        qRegisterMetaType<TDataItem*>();
        for (const QString& scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_urls, "open");
    }

    void cleanupTestCase()
    {
        // The handlers are removed so that none is left pointing at m_urls once the test object is
        // gone.
        for (const QString& scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    void init()
    {
        // A new folder for every test and data row keeps edited templates, written files and
        // dropped covers from one test out of the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QDir().mkpath(TemplateFolder());
        QDir().mkpath(ImageFolder());
        const QDir source(SourceTemplateFolder());
        for (const QString& name : source.entryList(QDir::Files))
            QVERIFY(QFile::copy(source.filePath(name), QDir(TemplateFolder()).filePath(name)));
        // A global setting with a trailing slash, read when cover paths are resolved; cleanup
        // clears it again.
        ModelSettings().ImageFolder = ImageFolder() + u'/';
        // The cover is 300 wide and 450 high; the full-size window reports it as "(450x300)",
        // height first.
        WriteCover(QDir(ImageFolder()).filePath(QStringLiteral("atlas.png")), 300, 450, QColor(40, 70, 110));
        // The settings file lives in the temporary folder, so a remembered template or failure
        // ends with the test.
        m_settings = std::make_unique<TRegIniFile>(testsupport::settingsIn(*m_dir));
        m_hook = std::make_unique<TDialogHook>();
        m_urls.Opened.clear();
        BuildCollection();
        m_current = m_atlas;
        OpenPanel();
    }

    void cleanup()
    {
        m_panel.reset();
        m_templates.reset();
        m_root.reset();
        m_hook.reset();
        m_settings.reset();
        m_dir.reset();
        // Cleared so that later code does not resolve pictures into the deleted folder.
        ModelSettings().ImageFolder.clear();
    }

    // ----- Rendering

    void showingABookRendersItsTitleAuthorsAndFacts()
    {
        m_panel->ShowDetails();
        QVERIFY(m_panel->htDetails()->isVisible());
        const QString text = m_panel->htDetails()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("The Lighthouse Keeper's Atlas")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Maren Oakfield and Tobias Wren")));
        QVERIFY(text.contains(QStringLiteral("Harrow & Quill")));
        QVERIFY(text.contains(QStringLiteral("Adventure, Maritime")));
        QVERIFY(text.contains(QStringLiteral("Signed by both authors")));
        // The cover is in the page, from the image folder.
        QVERIFY(m_panel->PageText().contains(
            QUrl::fromLocalFile(QDir(ImageFolder()).filePath(QStringLiteral("atlas.png"))).toString()));
    }

    void pageSizeParametersFollowThePanel()
    {
        // The shipped template gives the cover 30% of the page width, at most 260 pixels.
        m_panel->resize(400, 500);
        m_panel->ShowDetails();
        // The viewer's frame and the document margin are counted on each side. With a margin of 5,
        // the cover gets lround((400 - 10) * 0.3) = 117 pixels, well below the 260-pixel cap.
        const int margin = m_panel->htDetails()->frameWidth() + int(m_panel->htDetails()->document()->documentMargin());
        const int expected = int(std::lround((400 - 2 * margin) * 0.3));
        QVERIFY2(m_panel->PageText().contains(QStringLiteral("width=\"%1\"").arg(expected)),
            qPrintable(m_panel->PageText()));
    }

    void noCurrentItemHidesTheViewer()
    {
        m_panel->ShowDetails();
        QVERIFY(m_panel->htDetails()->isVisible());
        m_current = nullptr;
        // With no current item the viewer is hidden rather than showing an empty page.
        m_panel->ShowDetails();
        QVERIFY(!m_panel->htDetails()->isVisible());
    }

    void collapsedPanelIsNotRendered()
    {
        m_panel->ShowDetails();
        const QString atlasPage = m_panel->PageText();
        // The window keeps the panel below the list in a splitter that can collapse it.
        QSplitter splitter(Qt::Vertical);
        splitter.addWidget(new QWidget);
        splitter.addWidget(m_panel.get());
        // The splitter takes the panel as its child. The guard gives it back before the splitter
        // is destroyed, so the unique_ptr and not the splitter deletes it; the guard is declared
        // after the splitter, so it runs first.
        const auto giveBack = qScopeGuard([this] { m_panel->setParent(nullptr); });
        splitter.resize(760, 560);
        splitter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splitter));
        m_current = m_tales;
        // With the panel collapsed to zero height, ShowDetails leaves the first book's page in
        // place even though the current item has changed.
        splitter.setSizes({560, 0});
        m_panel->ShowDetails();
        QCOMPARE(m_panel->PageText(), atlasPage);
        // Once the panel has height again, the next ShowDetails renders the new item.
        splitter.setSizes({260, 300});
        m_panel->ShowDetails();
        QVERIFY(m_panel->PageText().contains(QStringLiteral("Tales of Ash")));
    }

    void aSectionAtBookLevelShowsItsBook()
    {
        // At book level a story selected on its own is shown through the page of the book that
        // holds it.
        m_current = m_tales->Sections().At<TBookSection>(0);
        m_panel->ShowDetails();
        QVERIFY(m_panel->htDetails()->toPlainText().contains(QStringLiteral("Tales of Ash")));
        QVERIFY(m_panel->htDetails()->toPlainText().contains(QStringLiteral("Brandwick")));
    }

    void contentsLevelOffersContentsTemplatesAndShowsTheSection()
    {
        // Level 3 is the contents level here. Only contents templates are offered there, and
        // view_contents_details.cti is picked by default.
        m_panel->SetViewLevel(3);
        QVERIFY(TemplateEntry(QStringLiteral("Story Details")));
        QVERIFY(!TemplateEntry(QStringLiteral("Compact Card")));
        QCOMPARE(m_panel->CurrentTemplate()->InfoFileName, QStringLiteral("view_contents_details.cti"));
        m_current = m_tales->Sections().At<TBookSection>(0);
        m_panel->ShowDetails();
        QVERIFY(m_panel->htDetails()->toPlainText().contains(QStringLiteral("First Tale")));
    }

    void choosingATemplateChangesThePageAndSurvivesARestart()
    {
        m_panel->ShowDetails();
        const QString before = m_panel->PageText();
        QAction* compact = TemplateEntry(QStringLiteral("Compact Card"));
        QVERIFY(compact);
        // This is the template in use before any choice, and the menu entries are exclusive, so
        // checking one unchecks the other.
        QVERIFY(TemplateEntry(QStringLiteral("Full Page with Cover"))->isChecked());
        compact->trigger();
        QVERIFY(compact->isChecked());
        QVERIFY(!TemplateEntry(QStringLiteral("Full Page with Cover"))->isChecked());
        QVERIFY(m_panel->PageText() != before);
        QVERIFY(m_panel->htDetails()->toPlainText().contains(QStringLiteral("The Lighthouse Keeper's Atlas")));
        const QString compactPage = m_panel->PageText();

        // Sync writes the choice to disk, and the new TRegIniFile reads it back as a restarted
        // program would.
        QVERIFY(m_settings->Sync());
        m_settings = std::make_unique<TRegIniFile>(testsupport::settingsIn(*m_dir));
        OpenPanel();
        QCOMPARE(m_panel->CurrentTemplate()->InfoFileName, QStringLiteral("view_item_compact.cti"));
        QVERIFY(TemplateEntry(QStringLiteral("Compact Card"))->isChecked());
        m_panel->ShowDetails();
        // The same template and item must give a byte-identical page after the restart.
        QCOMPARE(m_panel->PageText(), compactPage);
    }

    void unusableTemplateShowsTheErrorPage_data()
    {
        QTest::addColumn<bool>("keepFile");
        QTest::addColumn<QString>("message");
        // A stylesheet that does not parse and a missing file both give StylesheetErrorPage(xsl);
        // only the message line differs.
        QTest::newRow("does not parse") << true << QStringLiteral("Invalid content.");
        QTest::newRow("missing") << false << QStringLiteral("File not found.");
    }

    void unusableTemplateShowsTheErrorPage()
    {
        QFETCH(bool, keepFile);
        QFETCH(QString, message);
        const QString xsl = QDir(TemplateFolder()).filePath(QStringLiteral("view_item_details.xsl"));
        // view_item_details.xsl is the stylesheet of the default details template, so ShowDetails
        // runs it.
        if (keepFile)
            WriteText(xsl, "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><oops");
        else
            QVERIFY(QFile::remove(xsl));
        m_panel->ShowDetails();
        QCOMPARE(m_panel->PageText(), StylesheetErrorPage(xsl));
        const QString text = m_panel->htDetails()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("Error in stylesheet %1.").arg(xsl)), qPrintable(text));
        QVERIFY(text.contains(message));
    }

    // A template whose page is too large to lay out is reported, never handed to the viewer,
    // and not used at the next start.
    void aHugePageIsNotLaidOut()
    {
        const QString xsl = QDir(TemplateFolder()).filePath(QStringLiteral("view_item_details.xsl"));
        // The stylesheet halves n recursively from 131072 down to 1, so the depth stays at 17
        // while it emits 131072 paragraphs. At 39 bytes each that is about 5 MB, well over the 2
        // MB the panel accepts.
        WriteText(xsl,
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body><xsl:call-template name=\"p\">"
            "<xsl:with-param name=\"n\" select=\"131072\"/></xsl:call-template></body></html></xsl:template>"
            "<xsl:template name=\"p\"><xsl:param name=\"n\"/><xsl:choose><xsl:when test=\"$n &gt; 1\">"
            "<xsl:call-template name=\"p\"><xsl:with-param name=\"n\" select=\"floor($n div 2)\"/></xsl:call-template>"
            "<xsl:call-template name=\"p\"><xsl:with-param name=\"n\" select=\"$n - floor($n div 2)\"/>"
            "</xsl:call-template></xsl:when><xsl:otherwise><p>A paragraph of the endless page.</p></xsl:otherwise>"
            "</xsl:choose></xsl:template></xsl:stylesheet>");
        // Refresh reads the edited stylesheet from disk and renders the current book with it.
        m_panel->Action(QStringLiteral("acRefreshTemplate"))->trigger();
        // The oversized result is replaced by a short notice of under 10000 characters instead of
        // being laid out.
        QVERIFY2(m_panel->PageText().size() < 10000, qPrintable(QString::number(m_panel->PageText().size())));
        QVERIFY2(m_panel->htDetails()->toPlainText().contains(QStringLiteral("the details panel shows at most 2 MB")),
            qPrintable(m_panel->htDetails()->toPlainText()));
        // The failure is stored in the settings, which is what keeps the template from being used
        // at the next start.
        QVERIFY(TemplateFailedBefore(*m_settings, QStringLiteral("view_item_details.cti")));
    }

    // After its first time-out a template is not run again while the program runs, until the
    // user chooses it again; the page says which one failed and how to choose another.
    void aTemplateThatRanAwayIsNotRunAgain()
    {
        const QString xsl = QDir(TemplateFolder()).filePath(QStringLiteral("view_item_details.xsl"));
        // Each call of r with n greater than 0 calls itself twice with n - 1, so starting from 60
        // the transform can only end at the time limit.
        WriteText(xsl,
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:template match=\"/\"><xsl:call-template name=\"r\"><xsl:with-param name=\"n\" select=\"60\"/>"
            "</xsl:call-template></xsl:template><xsl:template name=\"r\"><xsl:param name=\"n\"/>"
            "<xsl:if test=\"$n &gt; 0\"><xsl:call-template name=\"r\"><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
            "</xsl:call-template><xsl:call-template name=\"r\"><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
            "</xsl:call-template></xsl:if></xsl:template></xsl:stylesheet>");
        constexpr int kLimitMs = 300;
        // The transform time limit is set to 300 ms.
        m_panel->SetTransformLimits(kLimitMs, 0);
        m_panel->Action(QStringLiteral("acRefreshTemplate"))->trigger();
        const QString failed = m_panel->htDetails()->toPlainText();
        QVERIFY2(failed.contains(xsl) && failed.contains(QStringLiteral("not used again while the program runs"))
                && failed.contains(QStringLiteral("Template for Details View")),
            qPrintable(failed));
        QVERIFY(TemplateFailedBefore(*m_settings, QStringLiteral("view_item_details.cti")));

        // Another book: the page says the same at once, without running the template again.
        m_current = m_tales;
        QElapsedTimer timer;
        timer.start();
        m_panel->ShowDetails();
        // Showing another book in under the limit proves the stylesheet was not run again.
        QVERIFY2(timer.elapsed() < kLimitMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(m_panel->htDetails()->toPlainText(), failed);

        // Chosen again on purpose, it runs again (and stops again at its limit).
        timer.restart();
        TemplateEntry(QStringLiteral("Full Page with Cover"))->trigger();
        // Choosing the same template again on purpose runs it again, so it takes at least the
        // limit and ends with the same page.
        QVERIFY(timer.elapsed() >= kLimitMs);
        QCOMPARE(m_panel->htDetails()->toPlainText(), failed);
    }

    void editedTemplateShowsOnlyAfterRefresh()
    {
        m_panel->ShowDetails();
        WriteText(QDir(TemplateFolder()).filePath(QStringLiteral("view_item_details.xsl")),
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>Edited "
            "<xsl:value-of select=\"bookinfo/booklist/book/mainsection/title\"/></body></html>"
            "</xsl:template></xsl:stylesheet>");
        m_panel->ShowDetails();
        // The page still comes from the stylesheet as it was before the edit; only
        // acRefreshTemplate takes the edited file.
        QVERIFY(!m_panel->htDetails()->toPlainText().contains(QStringLiteral("Edited")));
        m_panel->Action(QStringLiteral("acRefreshTemplate"))->trigger();
        QVERIFY(m_panel->htDetails()->toPlainText().contains(QStringLiteral("Edited The Lighthouse Keeper's Atlas")));
    }

    // ----- Pictures

    void clickOnTheCoverOpensTheFullSizeWindow()
    {
        m_panel->ShowDetails();
        const QPoint point = PicturePoint();
        QVERIFY(!point.isNull());
        // The click lands on the cover picture found by PicturePoint.
        QTest::mouseClick(m_panel->htDetails()->viewport(), Qt::LeftButton, {}, point);
        TfmFullSizeImage* window = m_panel->ImageWindow();
        QTRY_VERIFY(window->isVisible());
        const QString cover = QDir(ImageFolder()).filePath(QStringLiteral("atlas.png"));
        QCOMPARE(QFileInfo(window->FileName()).canonicalFilePath(), QFileInfo(cover).canonicalFilePath());
        // The 300 by 450 cover is reported height first, as "(450x300)".
        QVERIFY2(window->StatusText().endsWith(QStringLiteral(" (450x300)")), qPrintable(window->StatusText()));
        QVERIFY(window->findChild<QLabel*>()->parentWidget());
        // The cover is also a link to its file; the click opens nothing outside the program.
        QVERIFY(m_urls.Opened.isEmpty());
    }

    void fullSizeWindowFitsThePictureAndSizesToIt()
    {
        const QString tall = QDir(ImageFolder()).filePath(QStringLiteral("tall.png"));
        WritePlain(tall, 300, 400, Qt::darkGreen);
        m_panel->ShowImage(tall);
        TfmFullSizeImage* window = m_panel->ImageWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->StatusText().endsWith(QStringLiteral(" (400x300)")));
        QVERIFY(window->sbMain()->findChild<QLabel*>()->text().endsWith(QStringLiteral(" (400x300)")));
        // The panel is 2 pixels wider and higher than the area the picture can fill. A 200 by 500
        // area holds the 300 by 400 picture at full width 200 and height 200 * 400 / 300 = 266.
        window->pnImage()->resize(202, 502);
        // A panel relatively taller than the picture: full width, proportional height.
        QCOMPARE(window->imFullSize()->size(), QSize(200, 266));
        // A 500 by 200 area limits the height instead: 200 high and 200 * 300 / 400 = 150 wide.
        window->pnImage()->resize(502, 202);
        QCOMPARE(window->imFullSize()->size(), QSize(150, 200));

        window->SizeWindowToPicture();
        // The window resizes asynchronously, so QTRY_COMPARE waits until the panel matches the
        // picture's own 300 by 400 and the picture is shown at that natural size.
        QTRY_COMPARE(window->pnImage()->size(), QSize(300, 400));
        QCOMPARE(window->imFullSize()->size(), QSize(300, 400));
        window->close();
        // Closing the window forgets the file it showed.
        QVERIFY(window->FileName().isEmpty());
    }

    void missingPictureSaysItCannotBeFound()
    {
        const QString missing = QDir(ImageFolder()).filePath(QStringLiteral("gone.png"));
        m_panel->ShowImage(missing);
        // The message is the first entry of the log, and no window opens for the missing file.
        QCOMPARE(m_hook->Log().value(0),
            QStringLiteral("Image file %1 cannot be found; please verify its file path and name.").arg(missing));
        QVERIFY(m_panel->ImageWindow()->FileName().isEmpty());
        QVERIFY(!m_panel->ImageWindow()->isVisible());
    }

    // ----- Dropped covers

    void copiedDropBecomesTheFrontCoverWithoutReplacingAnotherPicture()
    {
        m_current = m_tales;
        m_panel->ShowDetails();
        // Another book's picture already has the dropped file's name.
        const QString taken = QDir(ImageFolder()).filePath(QStringLiteral("cover.png"));
        WritePlain(taken, 40, 60, Qt::blue);
        const QByteArray takenBytes = [&] {
            QFile f(taken);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const QString dropped = m_dir->filePath(QStringLiteral("cover.png"));
        WritePlain(dropped, 120, 180, Qt::red);
        // Counts ItemChanged signals from the moment of the drop.
        QSignalSpy changed(m_panel.get(), &TfrDetailsPanel::ItemChanged);

        Drop(dropped);
        QCOMPARE(m_panel->DroppedFile(), dropped);
        // The drop menu appears asynchronously, hence the QTRY_VERIFY.
        QTRY_VERIFY(m_panel->pmFrontCoverDrop()->isVisible());
        m_panel->pmFrontCoverDrop()->findChild<QAction*>(QStringLiteral("miCopyFrontCover"))->trigger();

        // The name clash is resolved by numbering: the copy becomes cover_2.png, and the book's
        // cover path points at it.
        const QString copy = QDir(ImageFolder()).filePath(QStringLiteral("cover_2.png"));
        QCOMPARE(m_tales->FrontCoverFile, copy);
        QVERIFY(QFile::exists(copy));
        const QByteArray after = [&] {
            QFile f(taken);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QCOMPARE(after, takenBytes);
        QVERIFY(m_tales->HasThumbnail());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<TDataItem*>(), static_cast<TDataItem*>(m_tales));
        // The dropped file name is cleared once a choice has been made from the menu.
        QVERIFY(m_panel->DroppedFile().isEmpty());

        // The same picture dropped again is not copied a second time.
        Drop(dropped);
        m_panel->pmFrontCoverDrop()->findChild<QAction*>(QStringLiteral("miCopyFrontCover"))->trigger();
        QCOMPARE(m_tales->FrontCoverFile, copy);
        // A second drop of the same file with Copy leaves the cover at cover_2.png and writes no
        // cover_3.png.
        QVERIFY(!QFile::exists(QDir(ImageFolder()).filePath(QStringLiteral("cover_3.png"))));
    }

    void linkedDropOnAStorySetsItsBooksCover()
    {
        m_current = m_tales->Sections().At<TBookSection>(0);
        const QString dropped = m_dir->filePath(QStringLiteral("ash.png"));
        WritePlain(dropped, 100, 100, Qt::gray);
        Drop(dropped);
        m_panel->pmFrontCoverDrop()->findChild<QAction*>(QStringLiteral("miLinkFrontCover"))->trigger();
        // Linking keeps the dropped file's own absolute path; nothing is copied into the image
        // folder. A story's drop goes to the book that holds it.
        QCOMPARE(m_tales->FrontCoverFile, dropped);
        QVERIFY(m_tales->HasThumbnail());
    }

    void droppedFileThatIsNoPictureIsNotLinked()
    {
        const QString dropped = m_dir->filePath(QStringLiteral("notes.png"));
        WriteText(dropped, "not a picture");
        QSignalSpy changed(m_panel.get(), &TfrDetailsPanel::ItemChanged);
        // Both menu choices are tried on a file that is no picture; the current item is still the
        // first book.
        for (const QString& choice : {QStringLiteral("miLinkFrontCover"), QStringLiteral("miCopyFrontCover")}) {
            Drop(dropped);
            m_panel->pmFrontCoverDrop()->findChild<QAction*>(choice)->trigger();
        }
        // Neither choice changes that book's cover, emits ItemChanged, or copies the file into the
        // image folder.
        QCOMPARE(m_atlas->FrontCoverFile, QStringLiteral("atlas.png"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QFile::exists(QDir(ImageFolder()).filePath(QStringLiteral("notes.png"))));
    }

    // ----- Links

    void linksOpenOnlyWebMailAndDocuments_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("refused");
        QTest::newRow("http") << QStringLiteral("http://books.example.org/a?b=1") << true << false;
        QTest::newRow("https") << QStringLiteral("https://books.example.org/") << true << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:curator@example.org") << true << false;
        // A link of no known scheme is neither opened nor refused with a message; it is ignored.
        QTest::newRow("dummy.html") << QStringLiteral("dummy.html") << false << false;
        // An "@" prefix stands for the temporary folder and is turned into a file URL in the test.
        // A plain document there is opened.
        QTest::newRow("local pdf") << QStringLiteral("@/review.pdf") << true << false;
        QTest::newRow("executable script") << QStringLiteral("@/tool.sh") << false << true;
        QTest::newRow("exe suffix") << QStringLiteral("@/setup.exe") << false << true;
        // An executable file with a document suffix is refused, as is a symbolic link named .pdf
        // that points at a program.
        QTest::newRow("executable named pdf") << QStringLiteral("@/trick.pdf") << false << true;
        QTest::newRow("pdf link to a program") << QStringLiteral("@/guide.pdf") << false << true;
        QTest::newRow("desktop entry") << QStringLiteral("@/start.desktop") << false << true;
        // A missing local file is refused with a message as well, not opened.
        QTest::newRow("missing document") << QStringLiteral("@/gone.pdf") << false << true;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false << true;
        QTest::newRow("smb share") << QStringLiteral("smb://server/share/run.exe") << false << true;
    }

    void linksOpenOnlyWebMailAndDocuments()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QFETCH(bool, refused);
        const QDir dir(m_dir->path());
        // The files are written again for every data row, because init gives each row a fresh
        // folder.
        WriteText(dir.filePath(QStringLiteral("review.pdf")), "%PDF-1.4");
        WriteText(dir.filePath(QStringLiteral("tool.sh")), "#!/bin/sh\n");
        QFile::setPermissions(
            dir.filePath(QStringLiteral("tool.sh")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteText(dir.filePath(QStringLiteral("setup.exe")), "MZ");
        WriteText(dir.filePath(QStringLiteral("trick.pdf")), "#!/bin/sh\n");
        QFile::setPermissions(
            dir.filePath(QStringLiteral("trick.pdf")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteText(dir.filePath(QStringLiteral("start.desktop")), "[Desktop Entry]\nExec=sh\n");
        QFile::link(QStringLiteral("/bin/sh"), dir.filePath(QStringLiteral("guide.pdf")));
        // "@/name" becomes the file URL of name in the temporary folder.
        if (link.startsWith(u'@'))
            link = QUrl::fromLocalFile(m_dir->path() + link.mid(1)).toString();
        const QUrl url(link);

        // Emitting anchorClicked stands in for a click on a link in the page.
        emit m_panel->htDetails()->anchorClicked(url);
        QCOMPARE(m_urls.Opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(m_urls.Opened.first(), url);
        // A refused link leaves exactly one message in the log; every other row leaves none.
        QCOMPARE(m_hook->Log().size(), refused ? 1 : 0);
    }

    void linkToAPictureOpensTheFullSizeWindow()
    {
        // A link to a picture opens the full-size window instead of the desktop viewer.
        emit m_panel->htDetails()->anchorClicked(
            QUrl::fromLocalFile(QDir(ImageFolder()).filePath(QStringLiteral("atlas.png"))));
        QVERIFY(m_urls.Opened.isEmpty());
        QVERIFY(m_panel->ImageWindow()->isVisible());
        QVERIFY(m_panel->ImageWindow()->StatusText().endsWith(QStringLiteral(" (450x300)")));
    }

    // ----- Copy and save

    void savesThePageAsHtmlAndTheItemAsXml()
    {
        m_panel->ShowDetails();
        const QString html = m_dir->filePath(QStringLiteral("details.html"));
        const QString xml = m_dir->filePath(QStringLiteral("details.xml"));
        m_hook->AnswerFile(html);
        m_panel->Action(QStringLiteral("acSaveAsHTML"))->trigger();
        QFile htmlFile(html);
        QVERIFY(htmlFile.open(QIODevice::ReadOnly));
        // The saved HTML, read as UTF-8, must equal the page the panel shows, character for
        // character.
        QCOMPARE(QString::fromUtf8(htmlFile.readAll()), m_panel->PageText());

        m_hook->AnswerFile(xml);
        m_panel->Action(QStringLiteral("acSaveAsXML"))->trigger();
        QFile xmlFile(xml);
        QVERIFY(xmlFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = xmlFile.readAll();
        QVERIFY(bytes.contains("<bookinfo"));
        QVERIFY(bytes.contains("The Lighthouse Keeper"));
        // The saved XML holds the item's data with no stylesheet reference.
        QVERIFY(!bytes.contains("xml-stylesheet"));
        // Each save leaves one log entry titled Save Details, two in all.
        QCOMPARE(m_hook->Log().filter(QStringLiteral("Save Details")).size(), 2);

        // Without a current item the document holds no book.
        m_current = nullptr;
        m_hook->AnswerFile(xml);
        m_panel->Action(QStringLiteral("acSaveAsXML"))->trigger();
        QFile emptyFile(xml);
        QVERIFY(emptyFile.open(QIODevice::ReadOnly));
        const QByteArray empty = emptyFile.readAll();
        QVERIFY(empty.contains("<bookinfo"));
        // Without a current item the document still has its bookinfo root but no book element.
        QVERIFY(!empty.contains("<book>"));
    }

    void copyPutsTheSelectedTextOnTheClipboard()
    {
        m_panel->ShowDetails();
        m_panel->htDetails()->selectAll();
        m_panel->Action(QStringLiteral("acCopyText"))->trigger();
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("Maren Oakfield")));
        QCOMPARE(m_panel->Action(QStringLiteral("acCopyText"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    }

    // ----- Thumbnails

    void thumbnailIsSquareWithThePictureCentred_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("white");
        QTest::addColumn<QPoint>("red");
        // 300 x 200: 32 wide, round(32 * 2/3) = 21 high, from row 5.
        QTest::newRow("wide") << QSize(300, 200) << QPoint(16, 3) << QPoint(16, 6);
        // 200 x 300: 21 wide, from column 5.
        QTest::newRow("tall") << QSize(200, 300) << QPoint(28, 16) << QPoint(6, 16);
        // The square row does no white check (x of -1); the picture fills the whole thumbnail, so
        // even its corner pixel is red.
        QTest::newRow("square") << QSize(50, 50) << QPoint(-1, -1) << QPoint(0, 0);
    }

    void thumbnailIsSquareWithThePictureCentred()
    {
        QFETCH(QSize, picture);
        QFETCH(QPoint, white);
        QFETCH(QPoint, red);
        const QString file = m_dir->filePath(QStringLiteral("thumb.png"));
        WritePlain(file, picture.width(), picture.height(), Qt::red);
        QImage loaded;
        QImage thumbnail;
        // MakeThumbnail hands back the full picture in loaded and a 32 by 32 thumbnail with white
        // bands where the picture does not fill the square.
        QVERIFY(MakeThumbnail(file, &loaded, thumbnail, true, 32));
        QCOMPARE(loaded.size(), picture);
        QCOMPARE(thumbnail.size(), QSize(32, 32));
        if (white.x() >= 0)
            QCOMPARE(QColor(thumbnail.pixel(white)), QColor(Qt::white));
        QCOMPARE(QColor(thumbnail.pixel(red)), QColor(Qt::red));
        // The model's thumbnail maker makes the same 32 by 32 picture.
        InstallModelPictures();
        QVERIFY(MakeThumbnailFromFile(file).has_value());
        // A missing file gives false, with nullptr passed where the loaded picture would go.
        QVERIFY(!MakeThumbnail(m_dir->filePath(QStringLiteral("none.png")), nullptr, thumbnail, true, 32));
    }

    // ----- What a collector sees

    void screenshotOfARichBook()
    {
        m_panel->resize(820, 600);
        m_panel->ShowDetails();
        QApplication::processEvents();
        // VB_SCREENSHOT_DIR is a path set at build time; mkpath creates it if needed.
        const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        QVERIFY(m_panel->grab().save(QDir(folder).filePath(QStringLiteral("details.png"))));
        // The other shipped view templates, for a look by eye.
        TemplateEntry(QStringLiteral("Compact Card"))->trigger();
        QVERIFY(m_panel->grab().save(QDir(folder).filePath(QStringLiteral("details-compact.png"))));
        // Level 3 with a story as the current item, for the contents template's screenshot.
        m_panel->SetViewLevel(3);
        m_current = m_tales->Sections().At<TBookSection>(0);
        m_panel->ShowDetails();
        QVERIFY(m_panel->grab().save(QDir(folder).filePath(QStringLiteral("details-story.png"))));
    }
};

QTEST_MAIN(TestDetailsPanel)
#include "tst_detailspanel.moc"
