// How the main window looks: every command's picture comes from the icon set by name, the default
// toolbars fit a 1024x768 screen without a chevron and without a command twice, and the Dark
// appearance darkens the palette, the pictures and the details page, also after a restart.

#include "shell/detailspanel.h"
#include "shell/folderbrowser.h"
#include "shell/foldertree.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/appearance.h"
#include "uikit/appfolders.h"
#include "uikit/commands.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/mainimages.h"
#include "uikit/prefs.h"

#include "model/book.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// The lightest opaque pixel of a picture, to tell dark strokes from light ones.
int LightestStroke(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(22, 22), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int lightest = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.alpha() > 200)
                lightest = std::max(lightest, color.lightness());
        }
    }
    return lightest;
}

// Whether a picture holds the magenta of the test's icon theme.
bool FromTestTheme(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.alpha() > 200 && color.red() > 200 && color.green() < 60 && color.blue() > 200)
                return true;
        }
    }
    return false;
}

bool FromTestTheme(const QIcon& icon)
{
    return FromTestTheme(icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32));
}

// A desktop icon theme holding a magenta square under every bundled name.
void MakeTestIconTheme(const QString& folder)
{
    QDir(folder).mkpath(QStringLiteral("vbtest/16x16/actions"));
    QFile index(folder + QStringLiteral("/vbtest/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=vbtest\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Scalable\n"
                "MinSize=8\nMaxSize=512\n");
    for (const QString& file : QDir(QStringLiteral(":/icons/16")).entryList()) {
        QFile svg(folder + QStringLiteral("/vbtest/16x16/actions/") + file);
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
                  "<rect x=\"1\" y=\"1\" width=\"14\" height=\"14\" fill=\"#ff00ff\"/></svg>");
    }
}

// The picture column of a tree row (state and object pictures) as drawn.
QImage RowPicture(QTreeView* tree, const QModelIndex& index)
{
    const QRect row = tree->visualRect(index);
    const QImage drawn = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal scale = drawn.devicePixelRatio();
    return drawn.copy(QRect(row.topLeft() * scale, QSize(34, row.height()) * scale));
}

int Lightest(const QImage& image)
{
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
    }
    return lightest;
}

} // namespace

class TestWindowLook final : public QObject
{
    Q_OBJECT

private:
    TWindowBench m_bench;

    TfmMain* Window() const { return m_bench.Window(); }

    QList<QToolBar*> VisibleBars() const
    {
        QList<QToolBar*> bars;
        for (QToolBar* bar : Window()->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (bar->isVisible())
                bars.append(bar);
        }
        return bars;
    }

private slots:
    void init()
    {
        m_bench.SetUp();
        m_bench.Start();
    }

    void cleanup()
    {
        m_bench.TearDown();
        ApplyAppearance(TAppearance::System);
    }

    void defaultToolbarsShowEveryButtonOnceAt1024x768()
    {
        Window()->resize(1024, 768);
        QSet<QString> seen;
        QTRY_VERIFY(!VisibleBars().isEmpty());
        for (QToolBar* bar : VisibleBars()) {
            // The "»" button shows only for buttons that do not fit.
            QTRY_VERIFY2(!bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))->isVisible(),
                qPrintable(bar->objectName()));
            for (QAction* action : bar->actions()) {
                if (action->isSeparator() || action->objectName().isEmpty() || !action->isVisible())
                    continue;
                QVERIFY2(!seen.contains(action->objectName()), qPrintable(action->objectName()));
                seen.insert(action->objectName());
            }
        }
        // The main actions name themselves beside their pictures; the other buttons are pictures.
        const QSet<QString> withText = {QStringLiteral("acAddItem"), QStringLiteral("acAddByOnlineQuery")};
        for (QToolBar* bar : VisibleBars()) {
            for (QAction* action : bar->actions()) {
                auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
                if (!button || action->objectName().isEmpty())
                    continue;
                QCOMPARE(button->toolButtonStyle(),
                    withText.contains(action->objectName()) ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
            }
        }
    }

    void everyCommandOnAToolbarOrPopupMenuHasABundledPicture()
    {
        QList<QWidget*> containers;
        for (QToolBar* bar : Window()->findChildren<QToolBar*>())
            containers.append(bar);
        for (const char* popup : {"pmTree", "pmList", "pmToolbar", "pmFolders", "pmDetailsView", "pmFrontCoverDrop"})
            containers.append(Window()->findChild<QMenu*>(QString::fromLatin1(popup)));
        Window()->findChild<QToolButton*>(QStringLiteral("btFolders"))->menu()->aboutToShow();
        int checked = 0;
        for (QWidget* container : containers) {
            QVERIFY(container);
            for (QAction* action : container->actions()) {
                // A check mark is the picture of a switch in a menu; the logo is the program's own.
                if (action->isSeparator() || action->objectName().isEmpty()
                    || action->objectName() == QStringLiteral("acLogo")
                    || (action->isCheckable() && qobject_cast<QMenu*>(container)))
                    continue;
                const QString what = container->objectName() + QLatin1Char(' ') + action->text();
                QVERIFY2(HasBundledIcon(action->icon().name()), qPrintable(what));
                QVERIFY2(!BundledIcon(action->icon().name()).pixmap(QSize(16, 16), 2.0).isNull(), qPrintable(what));
                ++checked;
            }
        }
        QVERIFY(checked > 30);
    }

    // In the icon view a book without a cover shows the book's drawing, sharp at twice the scale,
    // not a 32-pixel copy of it on white.
    void iconViewDrawsTheBookPictureOfABookWithoutCover()
    {
        TBook* book = m_bench.Root().Book(0);
        book->SetThumbnailIndex(0);
        m_bench.Select(book);
        m_bench.Action("acIconView")->trigger();
        TItemListModel* model = m_bench.List()->Model();
        const int row = model->RowOf(book);
        QVERIFY(row >= 0);
        const QVariant picture = model->data(model->index(row, 0), Qt::DecorationRole);
        QCOMPARE(picture.userType(), QMetaType::QIcon);
        const QIcon icon = picture.value<QIcon>();
        QCOMPARE(icon.name(), QStringLiteral("vellumbrix-book"));
        QCOMPARE(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
    }

    // A template copied into the user's folder before the Dark appearance existed knows no dark
    // colours; the page it makes is darkened all the same, and the copy stays as the user left it.
    void anOldTemplateCopyGetsDarkRulesAndStaysUntouched()
    {
        const QString copy = QDir(AppFolder()).filePath(QStringLiteral("Templates/view_item_details.xsl"));
        QFile fixture(QStringLiteral(VB_TEST_DATA_DIR "/templates/view_item_details-light-only.xsl"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        // The user's own edit, to be seen on the page.
        const QByteArray old = fixture.readAll().replace("margin: 6px", "margin: 7px");
        QVERIFY(old.contains("margin: 7px") && !old.contains("appearance"));
        {
            QFile target(copy);
            QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write(old);
        }
        ApplyAppearance(TAppearance::Dark);
        Window()->DetailsPanel()->RefreshTemplate();
        m_bench.Select(m_bench.Root().Book(0));
        const QString page = Window()->DetailsPanel()->PageText();
        QVERIFY(page.contains(QStringLiteral("margin: 7px")));
        QWidget* view = Window()->DetailsPanel()->htDetails()->viewport();
        const QImage drawn = view->grab().toImage();
        const QColor ground = drawn.pixelColor(drawn.width() - 12, drawn.height() - 12);
        QVERIFY2(ground.lightness() < 80, qPrintable(ground.name()));
        // The title reads light on it.
        int lightest = 0;
        for (int y = 0; y < drawn.height() / 4; ++y) {
            for (int x = 0; x < drawn.width() / 2; ++x)
                lightest = std::max(lightest, drawn.pixelColor(x, y).lightness());
        }
        QVERIFY2(lightest > 180, qPrintable(QString::number(lightest)));
        QFile after(copy);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), old);

        // Light again, the copy's own colours come back.
        ApplyAppearance(TAppearance::Light);
        Window()->DetailsPanel()->ShowDetails();
        const QImage light = view->grab().toImage();
        QVERIFY(light.pixelColor(light.width() - 12, light.height() - 12).lightness() > 200);
    }

    // Light, Dark and Light again in the preferences: every picture follows at once, as after a
    // restart. The desktop's icon theme serves the look that matches the desktop; in the other one
    // the bundled pictures stand in everywhere (actions, menu items under another caption,
    // submenus, tree rows), and the tree's pictures take the palette's colours.
    void switchingAppearanceAtRunTimeRedrawsEveryPicture()
    {
        m_bench.Close();
        const QStringList oldPaths = QIcon::themeSearchPaths();
        const QString oldTheme = QIcon::themeName();
        MakeTestIconTheme(m_bench.FilePath(QStringLiteral("icons")));
        QIcon::setThemeSearchPaths({m_bench.FilePath(QStringLiteral("icons"))});
        QIcon::setThemeName(QStringLiteral("vbtest"));
        const auto restoreTheme = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(oldPaths);
            QIcon::setThemeName(oldTheme);
        });
        m_bench.UseFirstStartLook();
        m_bench.Start();

        auto setAppearance = [this](const QString& appearance) {
            m_bench.Hook().OnDialog(QStringLiteral("fmPrefs"), [appearance](QDialog& dialog) {
                dialog.findChild<QComboBox*>(QStringLiteral("cbAppearance"))->setCurrentText(appearance);
                dialog.findChild<QPushButton*>(QStringLiteral("btOK"))->click();
            });
            m_bench.Action("acPrefs")->trigger();
        };
        auto themed = [this] {
            QStringList names;
            for (QAction* action : Window()->findChildren<QAction*>()) {
                if (FromTestTheme(action->icon()))
                    names << action->objectName() + QLatin1Char('/') + action->text();
            }
            return names;
        };
        QTreeView* tree = Window()->findChild<TFolderTreeView*>();
        QVERIFY(tree);
        // The tree is built anew after the preferences, so its rows are looked up each time.
        auto book = [tree] {
            const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                QStringLiteral("The Hitchhiker"), 1, Qt::MatchStartsWith | Qt::MatchRecursive);
            return found.isEmpty() ? QModelIndex() : found.first();
        };
        QVERIFY(book().parent().isValid());
        // A folder that is not selected: a selected row tints its picture.
        auto folderPicture = [&] {
            const QModelIndex selected = book().parent();
            return RowPicture(tree, selected.sibling(selected.row() + 1, 0));
        };

        setAppearance(QStringLiteral("Light"));
        const QStringList light = themed();

        QVERIFY(light.contains(QStringLiteral("acPrefs/&Preferences...")));
        QVERIFY(FromTestTheme(folderPicture()));
        // The program's own pictures are never the theme's: its installed icon bears the book's name.
        for (const char* own : {"acItemView", "acAddItem", "acLoanItem", "acReturnItem"})
            QVERIFY2(!FromTestTheme(m_bench.Action(own)->icon()), own);

        setAppearance(QStringLiteral("Dark"));
        QCOMPARE(themed(), QStringList());
        QVERIFY(!FromTestTheme(folderPicture()));
        // The book's picture beside its state is drawn in the dark palette's light strokes.
        QTRY_VERIFY2(
            Lightest(RowPicture(tree, book())) > 200, qPrintable(QString::number(Lightest(RowPicture(tree, book())))));

        setAppearance(QStringLiteral("Light"));
        QCOMPARE(themed(), light);
        QVERIFY(FromTestTheme(folderPicture()));
    }

    void darkAppearanceDarkensPalettePicturesAndDetailsAndStays()
    {
        QVERIFY(!IsDarkAppearance());
        const int lightStrokes = LightestStroke(BundledIcon(QStringLiteral("document-save")));
        QVERIFY(lightStrokes < 100);
        m_bench.Select(m_bench.Root().Book(0));
        const QString lightPage = Window()->DetailsPanel()->PageText();
        QVERIFY(!lightPage.isEmpty());

        m_bench.Hook().OnDialog(QStringLiteral("fmPrefs"), [](QDialog& dialog) {
            auto* appearance = dialog.findChild<QComboBox*>(QStringLiteral("cbAppearance"));
            QCOMPARE(appearance->currentText(), QStringLiteral("System"));
            appearance->setCurrentText(QStringLiteral("Dark"));
            dialog.findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        });
        m_bench.Action("acPrefs")->trigger();
        QVERIFY(IsDarkAppearance());
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 80);
        QVERIFY(LightestStroke(BundledIcon(QStringLiteral("document-save"))) > 200);
        // The page is rendered again, on a dark ground.
        const QString darkPage = Window()->DetailsPanel()->PageText();
        QVERIFY(darkPage.contains(QStringLiteral("#1f1c19")));
        QVERIFY(!lightPage.contains(QStringLiteral("#1f1c19")));
        // And it is drawn so: the page's ground is dark.
        QWidget* page = Window()->DetailsPanel()->htDetails()->viewport();
        const QImage drawn = page->grab().toImage();
        QVERIFY2(drawn.pixelColor(drawn.width() - 12, drawn.height() - 12).lightness() < 80,
            qPrintable(drawn.pixelColor(drawn.width() - 12, drawn.height() - 12).name()));

        m_bench.Restart();
        QCOMPARE(int(m_bench.Prefs().Appearance), int(TAppearance::Dark));
        // Started dark, the tree's caption is a plain light text on its dark bar, not an alarm colour.
        auto* caption = Window()->findChild<QLabel*>(QStringLiteral("laTreeFolders"));
        const QColor captionText = caption->palette().color(caption->foregroundRole());
        QVERIFY2(captionText.lightness() > 200 && captionText.hslSaturation() < 40, qPrintable(captionText.name()));
        QVERIFY(IsDarkAppearance());
        m_bench.Select(m_bench.Root().Book(0));
        QTRY_VERIFY(Window()->DetailsPanel()->PageText().contains(QStringLiteral("#1f1c19")));
    }
};

QTEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"
