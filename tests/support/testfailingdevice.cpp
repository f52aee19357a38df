/*
 * Checks that FailingDevice takes bytes up to its capacity and then fails, and that QDataStream
 * reports the failure.
 */
#include "support/failingdevice.h"

#include <QDataStream>
#include <QTest>

using testsupport::FailingDevice;

class TestFailingDevice final : public QObject
{
    Q_OBJECT

private slots:
    void takesBytesUpToCapacityThenFails()
    {
        FailingDevice device(5);
        QVERIFY(device.openForWriting());
        QCOMPARE(device.write("abc"), 3);
        // Only 2 of the 4 bytes fit, so this write is short rather than failed.
        QCOMPARE(device.write("defg"), 2);
        QCOMPARE(device.write("h"), -1);
        QCOMPARE(device.written(), QByteArray("abcde"));
        QVERIFY(device.failed());
        QVERIFY(!device.errorString().isEmpty());
    }

    void streamSeesTheFailure()
    {
        FailingDevice device(3);
        QVERIFY(device.openForWriting());
        QDataStream stream(&device);
        // Capacity 3 holds less than one 4-byte qint32, so writing cannot complete.
        stream << qint32(1) << qint32(2);
        QCOMPARE(stream.status(), QDataStream::WriteFailed);
    }
};

QTEST_GUILESS_MAIN(TestFailingDevice)
#include "testfailingdevice.moc"
