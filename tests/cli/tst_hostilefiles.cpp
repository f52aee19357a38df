// Hand-made files that claim absurd sizes cost the tool no more memory than a small multiple of
// their own size: measured on the tool's process with getrusage.

#include "model/bitmap.h"
#include "model/book.h"
#include "model/lookup.h"
#include "model/reporter.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
    qint64 peakBytes = 0; // the largest resident size of any child process reaped so far
};

// Because the peak is a maximum over all children reaped so far, each baseline run must come
// before the run whose bound it sets. That order also keeps a run's peak from ever falling below
// its baseline.
TRun RunCli(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(VB_CLI_PATH), args);
    process.waitForFinished(300000);
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()),
        qint64(usage.ru_maxrss) * 1024};
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Returns true only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Appends the lowest size bytes of value, least significant first, which is the byte order the BMP
// header fields use.
void Little(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// A 1 bit per pixel bitmap file of the given size: 32 MB for 16384 x 16384.
QByteArray HugeMonochromeBmp(int width, int height)
{
    // Each row is padded to a multiple of 32 bits. A width of 16384 gives 2048 bytes per row, and
    // a width of 10 gives 4.
    const quint32 stride = quint32((width + 31) / 32 * 4);
    // Before the pixels come 14 bytes of file header, 40 bytes of info header and two 4-byte
    // palette entries.
    const quint32 offset = 14 + 40 + 8;
    QByteArray bmp("BM");
    // The total file size. For the test's strip this is 62 + 2048 * 16384 bytes.
    Little(bmp, offset + stride * quint32(height), 4);
    Little(bmp, 0, 4);
    Little(bmp, offset, 4);
    Little(bmp, 40, 4);
    Little(bmp, quint32(width), 4);
    Little(bmp, quint32(height), 4);
    // One plane and one bit per pixel.
    Little(bmp, 1, 2);
    Little(bmp, 1, 2);
    for (int i = 0; i < 6; ++i)
        Little(bmp, 0, 4); // compression, image size, resolution, colours used and important
    Little(bmp, 0x00000000, 4);
    Little(bmp, 0x00FFFFFF, 4);
    // The pixel bytes are really present, so the file is as large as its header claims. Decoded at
    // 4 bytes per pixel, 256 Mpixels take 1 GiB, which is 32 times the file's 32 MiB.
    bmp.append(QByteArray(qsizetype(stride) * height, char(0x55)));
    return bmp;
}

} // namespace

class TestHostileFiles final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hugeThumbnailStripCostsOnlyTheTilesTheBooksNeed();
    void millionsOfReferencesToOneGenreExportSmall();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString Path(const QString& name) const { return m_dir->filePath(name); }
};

void TestHostileFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHostileFiles::hugeThumbnailStripCostsOnlyTheTilesTheBooksNeed()
{
    TBookRoot root;
    // Each of the ten books gets a thumbnail filled with its own colour, so the saved file carries
    // a strip of ten tiles.
    for (int i = 0; i < 10; ++i) {
        TBook* book = root.AddBook();
        book->MainSection().Title = QStringLiteral("Book %1").arg(i);
        TThumbnail picture;
        picture.Fill(0xFF000000 | quint32(i * 20));
        book->SetThumbnail(&picture);
    }
    const QByteArray whole = root.SaveToBytes();
    const QByteArray strip = EncodeBmp(root.ThumbnailStrip());
    // The strip is the last part of the saved bytes, and this check is what makes cutting it off
    // by size correct.
    QVERIFY(whole.endsWith(strip));
    QVERIFY(WriteAll(Path("small.vlb"), whole));
    // The same books with a 16384 x 16384 strip: 256 Mpixels, a gigabyte once decoded.
    const QByteArray crafted = whole.left(whole.size() - strip.size()) + HugeMonochromeBmp(16384, 16384);
    QVERIFY(WriteAll(Path("huge.vlb"), crafted));

    // The small file gives the memory the tool needs anyway for the same books.
    const TRun baseline = RunCli({"info", Path("small.vlb")});
    QCOMPARE(baseline.exitCode, 0);
    const TRun run = RunCli({"info", Path("huge.vlb")});
    QCOMPARE(run.exitCode, 0);
    // The tool must still report all ten thumbnails from the huge strip.
    QVERIFY(run.out.contains(QLatin1String("thumbnails: 10")));
    // The bound allows three times the file size above the baseline: about 96 MB for a 32 MB file,
    // far below the gigabyte a full decode would take.
    const qint64 bound = baseline.peakBytes + 3 * crafted.size();
    QVERIFY2(run.peakBytes <= bound,
        qPrintable(QStringLiteral("peak %1 MB, bound %2 MB (file %3 MB)")
                       .arg(run.peakBytes >> 20)
                       .arg(bound >> 20)
                       .arg(crafted.size() >> 20)));
}

void TestHostileFiles::millionsOfReferencesToOneGenreExportSmall()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    book->MainSection().Title = QStringLiteral("Everything");
    TLookupItem* genre = root.LookupListForFieldID(fidGenre)->AddByName(QStringLiteral("Mystery"));
    // Two million references to the same genre item.
    for (int i = 0; i < 2000000; ++i)
        book->Genres().Add(genre);
    const QByteArray crafted = root.SaveToBytes();
    QVERIFY(WriteAll(Path("refs.vlb"), crafted));
    // The same collection with a single reference serves as the baseline.
    book->Genres().Clear();
    book->Genres().Add(genre);
    QVERIFY(WriteAll(Path("one.vlb"), root.SaveToBytes()));

    const TRun baseline = RunCli({"export-xml", Path("one.vlb"), Path("one.xml")});
    QCOMPARE(baseline.exitCode, 0);
    const TRun run = RunCli({"export-xml", Path("refs.vlb"), Path("refs.xml")});
    QCOMPARE(run.exitCode, 0);
    // Equal export sizes show that the duplicate references add nothing to the XML.
    QCOMPARE(QFileInfo(Path("refs.xml")).size(), QFileInfo(Path("one.xml")).size());
    // The bound allows six times the crafted file size above the baseline.
    const qint64 bound = baseline.peakBytes + 6 * crafted.size();
    QVERIFY2(run.peakBytes <= bound,
        qPrintable(QStringLiteral("peak %1 MB, bound %2 MB (file %3 MB)")
                       .arg(run.peakBytes >> 20)
                       .arg(bound >> 20)
                       .arg(crafted.size() >> 20)));
}

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
