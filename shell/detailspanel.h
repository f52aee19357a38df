#pragma once

// The details panel of the main window: the current item as an HTML page made by the chosen
// details template, with its popup menu (template choice, refresh, copy, save as HTML or XML),
// link and picture clicks, the full-size picture window and cover pictures dropped onto it.
//
// The window embeds the panel, tells it the collection, the view level and where the current
// item comes from, calls ShowDetails whenever that may have changed and saves and refreshes
// when the panel reports a changed item.

#include "output/xsltransform.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class TDataItem;
class TfmFullSizeImage;
class TRegIniFile;
class TRootItem;
class TTemplate;
class TTemplateList;

// What a click on a link of the details page leads to. Links come from collection data that
// online sources fill, so only web and mail addresses and existing local documents are opened;
// nothing that could start a program.
struct TLinkTarget
{
    enum Kind { Ignore, OpenExternal, ShowPicture, Refuse };
    Kind Action = Refuse;
    // What to open: the web or mail address, or the local file as a file URL.
    QUrl Url;
    // The local file of a picture or document.
    QString LocalFile;
};

// Relative links are taken from baseFolder (the template folder).
TLinkTarget ClassifyLink(const QUrl& url, const QString& baseFolder);

// The HTML viewer of the panel: reports clicks on pictures and accepts dropped files.
class THtmlDetailsView final : public QTextBrowser
{
    Q_OBJECT

public:
    explicit THtmlDetailsView(QWidget* parent = nullptr);

    // Pictures of the page come from a small cache of decoded files, so that moving through the
    // list does not decode the same covers again; very large pictures are decoded smaller.
    QVariant loadResource(int type, const QUrl& name) override;

signals:
    // A picture of the page was clicked; src as written in the page.
    void ImageClicked(const QString& src);
    // Local files were dropped at pos (viewport coordinates).
    void FilesDropped(const QStringList& files, const QPoint& pos);
    // A link was clicked that is not on a picture.
    void LinkClicked(const QUrl& url);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString ImageAt(const QPoint& viewportPos) const;

    struct TCachedPicture
    {
        QString Path;
        QDateTime Modified;
        qint64 Size = 0;
        QImage Picture;
    };

    QPoint m_pressPos;
    QString m_pressImage;
    bool m_suppressLink = false;
    // Most recently used first.
    std::deque<TCachedPicture> m_pictures;
};

class TfrDetailsPanel final : public QWidget
{
    Q_OBJECT

public:
    // The template list and the settings are not owned and must outlive the panel.
    TfrDetailsPanel(TTemplateList& templates, TRegIniFile& settings, QWidget* parent = nullptr);
    ~TfrDetailsPanel() override;

    // ----- What the window tells the panel
    // The collection, or null while there is none.
    void SetRoot(TRootItem* root);
    // Answers the current item (a book or a section) or null.
    void SetCurrentItemSource(std::function<TDataItem*()> source);
    // 2 shows books through item templates, 3 sections through contents templates.
    void SetViewLevel(int level);
    int ViewLevel() const { return m_viewLevel; }

    // ----- Operations
    // Renders the current item, or hides the viewer when there is none. Does nothing while the
    // panel is collapsed to no height.
    void ShowDetails();
    // The limits of one rendering (the defaults are generous; tests take shorter ones).
    void SetTransformLimits(int timeLimitMs, qint64 memoryLimit) { m_xsl.SetLimits(timeLimitMs, memoryLimit); }
    // Fills the template choice of the popup menu and of every menu added with AddTemplateMenu.
    void BuildTemplateMenus();
    // Another menu (the Settings menu's "&Template for Details View") that BuildTemplateMenus fills.
    void AddTemplateMenu(QMenu* menu);
    // Makes the template at that position of the template list the one of the current level,
    // remembers it and renders with it.
    void SelectTemplate(int position);
    // The details template of the current level, or null.
    TTemplate* CurrentTemplate() const;
    // Its stylesheet's full path; empty without a template.
    QString CurrentXslPath() const;
    // Reads the template's stylesheet anew and renders.
    void RefreshTemplate();
    void CopyText();
    void SaveAsHtml();
    void SaveAsXml();
    // The full-size window shows the picture file (nothing for an empty name) and comes up.
    void ShowImage(const QString& file);
    // What a drop does: the first file waits for the choice of the drop menu opened at globalPos.
    void DropFiles(const QStringList& files, const QPoint& globalPos);
    // The drop menu's choices.
    void LinkFrontCover();
    void CopyFrontCover();
    // Saves the chosen template of each level (the window calls it when it closes).
    void SaveCurrent();

    // ----- Parts the window and tests reach
    THtmlDetailsView* htDetails() const { return m_view; }
    QMenu* pmDetailsView() const { return m_pmDetailsView; }
    QMenu* pmFrontCoverDrop() const { return m_pmFrontCoverDrop; }
    // acSelectXslTemplate, acRefreshTemplate, acCopyText, acSaveAsHTML, acSaveAsXML, or null.
    QAction* Action(const QString& name) const;
    // The print command goes into the popup menu after Copy.
    void SetPrintAction(QAction* action);
    // Created on first use.
    TfmFullSizeImage* ImageWindow();
    // The page last loaded into the viewer.
    QString PageText() const { return m_pageText; }
    QString DroppedFile() const { return m_droppedFile; }

signals:
    // The item's front cover and thumbnail changed; the window saves and refreshes.
    void ItemChanged(TDataItem* item);

protected:
    // A render skipped while the panel could not be seen is made up when it comes into sight.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RenderWhenPending();

    bool m_renderPending = false;
    TDataItem* CurrentItem() const;
    // The book that a cover dropped now belongs to.
    TDataItem* CurrentBook() const;
    bool EnsureStylesheet();
    void LoadPage(const QString& page);
    void ShowNotice(TDataItem* item);
    // The current template is not used at the next start.
    void RememberFailure();
    // The current stylesheet failed beyond repair in this session: remembered, and its page.
    QString Fail(const QString& error);
    void OnLinkClicked(const QUrl& url);
    void OnImageClicked(const QString& src);
    void FillTemplateMenu(QMenu* menu);
    bool SetFrontCover(TDataItem* book, const QString& file);
    QAction* AddAction(const QString& name, const QString& caption, const QString& hint);
    QString TemplateFolder() const;

    TTemplateList& m_templates;
    TRegIniFile& m_settings;
    TRootItem* m_root = nullptr;
    std::function<TDataItem*()> m_itemSource;
    int m_viewLevel = 2;
    // The contents level keeps its own choice; the book level's is the template list's.
    QString m_contentsTemplate;

    TXslTransform m_xsl;
    // The current template has dark colours of its own; other pages get the program's.
    bool m_templateHasAppearance = true;
    // The stylesheet last set up, whether that worked or not; empty when none was tried.
    QString m_setUpPath;
    bool m_setUp = false;
    // The stylesheet that failed in this session, and the page shown instead of it.
    QString m_failedPath;
    QString m_failedPage;
    // The largest page handed to the viewer.
    static constexpr qsizetype kMaxPageBytes = qsizetype(2) << 20;

    THtmlDetailsView* m_view;
    QLabel* m_notice;
    QMenu* m_pmDetailsView;
    QMenu* m_miTemplates;
    QMenu* m_pmFrontCoverDrop;
    std::vector<QPointer<QMenu>> m_templateMenus;
    std::vector<QAction*> m_actions;
    QAction* m_printSeparator = nullptr;
    QPointer<TfmFullSizeImage> m_imageWindow;
    QString m_pageText;
    QString m_droppedFile;
    QString m_lastSaveFolder;
};
