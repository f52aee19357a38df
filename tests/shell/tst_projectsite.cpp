// The project's web site in the window: the Internet menu's pages, the about window's links and
// the template gallery links of the print and HTML export dialogs show only while a project site
// is set, and every address they open is built from it.

#include "support/windowbench.h"

#include "util/regini.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QUrl>

class TestProjectSite final : public QObject
{
    Q_OBJECT

private:
    TWindowBench m_bench;
    QList<QUrl> m_opened;

    // The link of a label as a dialog shows it: hidden or not, and the address it names.
    static QString LinkOf(const QDialog& dialog, const char* name, bool* hidden)
    {
        auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
        if (!label) {
            *hidden = false;
            return QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
        }
        *hidden = label->isHidden();
        const QString text = label->text();
        const qsizetype start = text.indexOf(QLatin1String("href=\""));
        return start < 0 ? QString() : text.mid(start + 6, text.indexOf(u'"', start + 6) - start - 6);
    }

public slots:
    void OpenUrl(const QUrl& url) { m_opened << url; }

private slots:
    void init()
    {
        m_bench.SetUp();
        m_opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "OpenUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "OpenUrl");
    }

    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        m_bench.TearDown();
    }

    void theProjectsPagesShowOnlyWithAProjectSite_data()
    {
        QTest::addColumn<QString>("setting");
        // Where the pages lie; empty: no entry and no link is shown.
        QTest::addColumn<QString>("site");
        QTest::newRow("no project site") << QString() << QString();
        QTest::newRow("no web address") << "ftp://books.example.net/" << QString();
        QTest::newRow("a project site") << "https://books.example.net/shelf"
                                        << "https://books.example.net/shelf/";
    }

    void theProjectsPagesShowOnlyWithAProjectSite()
    {
        QFETCH(QString, setting);
        QFETCH(QString, site);
        const bool shown = !site.isEmpty();
        if (!setting.isEmpty()) {
            TRegIniFile settings(m_bench.SettingsFile());
            settings.WriteString(QStringLiteral("Settings"), QStringLiteral("ProjectSiteURL"), setting);
            settings.Sync();
        }
        m_bench.Start();

        // The Internet menu.
        for (const char* name : {"acWebAppHome", "acWebAppFAQ", "acWebAppForum", "acWebAppTellaFriend"})
            QVERIFY2(m_bench.Action(name)->isVisible() == shown, name);
        m_bench.Action("acWebAppHome")->trigger();
        QCOMPARE(m_opened,
            shown ? QList<QUrl> {QUrl(site + QStringLiteral("fsbook_overview.php?from=bookmenu"))} : QList<QUrl>());
        QVERIFY(m_bench.Hook().Log().isEmpty());

        // The about window, the print dialog and the HTML export dialog.
        struct TLink
        {
            const char* dialog;
            const char* command;
            const char* label;
            const char* page;
        };
        const TLink links[] = {{"fmAbout", "acAbout", "laSupportURL", "fsbook_support.php?from=bookabout"},
            {"fmAbout", "acAbout", "laWebSite", "?from=bookabout"},
            {"fmPrintHTML", "acPrintDetailsReport", "laGallery", "templates/"},
            {"fmExportXSL", "acExportXSL", "laGallery", "templates/"}};
        for (const TLink& link : links) {
            bool hidden = false;
            QString address;
            m_bench.Hook().OnDialog(QString::fromLatin1(link.dialog), [&](QDialog& dialog) {
                address = LinkOf(dialog, link.label, &hidden);
                if (QLatin1String(link.label) == QLatin1String("laSupportURL"))
                    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("laSupport"))->isHidden(), !shown);
                dialog.reject();
            });
            m_bench.Action(link.command)->trigger();
            QCOMPARE(m_bench.Hook().PendingDialogs(), 0);
            const QString where = QStringLiteral("%1 %2").arg(QLatin1String(link.dialog), QLatin1String(link.label));
            QVERIFY2(hidden == !shown, qPrintable(where));
            if (shown)
                QVERIFY2(
                    address == site + QLatin1String(link.page), qPrintable(where + QStringLiteral(": ") + address));
            else
                QVERIFY2(address.isEmpty(), qPrintable(where + QStringLiteral(": ") + address));
        }
    }
};

QTEST_MAIN(TestProjectSite)
#include "tst_projectsite.moc"
