#include "output/htmlexport.h"

#include "model/dataobject.h"
#include "model/modelsettings.h"
#include "model/reporter.h"
#include "model/xmldocument.h"
#include "util/helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TJpegThumbnailMaker& ThumbnailMaker()
{
    static TJpegThumbnailMaker maker;
    return maker;
}

[[noreturn]] void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// ".jpg" of "cover.jpg", empty for a name without an extension.
QString DottedSuffix(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// Whether the file starts like a JPEG, PNG, GIF, BMP or WebP picture. A collection names its
// covers by path; a damaged or hostile one could name any private file, which must not land in
// a folder that is meant for publishing.
bool LooksLikePicture(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    return head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG\r\n\x1A\n") || head.startsWith("GIF87a")
        || head.startsWith("GIF89a") || head.startsWith("BM") || (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP");
}

QString ResolvedImage(const QString& fileName)
{
    return ResolvePath(fileName, ModelSettings().ImageFolder);
}

// A file of the export written beside its target under a hidden name and renamed over it when
// complete, so the target's name holds the whole old file or the whole new one; a failure throws
// and leaves nothing behind. Unlike a collection save it is not synced to the disk file by file:
// a site has a page per book, and an export cut short by a crash is simply made again.
class TPartFile
{
public:
    explicit TPartFile(const QString& target)
        : m_target(target)
    {
        const QFileInfo info(target);
        if (info.isDir())
            Fail(QStringLiteral("Cannot write to file %1").arg(target));
        for (int attempt = 0; attempt < 100 && !m_file.isOpen(); ++attempt) {
            m_file.setFileName(
                info.dir().filePath(QStringLiteral(".%1.%2.part")
                                        .arg(info.fileName())
                                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                break;
            if (m_file.error() != QFileDevice::OpenError || !info.dir().exists())
                break;
        }
        if (!m_file.isOpen())
            Fail(QStringLiteral("Cannot write file %1: %2").arg(target, m_file.errorString()));
    }
    ~TPartFile()
    {
        if (!m_done) {
            m_file.close();
            m_file.remove();
        }
    }
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    void Write(const QByteArray& bytes)
    {
        if (m_file.write(bytes) != bytes.size())
            Fail(QStringLiteral("Cannot write file %1: %2").arg(m_target, m_file.errorString()));
    }
    void Commit()
    {
        if (!m_file.flush())
            Fail(QStringLiteral("Cannot write file %1: %2").arg(m_target, m_file.errorString()));
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            Fail(QStringLiteral("Cannot write file %1: %2").arg(m_target, m_file.errorString()));
        if (std::rename(QFile::encodeName(m_file.fileName()).constData(), QFile::encodeName(m_target).constData()) != 0)
            Fail(
                QStringLiteral("Cannot write file %1: %2").arg(m_target, QString::fromLocal8Bit(std::strerror(errno))));
        m_done = true;
    }

private:
    QString m_target;
    QFile m_file;
    bool m_done = false;
};

} // namespace

void SetJpegThumbnailMaker(TJpegThumbnailMaker maker)
{
    ThumbnailMaker() = std::move(maker);
}

bool HasJpegThumbnailMaker()
{
    return bool(ThumbnailMaker());
}

bool TExportHtmlProcess::Prepare()
{
    if (!TXmlProcess::Prepare() || ExportFolder.isEmpty() || IndexXsl.isEmpty())
        return false;
    SetCaption(QStringLiteral("Export to HTML"));
    ShowSubProgress(true);
    Max = 6;
    SubMax = Items->Count();
    return true;
}

int TExportHtmlProcess::EffectiveThumbnailSize() const
{
    if (ThumbnailSize < 1)
        return kDefaultThumbnailSize;
    return qMin(ThumbnailSize, kMaxThumbnailSize);
}

bool TExportHtmlProcess::Export()
{
    m_exported = 0;
    m_indexMade = false;
    m_error.clear();
    if (!Prepare()) {
        Abort();
        return false;
    }
    try {
        m_started = QDateTime::currentDateTime();
        Start();
        SetMessage(QStringLiteral("Exporting to HTML ..."));
        SetPosition(0);
        BuildDocument(true);
        SetPosition(1);
        InitializeFolder();
        SetPosition(2);
        if (!IsStopped())
            MakeIndexPage();
        SetPosition(3);
        if (MakeThumbnails && HasJpegThumbnailMaker() && !IsStopped())
            MakeThumbnailImages();
        SetPosition(4);
        if (CopyImages && !IsStopped())
            CopyCoverImages();
        SetPosition(5);
        SetSubPosition(0);
        m_exported = m_indexMade ? Items->Count() : 0;
        if (MakeDetails && !DetailsXsl.isEmpty()) {
            // Cancelled before: no page was made.
            m_exported = 0;
            if (!IsStopped())
                MakeDetailPages();
        }
        SetPosition(6);
        Finish();
        Reporter().ShowInfo(QStringLiteral("%1 items have been exported successfully.").arg(m_exported));
        return true;
    } catch (const std::exception& e) {
        Finish();
        m_error = QString::fromStdString(e.what());
        Reporter().ShowError(m_error);
        return false;
    }
}

void TExportHtmlProcess::InitializeFolder()
{
    SetSubMessage(QStringLiteral("Initializing destination folder ..."));
    EnsureFolder(ExportFolder);
    RemoveEarlierPartFiles(ExportFolder, m_started);
    CopyStyleSheet(IndexXsl, ExportFolder);
}

void RemoveEarlierPartFiles(const QString& folder, const QDateTime& started)
{
    // An export cut short (killed, a power cut) leaves its unfinished files behind under the hidden
    // names this export writes through; an export still running elsewhere has newer ones.
    static const QRegularExpression partName(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.part$"));
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (partName.match(entry.fileName()).hasMatch() && entry.lastModified() < started)
            QFile::remove(entry.filePath());
    }
}

void TExportHtmlProcess::MakeIndexPage()
{
    SetSubMessage(QStringLiteral("Generating index page ..."));
    if (IsStopped())
        return;
    QString error;
    if (!m_xsl.SetStylesheet(IndexXsl, &error))
        Fail(error);
    m_xsl.ClearParameters();
    m_xsl.SetParameter(QStringLiteral("details"), MakeDetails && !DetailsXsl.isEmpty());
    m_xsl.SetParameter(QStringLiteral("absolutelinks"), !CopyImages);
    m_xsl.SetParameter(QStringLiteral("thumbnails"), MakeThumbnails && HasJpegThumbnailMaker());
    if (!ApplyResponsive(&error)) {
        if (m_xsl.LastStop() == TXslTransform::TStop::Cancelled)
            return;
        Fail(error);
    }
    WriteFile(QDir(ExportFolder).filePath(QStringLiteral("index.html")), m_xsl.ResultBytes());
    m_indexMade = true;
}

void TExportHtmlProcess::MakeThumbnailImages()
{
    const QString images = QDir(ExportFolder).filePath(QStringLiteral("images"));
    EnsureFolder(images);
    const int width = EffectiveThumbnailSize();
    for (int i = 0; i < Items->Count() && !IsStopped(); ++i) {
        const TDataItem* item = Items->Items(i);
        const QString front = item->GetFrontImageFile();
        if (!front.isEmpty()) {
            const QString target = QStringLiteral("%1/%2t.jpg").arg(images).arg(item->GetID());
            SetSubMessage(QStringLiteral("Generating %1...").arg(Shortened(target)));
            if (ThumbnailMaker()) {
                // A missing file or one that is no picture gives no thumbnail.
                if (const std::optional<QByteArray> jpeg = ThumbnailMaker()(ResolvedImage(front), width))
                    WriteFile(target, *jpeg);
            }
        }
        SetSubPosition(i + 1);
        KeepResponsive();
    }
}

void TExportHtmlProcess::CopyCoverImages()
{
    const QString images = QDir(ExportFolder).filePath(QStringLiteral("images"));
    EnsureFolder(images);
    for (int i = 0; i < Items->Count() && !IsStopped(); ++i) {
        const TDataItem* item = Items->Items(i);
        const auto copy = [&](const QString& fileName, QChar kind) {
            if (fileName.isEmpty())
                return;
            const QString target
                = QStringLiteral("%1/%2%3%4").arg(images).arg(item->GetID()).arg(kind).arg(DottedSuffix(fileName));
            SetSubMessage(QStringLiteral("Copying %1...").arg(Shortened(target)));
            const QString source = ResolvedImage(fileName);
            if (LooksLikePicture(source))
                CopyFile(source, target);
        };
        copy(item->GetFrontImageFile(), QLatin1Char('f'));
        copy(item->GetBackImageFile(), QLatin1Char('b'));
        SetSubPosition(i + 1);
        KeepResponsive();
    }
}

namespace {

// A book's element, made on the window's thread (items are read there only), on its way to a
// worker that makes its page.
struct TPageJob
{
    QString Page;
    xmlNodePtr Book = nullptr; // in the staging document, not linked
};

// Jobs from the window's thread to the workers, never more than a few waiting.
class TPageQueue
{
public:
    static constexpr size_t kRoom = 64;

    // False when the queue is full after waiting a little; the caller lets events through.
    bool Push(TPageJob& job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_room.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_jobs.size() < kRoom || m_closed; }))
            return false;
        m_jobs.push_back(job);
        job = {};
        m_ready.notify_one();
        return true;
    }
    // False when the queue is closed and empty.
    bool Pop(TPageJob& job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_jobs.empty() || m_closed; });
        if (m_jobs.empty())
            return false;
        job = m_jobs.front();
        m_jobs.pop_front();
        m_room.notify_one();
        return true;
    }
    // No more jobs; those still waiting are handed back to be freed when dropped is set.
    void Close(bool drop)
    {
        std::deque<TPageJob> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            if (drop)
                dropped.swap(m_jobs);
        }
        m_ready.notify_all();
        m_room.notify_all();
        for (const TPageJob& job : dropped)
            xmlFreeNode(job.Book);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<TPageJob> m_jobs;
    bool m_closed = false;
};

// The element a list document holds its books in: the last child of the root.
xmlNodePtr ListElement(xmlDocPtr doc)
{
    xmlNodePtr list = doc ? xmlDocGetRootElement(doc) : nullptr;
    for (list = list ? list->children : nullptr; list && list->next; list = list->next) { }
    return list;
}

} // namespace

void TExportHtmlProcess::MakeDetailPages()
{
    const QString details = QDir(ExportFolder).filePath(QStringLiteral("details"));
    EnsureFolder(details);
    CopyStyleSheet(DetailsXsl, details);
    QString error;
    if (!m_xsl.SetStylesheet(DetailsXsl, &error))
        Fail(error);
    m_xsl.ClearParameters();
    m_xsl.SetParameter(QStringLiteral("absolutelinks"), !CopyImages);
    const QString stylesheetRef = QFileInfo(DetailsXsl).absoluteFilePath();
    m_exported = 0;
    // Freeing the list document of a large collection at once takes seconds, and freeing it on
    // another thread holds up this one's allocations: it goes a few books at a time between pages.
    TXmlDocPtr listDoc = std::move(m_doc);
    m_doc = NewXmlDocument();
    xmlNodePtr oldList = ListElement(listDoc.get());
    const auto freeSome = [&oldList](int count) {
        for (; count > 0 && oldList && oldList->children; --count) {
            xmlNodePtr book = oldList->children;
            xmlUnlinkNode(book);
            xmlFreeNode(book);
        }
    };

    // Each page's document is the list document of one book. Every worker keeps one such
    // document, its header made once, and puts each book in and takes it out again; the compiled
    // stylesheet is shared. The books are written out here, where the items live.
    // No dictionaries: books move from the staging document into the workers' own.
    const TXmlDocPtr header(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    WriteXMLHeader(header.get(), *m_root, stylesheetRef);
    const TXmlDocPtr staging(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    TPageQueue queue;
    std::atomic<int> made {0};
    std::atomic<int> finished {0};
    std::atomic<bool> failed {false};
    std::mutex failureMutex;
    QString failure;
    const int workerCount = std::max(1, QThread::idealThreadCount());
    std::vector<std::unique_ptr<TXslTransform>> transforms;
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w) {
        transforms.push_back(std::make_unique<TXslTransform>());
        transforms.back()->ShareStylesheet(m_xsl);
    }
    const auto stopWorkers = [&] {
        for (const auto& transform : transforms)
            transform->Cancel();
    };
    for (int w = 0; w < workerCount; ++w) {
        workers.emplace_back([&, transform = transforms[size_t(w)].get()] {
            // Everything of the worker is gone before it counts as finished.
            {
                const TXmlDocPtr doc(xmlCopyDoc(header.get(), 1));
                xmlNodePtr list = ListElement(doc.get());
                TPageJob job;
                while (queue.Pop(job)) {
                    if (failed) {
                        xmlFreeNode(job.Book);
                        continue;
                    }
                    QString text;
                    try {
                        xmlDOMWrapAdoptNode(nullptr, staging.get(), job.Book, doc.get(), list, 0);
                        xmlAddChild(list, job.Book);
                        const bool applied = transform->Apply(doc.get(), &text);
                        xmlUnlinkNode(job.Book);
                        xmlFreeNode(job.Book);
                        job.Book = nullptr;
                        if (applied) {
                            WriteFile(job.Page, transform->ResultBytes());
                            ++made;
                            continue;
                        }
                        // A Cancel stops the page in hand; that is no failure.
                        if (transform->LastStop() == TXslTransform::TStop::Cancelled)
                            continue;
                    } catch (const std::exception& e) {
                        text = QString::fromUtf8(e.what());
                    }
                    std::lock_guard<std::mutex> lock(failureMutex);
                    if (!failed.exchange(true))
                        failure = text;
                }
            }
            ++finished;
        });
    }

    bool stopped = false;
    for (int i = 0; i < Items->Count() && !failed; ++i) {
        if (IsStopped()) {
            stopped = true;
            break;
        }
        const TDataItem* item = Items->Items(i);
        TPageJob job;
        job.Page = QStringLiteral("%1/%2.html").arg(details).arg(item->GetID());
        job.Book = xmlNewDocNode(staging.get(), nullptr, reinterpret_cast<const xmlChar*>("book"), nullptr);
        WriteXML(*item, job.Book);
        if (i % 64 == 0)
            SetSubMessage(QStringLiteral("Generating HTML page %1...").arg(Shortened(job.Page)));
        while (!queue.Push(job)) {
            SetSubPosition(made);
            KeepResponsive();
            if (IsStopped() || failed)
                break;
        }
        if (job.Book) {
            xmlFreeNode(job.Book);
            stopped = IsStopped();
            break;
        }
        freeSome(2);
        SetSubPosition(made);
        KeepResponsive();
    }
    if (stopped)
        stopWorkers();
    queue.Close(stopped);
    // The last pages are being made: progress and Cancel go on meanwhile.
    while (finished < workerCount) {
        SetSubPosition(made);
        KeepResponsive();
        if (!stopped && IsStopped()) {
            stopped = true;
            stopWorkers();
        }
        if (oldList && oldList->children)
            freeSome(100);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& worker : workers)
        worker.join();
    while (oldList && oldList->children) {
        freeSome(500);
        KeepResponsive();
    }
    listDoc.reset();
    m_exported = made;
    SetSubPosition(made);
    if (failed)
        Fail(failure);
}

void TExportHtmlProcess::CopyStyleSheet(const QString& stylesheet, const QString& folder)
{
    const QFileInfo info(stylesheet);
    const QString css = info.dir().filePath(info.completeBaseName() + QStringLiteral(".css"));
    if (QFileInfo(css).isFile())
        CopyFile(css, QDir(folder).filePath(QFileInfo(css).fileName()));
}

void TExportHtmlProcess::EnsureFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (info.exists())
        Fail(QStringLiteral("Cannot create folder %1: a file of that name is in the way.").arg(path));
    // One level only: a mistyped parent is reported rather than made.
    if (!QDir(info.absolutePath()).mkdir(info.fileName()))
        Fail(QStringLiteral("Cannot create folder %1.").arg(path));
}

void TExportHtmlProcess::WriteFile(const QString& path, const QByteArray& bytes)
{
    TPartFile part(path);
    part.Write(bytes);
    part.Commit();
}

void TExportHtmlProcess::CopyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return; // a missing cover is skipped
    // Streamed, so that a huge picture costs no memory; the copy takes the target's name only
    // when it is complete. A Cancel meanwhile takes effect after this book, like everywhere.
    TPartFile part(target);
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        part.Write(chunk);
        KeepResponsive();
    }
    part.Commit();
}

void TExportHtmlProcess::KeepResponsive()
{
    if (!ShowWindow)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastPump >= 50) {
        m_lastPump = now;
        ProcessMessages();
    }
}

QString TExportHtmlProcess::Shortened(const QString& path) const
{
    constexpr int kWidth = 60;
    if (path.size() <= kWidth)
        return path;
    return path.left(kWidth / 2 - 2) + QStringLiteral("...") + path.right(kWidth / 2 - 1);
}
