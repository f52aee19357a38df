#include "collectiontesthelpers.h"

#include "model/bitmap.h"
#include "model/book.h"
#include "model/errors.h"

#include <QRandomGenerator>
#include <QTest>

using namespace testsupport;

namespace {

enum class Outcome { Loaded, DataError, ReadError };

// Loading damaged bytes either works or ends in one of the model's data errors;
// anything else (another exception, a crash, a hang) fails the test.
Outcome load(TBookRoot& root, const QByteArray& bytes)
{
    bool converted = false;
    try {
        root.LoadFromBytes(bytes, converted);
        return Outcome::Loaded;
    } catch (const EDataRead&) {
        return Outcome::ReadError;
    } catch (const EData&) {
        return Outcome::DataError;
    }
}

// After any load the collection is usable: it can be saved and the result read back.
void checkStillUsable(TBookRoot& root)
{
    const QByteArray again = root.SaveToBytes();
    TBookRoot reread;
    bool converted = false;
    reread.LoadFromBytes(again, converted);
    QCOMPARE(reread.Books().Count(), root.Books().Count());
}

QByteArray mutate(QByteArray bytes, QRandomGenerator& random)
{
    const int edits = 1 + int(random.bounded(4));
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
        switch (random.bounded(5)) {
        case 0: // flip one bit
            bytes[at] = char(quint8(bytes[at]) ^ (1u << random.bounded(8)));
            break;
        case 1: // a random byte
            bytes[at] = char(random.bounded(256));
            break;
        case 2: // a byte that is a tag or a large length
            bytes[at] = "\x00\x01\x02\x03\x04\x05\x06\x0C\x11\x12\x13\x14\xFF\x7F\x80"[random.bounded(15)];
            break;
        case 3: // insert a few bytes
            bytes.insert(at, QByteArray(1 + int(random.bounded(4)), char(random.bounded(256))));
            break;
        default: // delete a few bytes
            bytes.remove(at, 1 + qsizetype(random.bounded(4)));
            break;
        }
    }
    return bytes;
}

} // namespace

class TestFileFuzz final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTruncationIsARecoverableReadError();
    void randomMutationsNeverEscapeTheDataErrors();

private:
    QByteArray m_valid;
    qsizetype m_stripStart = 0;
};

void TestFileFuzz::initTestCase()
{
    TBookRoot root;
    fillRichCollection(root);
    m_valid = root.SaveToBytes();
    m_stripStart = m_valid.size() - EncodeBmp(root.ThumbnailStrip()).size();
    TBookRoot check;
    QCOMPARE(load(check, m_valid), Outcome::Loaded);
}

void TestFileFuzz::everyTruncationIsARecoverableReadError()
{
    // Every cut inside the records is a read error (the signature check aside); the books that
    // came through whole are kept. Cutting only inside the thumbnail strip loses no book.
    TBookRoot root;
    int lastBooks = 0;
    const qsizetype stripStart = m_stripStart;
    QVERIFY(stripStart > 0 && m_valid.mid(stripStart, 2) == "BM");
    // Every length through the header, then every fifth through the records, then the strip in strides.
    auto next = [stripStart](qsizetype length) { return length + (length < 64 ? 1 : length < stripStart ? 5 : 97); };
    for (qsizetype length = 0; length < m_valid.size(); length = next(length)) {
        if (length < stripStart && next(length) > stripStart)
            length = stripStart; // the whole records with no strip
        const Outcome outcome = load(root, m_valid.left(length));
        // Cut right before the strip, the file is whole: it just has no thumbnails. Without a
        // whole signature string the bytes are no collection at all.
        const qsizetype signatureEnd = 2 + qsizetype(qstrlen("Vellumbrix"));
        const Outcome expected = length == stripStart ? Outcome::Loaded
            : length < signatureEnd                   ? Outcome::DataError
                                                      : Outcome::ReadError;
        QVERIFY2(outcome == expected,
                 qPrintable(QStringLiteral("length %1").arg(length)));
        QVERIFY2(root.Books().Count() >= lastBooks, qPrintable(QStringLiteral("length %1").arg(length)));
        lastBooks = root.Books().Count();
        if (length >= stripStart)
            QCOMPARE(root.Books().Count(), 6);
    }
    checkStillUsable(root);
}

void TestFileFuzz::randomMutationsNeverEscapeTheDataErrors()
{
    QRandomGenerator random(20240601u);
    TBookRoot root;
    int counts[3] = {0, 0, 0};
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes = mutate(m_valid, random);
        if (random.bounded(4) == 0)
            bytes.truncate(qsizetype(random.bounded(quint32(bytes.size() + 1))));
        const Outcome outcome = load(root, bytes);
        ++counts[int(outcome)];
        if (round % 100 == 0)
            checkStillUsable(root);
    }
    qInfo("loaded %d, data errors %d, read errors %d", counts[0], counts[1], counts[2]);
    QVERIFY(counts[int(Outcome::ReadError)] > 0);
    QVERIFY(counts[int(Outcome::Loaded)] > 0);
}

QTEST_GUILESS_MAIN(TestFileFuzz)
#include "tst_filefuzz.moc"
