#pragma once

// Things every window shares: the image lists of tree and list (the bundled pictures of
// uikit/icons, see mainimages.h), and the picture routines that the model cannot do without an
// image library.

#include <QIcon>
#include <QPainter>
#include <QImage>
#include <QString>

#include <vector>

class TThumbnail;

// An indexed list of icons of one size. An index outside the list gives an empty icon.
class TImageList
{
public:
    explicit TImageList(int size)
        : m_size(size)
    { }
    int Size() const { return m_size; }
    int Count() const { return int(m_icons.size()); }
    QIcon Icon(int index) const;
    QList<QIcon> Icons() const { return {m_icons.begin(), m_icons.end()}; }
    void Add(const QIcon& icon) { m_icons.push_back(icon); }

private:
    int m_size;
    std::vector<QIcon> m_icons;
};

class TdmGlobalBase
{
public:
    TdmGlobalBase();
    virtual ~TdmGlobalBase();
    TdmGlobalBase(const TdmGlobalBase&) = delete;
    TdmGlobalBase& operator=(const TdmGlobalBase&) = delete;

    // Creates the application folder's subfolders and fills them from the shipped data.
    // Answers the problem for the user, empty when all went well.
    virtual QString CreateFolders();

    // Small images: 0/1 plain object, 2/3 lookup item, 4 collection, 5/6 "[None]" folder,
    // 7/8 book, 9/10 series, 11/12 complete series, 13/14 section.
    const TImageList& ilSmall() const { return m_small; }
    // Large images (the icon view's) in the same order, one per pair of small ones.
    const TImageList& ilLarge() const { return m_large; }
    // State images: 1 in the collection, 2 not in it.
    const TImageList& ilState() const { return m_state; }

protected:
    TImageList m_small {16};
    TImageList m_large {32};
    TImageList m_state {16};
};

class TdmGlobal final : public TdmGlobalBase
{
public:
    TdmGlobal();
};

// The program's icon: a shelf of books (app/vellumbrix-book.svg, also the desktop's).
QIcon ApplicationIcon();

// The window program's pictures for the model: built-in thumbnails and a thumbnail maker.
// Safe to call more than once.
void InstallModelPictures();

// Loads a picture file and draws a small copy: size wide; with square also size high on white,
// the picture kept in proportion and centred. False when the file cannot be read as a picture.
bool MakeThumbnail(const QString& file, QImage* picture, QImage& thumbnail, bool square, int size);
// The same from a picture already loaded (size at least 1).
void MakeThumbnailOf(const QImage& picture, QImage& thumbnail, bool square, int size);
QImage SquareThumbnail(const QImage& picture, int size);

QImage ThumbnailToImage(const TThumbnail& thumbnail);
TThumbnail ImageToThumbnail(const QImage& image);

// Where a picture is copied in the image folder: its own name when that is free or already holds
// the same picture, else the first free "name_2.ext", "name_3.ext", ... so that another book's
// picture is never replaced.
QString FreeImageFileName(const QString& imageFolder, const QString& sourceFile);
