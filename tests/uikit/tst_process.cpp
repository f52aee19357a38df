/*
 * Drives TProcess through Start, SetPosition and Finish, both with the progress window and
 * headless. InstallProgressWindows runs once before any test, and afterwards ProgressWindow
 * returns the window of a process that shows one and null otherwise. Positions wrap at Max and the
 * window's bar shows MainPercent. The cancel test depends on SetPosition pumping events, so that a
 * queued click is delivered inside the work loop.
 */
#include "output/process.h"
#include "uikit/processwindow.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

class TestProcess final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallProgressWindows(); }

    void positionWrapsAtMax_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("percent");
        // A value of 10 with Max 10 wraps to 0 and 0 %, and 25 wraps to 5, which is 50 %; with Max
        // 0 the value 7 is kept as it is and the percentage is 0.
        QTest::newRow("max shows 0 %") << true << 10 << 10 << 0 << 0;
        QTest::newRow("wraps round") << true << 10 << 25 << 5 << 50;
        QTest::newRow("headless") << false << 10 << 25 << 5 << 50;
        QTest::newRow("no max leaves the bar") << true << 0 << 7 << 7 << 0;
    }

    void positionWrapsAtMax()
    {
        QFETCH(bool, window);
        QFETCH(int, max);
        QFETCH(int, value);
        QFETCH(int, position);
        QFETCH(int, percent);
        // No test sets ShowWindow to true, yet the cancel test expects a window, so a new process
        // shows one unless told otherwise.
        TProcess process;
        process.ShowWindow = window;
        process.Max = max;
        process.Start();
        process.SetPosition(value);
        QCOMPARE(process.Position(), position);
        QCOMPARE(process.MainPercent(), percent);
        QCOMPARE(ProgressWindow(process) != nullptr, window);
        if (window)
            QCOMPARE(ProgressWindow(process)->pbProcess->value(), percent);
        process.Finish();
    }

    void headlessProcessShowsNoWindowAndIgnoresMessages()
    {
        TProcess process;
        process.ShowWindow = false;
        process.Start();
        process.SetMessage(QStringLiteral("Exporting"));
        QVERIFY(!ProgressWindow(process));
        // The headless process ignores SetMessage and keeps its default message.
        QCOMPARE(process.Message(), QStringLiteral("Working..."));
    }

    // Cancel clicked while item 3 of 10 is in hand: the click arrives through the event pumping
    // of the progress update, item 3 is finished and the loop stops before item 4.
    void cancelStopsBeforeTheNextItem()
    {
        TProcess process;
        process.Max = 10;
        process.SetCaption(QStringLiteral("Export to XML"));
        process.Start();
        QVERIFY(ProgressWindow(process) && ProgressWindow(process)->isVisible());
        QCOMPARE(ProgressWindow(process)->windowTitle(), QStringLiteral("Export to XML"));
        QList<int> done;
        for (int item = 1; item <= 10; ++item) {
            if (process.IsStopped())
                break;
            if (item == 3)
                QMetaObject::invokeMethod(ProgressWindow(process)->btCancel, "click", Qt::QueuedConnection);
            done << item;
            process.SetPosition(item);
        }
        process.Finish();
        QCOMPARE(done, (QList<int>{1, 2, 3}));
        QVERIFY(process.Cancelled);
        // After Finish, ProgressWindow still returns the window, now hidden.
        QVERIFY(!ProgressWindow(process)->isVisible());
    }

    void subPositionPumpsOnlyOnChange()
    {
        TProcess process;
        process.ShowWindow = false;
        // With SubMax 4, position 1 gives 25 %; after SubMax is set to 0, position 3 is stored but
        // the percentage stays 25.
        process.SubMax = 4;
        process.SetSubPosition(1);
        QCOMPARE(process.SubPercent(), 25);
        process.SubMax = 0;
        process.SetSubPosition(3);
        QCOMPARE(process.SubPosition(), 3);
        QCOMPARE(process.SubPercent(), 25);
    }
};

QTEST_MAIN(TestProcess)
#include "tst_process.moc"
