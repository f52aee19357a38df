#pragma once

// The HTML export: an index page, optionally one page per item, copied covers and JPEG
// thumbnails, written into a folder. Every page and picture is written whole under its name or
// not at all, so an export that fails or is cancelled never leaves a damaged file where a good
// one was.

#include "output/xmlprocess.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Scales the picture file to the width (height by its ratio) and answers JPEG bytes of
// quality 50; nothing when the file is no readable picture. Decoding pictures needs an image
// library, which the output core does not link: the program installs the maker, and without
// one no thumbnails are made.
using TJpegThumbnailMaker = std::function<std::optional<QByteArray>(const QString& path, int width)>;
void SetJpegThumbnailMaker(TJpegThumbnailMaker maker);
bool HasJpegThumbnailMaker();

// Removes from folder the unfinished files of exports cut short before started (hidden
// ".<name>.<8 hex digits>.part" files last written before then).
void RemoveEarlierPartFiles(const QString& folder, const QDateTime& started);

class TExportHtmlProcess : public TXmlProcess
{
public:
    using TXmlProcess::TXmlProcess;

    static constexpr int kDefaultThumbnailSize = 60;
    static constexpr int kMaxThumbnailSize = 999;

    QString ExportFolder;
    QString IndexXsl;
    QString DetailsXsl;
    bool CopyImages = true;
    bool MakeThumbnails = true;
    int ThumbnailSize = kDefaultThumbnailSize;
    bool MakeDetails = false;

    bool Prepare() override;
    // False when nothing could be exported or an error stopped the export (its message was shown).
    bool Export();
    // Pages made (with detail pages) or items exported (without); what the final message reports.
    int ExportedCount() const { return m_exported; }
    // The width thumbnails are really made with: a blank (-1), zero or huge size from a
    // settings file gives the default or the largest size the dialog offers.
    int EffectiveThumbnailSize() const;

private:
    void InitializeFolder();
    void MakeIndexPage();
    void MakeThumbnailImages();
    void CopyCoverImages();
    void MakeDetailPages();
    void CopyStyleSheet(const QString& stylesheet, const QString& folder);
    void EnsureFolder(const QString& path);
    void WriteFile(const QString& path, const QByteArray& bytes);
    void CopyFile(const QString& source, const QString& target);
    // Lets a click on Cancel through at least every few dozen milliseconds, also where the bars
    // move too slowly to do it.
    void KeepResponsive();
    QString Shortened(const QString& path) const;

    int m_exported = 0;
    bool m_indexMade = false;
    QDateTime m_started;
    qint64 m_lastPump = 0;
};
