/*
 * Shows the selected item of the collection as an HTML page made by an XSL template, with a notice
 * bar above it for an ISBN whose check digit is wrong. ShowDetails does the work. It waits while
 * the panel is collapsed, keeps the stylesheet that EnsureStylesheet set up until the wanted path
 * changes, and swaps a template that failed for a stored error page for the rest of the run.
 * THtmlDetailsView turns link clicks, picture clicks and file drops into signals: links go through
 * ClassifyLink, pictures open the full-size window, and a dropped file can become the current
 * book's front cover. Level 3 keeps its own template choice apart from the other levels, and each
 * choice is written to the settings as soon as it is made.
 */
#include "shell/detailspanel.h"

#include "model/book.h"
#include "model/dataobject.h"
#include "model/modelsettings.h"
#include "model/rootitem.h"
#include "model/xmldocument.h"
#include "output/templates.h"
#include "uikit/dialogs.h"
#include "uikit/appearance.h"
#include "uikit/dmglobal.h"
#include "uikit/mainimages.h"
#include "uikit/templatemenus.h"
#include "shell/fullsizeimage.h"

#include <QTimer>
#include "util/helpers.h"
#include "util/regini.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace {

// Whether a template chooses its colours by the appearance parameter. Copies made before the Dark
// appearance existed, and the user's own templates, do not.
bool TemplateFollowsAppearance(const QString& xslPath)
{
    // A plain byte search through the whole file. A file that cannot be opened counts as not
    // following the appearance.
    QFile file(xslPath);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("$appearance");
}

// The page with the program's dark rules at the end of its style sheet (Qt's rich text reads one
// style element), so that they win over its light colours; the template file stays as it is.
QString WithDarkRules(const QString& page)
{
    // The dark rules are read from the resources once per run. If they cannot be read, nothing is
    // added.
    static const QString rules = [] {
        QFile file(QStringLiteral(":/shell/darkpage.css"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    QString result = page;
    // Inserting before the first closing style tag puts the rules last in the existing sheet.
    // Without one, a new style element goes right after <head> (6 characters), or in front of the
    // whole page when there is no head either.
    const qsizetype styleEnd = result.indexOf(QLatin1String("</style>"), 0, Qt::CaseInsensitive);
    if (styleEnd >= 0)
        return result.insert(styleEnd, rules);
    const QString element = QStringLiteral("<style type=\"text/css\">") + rules + QStringLiteral("</style>");
    const qsizetype head = result.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
    return head >= 0 ? result.insert(head + 6, element) : element + result;
}

const QString kXslSection = QStringLiteral("XSL");
// This settings value holds the info file name of the level-3 template.
const QString kContentsValue = QStringLiteral("Contents View Template");
const QString kDefaultContents = QStringLiteral("view_contents_details.cti");
const QString kProduct = QStringLiteral("Book");
const QString kView = QStringLiteral("view");

bool IsPictureSuffix(const QString& suffix)
{
    // The suffix is lower-cased before the lookup, so JPG and jpg both count.
    static const QStringList pictures
        = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
            QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("tif"), QStringLiteral("tiff")};
    return pictures.contains(suffix.toLower());
}

// Files a desktop opens in a reader or viewer, never in an interpreter.
bool IsDocumentSuffix(const QString& suffix)
{
    static const QStringList documents = {QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("htm"),
        QStringLiteral("html"), QStringLiteral("rtf"), QStringLiteral("odt"), QStringLiteral("ods"),
        QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"), QStringLiteral("xlsx"),
        QStringLiteral("epub"), QStringLiteral("mobi"), QStringLiteral("djvu"), QStringLiteral("cbz"),
        QStringLiteral("cbr"), QStringLiteral("csv"), QStringLiteral("md")};
    return documents.contains(suffix.toLower());
}

TSection* AsSection(TDataItem* item)
{
    return dynamic_cast<TSection*>(item);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TLinkTarget ClassifyLink(const QUrl& url, const QString& baseFolder)
{
    // The target starts with its default action. Each branch that sets nothing returns it as it
    // is.
    TLinkTarget target;
    const QString scheme = url.scheme().toLower();
    // Web links need a host and mail links need a path. Otherwise the default target is returned.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.isValid() && !url.host().isEmpty()) {
            target.Action = TLinkTarget::OpenExternal;
            target.Url = url;
        }
        return target;
    }
    if (scheme == QLatin1String("mailto")) {
        if (url.isValid() && !url.path().isEmpty()) {
            target.Action = TLinkTarget::OpenExternal;
            target.Url = url;
        }
        return target;
    }

    QString path;
    if (scheme == QLatin1String("file")) {
        path = url.toLocalFile();
    } else if (scheme.isEmpty()) {
        // A relative link in a template page, such as covers/a.jpg, is resolved against
        // baseFolder, which OnLinkClicked passes as the template folder.
        path = url.path();
        // An empty path or dummy.html is marked Ignore, so the click does nothing.
        if (path.isEmpty() || path == QLatin1String("dummy.html")) {
            target.Action = TLinkTarget::Ignore;
            return target;
        }
        if (!QDir::isAbsolutePath(path))
            path = QDir(baseFolder).filePath(path);
    } else {
        // javascript:, data:, smb:, application schemes and the like.
        return target;
    }

    // Only existing regular files go on. Folders and missing files return the default target.
    const QFileInfo info(path);
    if (!info.isFile())
        return target;
    // A link named like a document may point at a program.
    const QFileInfo real(info.canonicalFilePath());
    const QString suffix = info.suffix();
    // Through a symbolic link, the real file must have the same suffix: book.pdf that resolves to
    // run.sh returns the default target.
    if (suffix.compare(real.suffix(), Qt::CaseInsensitive) != 0)
        return target;
    // A picture is shown whatever its file mode. A document is opened only when the real file is
    // not executable, and every other suffix keeps the default action.
    if (IsPictureSuffix(suffix)) {
        target.Action = TLinkTarget::ShowPicture;
        target.LocalFile = real.absoluteFilePath();
    } else if (IsDocumentSuffix(suffix) && !real.isExecutable()) {
        target.Action = TLinkTarget::OpenExternal;
        target.LocalFile = real.absoluteFilePath();
        target.Url = QUrl::fromLocalFile(target.LocalFile);
    }
    return target;
}

// ---------------------------------------------------------------------------------------------

THtmlDetailsView::THtmlDetailsView(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("htDetails"));
    // The browser does not follow links itself. anchorClicked is passed on as LinkClicked for the
    // panel to classify.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setAcceptDrops(true);
    // Drops arrive at the viewport, so it must accept them as well as the widget.
    viewport()->setAcceptDrops(true);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // m_suppressLink is set only during a release that counted as a picture click.
        if (!m_suppressLink)
            emit LinkClicked(url);
    });
}

// Local picture files are read, scaled and cached here. Any other resource, or a file that fails
// to load, goes to QTextBrowser.
QVariant THtmlDetailsView::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource || !name.isLocalFile())
        return QTextBrowser::loadResource(type, name);
    const QFileInfo info(name.toLocalFile());
    if (!info.isFile())
        return QTextBrowser::loadResource(type, name);
    const QString path = info.absoluteFilePath();
    const QDateTime modified = info.lastModified();
    for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
        // An entry is used only when path, modification time and size all match, so a replaced
        // file is read again. A hit moves to the front.
        if (it->Path == path && it->Modified == modified && it->Size == info.size()) {
            TCachedPicture hit = std::move(*it);
            m_pictures.erase(it);
            m_pictures.push_front(std::move(hit));
            return m_pictures.front().Picture;
        }
    }
    // A picture larger than 1200 pixels on a side is read scaled down, keeping its aspect ratio:
    // 3000×2000 becomes 1200×800.
    constexpr int kLargest = 1200;
    QImageReader reader(path);
    // Applies the orientation stored in the file.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kLargest || size.height() > kLargest))
        reader.setScaledSize(size.scaled(kLargest, kLargest, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    if (picture.isNull())
        return QTextBrowser::loadResource(type, name);
    m_pictures.push_front({path, modified, info.size(), picture});
    // The 12 most recently used pictures are kept, and the least recently used one drops off the
    // back.
    if (m_pictures.size() > 12)
        m_pictures.pop_back();
    return picture;
}

QString THtmlDetailsView::ImageAt(const QPoint& viewportPos) const
{
    // imageAt works in document coordinates, so the scroll offsets are added to the viewport
    // position.
    const QPointF documentPos(
        viewportPos.x() + horizontalScrollBar()->value(), viewportPos.y() + verticalScrollBar()->value());
    return document()->documentLayout()->imageAt(documentPos);
}

void THtmlDetailsView::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    // Only a left press on a picture remembers its source.
    m_pressImage = event->button() == Qt::LeftButton ? ImageAt(m_pressPos) : QString();
    QTextBrowser::mousePressEvent(event);
}

void THtmlDetailsView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // It is a picture click when press and release lie within 3 pixels (Manhattan distance) of
    // each other and over the same picture.
    const bool imageClick = event->button() == Qt::LeftButton && !m_pressImage.isEmpty()
        && (pos - m_pressPos).manhattanLength() < 4 && ImageAt(pos) == m_pressImage;
    // A picture inside a link counts as a picture click only.
    m_suppressLink = imageClick;
    QTextBrowser::mouseReleaseEvent(event);
    // Reset right after the base class has handled the release, during which anchorClicked may be
    // emitted.
    m_suppressLink = false;
    // Copied before the member is cleared, so the signal still carries the source.
    const QString image = m_pressImage;
    m_pressImage.clear();
    if (imageClick)
        emit ImageClicked(image);
}

namespace {

QStringList LocalFiles(const QMimeData* mime)
{
    // Only local file URLs are listed; other URLs in the same drag are left out.
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

bool AcceptFileDrag(QDropEvent* event)
{
    if (LocalFiles(event->mimeData()).isEmpty())
        return false;
    // Copy is preferred over link. A drag that offers neither is refused.
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    event->accept();
    return true;
}

} // namespace

void THtmlDetailsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!AcceptFileDrag(event))
        event->ignore();
}

void THtmlDetailsView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!AcceptFileDrag(event))
        event->ignore();
}

void THtmlDetailsView::dropEvent(QDropEvent* event)
{
    const QStringList files = LocalFiles(event->mimeData());
    // Checked again on the drop. The position is in viewport coordinates, and the panel maps it to
    // global ones.
    if (files.isEmpty() || !AcceptFileDrag(event)) {
        event->ignore();
        return;
    }
    emit FilesDropped(files, event->position().toPoint());
}

// ---------------------------------------------------------------------------------------------

TfrDetailsPanel::TfrDetailsPanel(TTemplateList& templates, TRegIniFile& settings, QWidget* parent)
    : QWidget(parent)
    , m_templates(templates)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("frDetails"));
    // When TemplateFailedBefore reports the saved level-3 template, the default is used instead
    // and the failure record is cleared.
    m_contentsTemplate = m_settings.ReadString(kXslSection, kContentsValue, kDefaultContents);
    if (TemplateFailedBefore(m_settings, m_contentsTemplate)) {
        m_contentsTemplate = kDefaultContents;
        ForgetTemplateFailure(m_settings);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Points out what the templates cannot know to show (an ISBN whose check digit is wrong).
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("lbDetailsNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setContentsMargins(6, 3, 6, 3);
    m_notice->setStyleSheet(QStringLiteral("background: #fff4ce; color: #5c4300;"));
    m_notice->hide();
    layout->addWidget(m_notice);
    m_view = new THtmlDetailsView(this);
    // The panel watches the viewport's paint events so that it can run a render that had to wait.
    m_view->viewport()->installEventFilter(this);
    m_view->setFrameShape(QFrame::StyledPanel);
    m_view->setFrameShadow(QFrame::Sunken);
    QPalette palette = m_view->palette();
    // The view's base stays white whatever the palette. In the dark appearance the page itself
    // carries the dark rules.
    palette.setColor(QPalette::Base, Qt::white);
    m_view->setPalette(palette);
    layout->addWidget(m_view);
    const QString folder = TemplateFolder();
    if (!folder.isEmpty()) {
        m_view->setSearchPaths({folder});
        // Relative picture and link paths resolve against the template folder. The trailing slash
        // makes the folder itself the base, not its parent.
        m_view->document()->setBaseUrl(QUrl::fromLocalFile(folder + u'/'));
    }
    connect(m_view, &THtmlDetailsView::LinkClicked, this, &TfrDetailsPanel::OnLinkClicked);
    connect(m_view, &THtmlDetailsView::ImageClicked, this, &TfrDetailsPanel::OnImageClicked);
    connect(m_view, &THtmlDetailsView::FilesDropped, this, [this](const QStringList& files, const QPoint& pos) {
        DropFiles(files, m_view->viewport()->mapToGlobal(pos));
    });

    QAction* acSelectXslTemplate = AddAction(QStringLiteral("acSelectXslTemplate"),
        QStringLiteral("&Template for Details View"), QStringLiteral("Select Template for Details View"));
    QAction* acRefreshTemplate = AddAction(QStringLiteral("acRefreshTemplate"), QStringLiteral("&Refresh Template"),
        QStringLiteral("Refresh XSL Template"));
    QAction* acCopyText
        = AddAction(QStringLiteral("acCopyText"), QStringLiteral("&Copy"), QStringLiteral("Copy Selected Text"));
    acCopyText->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // The shortcut works only while the focus is in the panel or its children. Adding the action
    // to the panel lets it fire while the menu is closed.
    acCopyText->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acCopyText);
    QAction* acSaveAsHTML = AddAction(
        QStringLiteral("acSaveAsHTML"), QStringLiteral("Save as &HTML..."), QStringLiteral("Save as HTML..."));
    QAction* acSaveAsXML
        = AddAction(QStringLiteral("acSaveAsXML"), QStringLiteral("Save as X&ML..."), QStringLiteral("Save as XML..."));
    acSelectXslTemplate->setIcon(ThemeIcon(QStringLiteral("view-preview")));
    acRefreshTemplate->setIcon(ThemeIcon(QStringLiteral("view-refresh")));
    acCopyText->setIcon(ThemeIcon(QStringLiteral("edit-copy")));
    acSaveAsHTML->setIcon(ThemeIcon(QStringLiteral("document-save-as")));
    acSaveAsXML->setIcon(ThemeIcon(QStringLiteral("document-save-as")));
    connect(acRefreshTemplate, &QAction::triggered, this, &TfrDetailsPanel::RefreshTemplate);
    connect(acCopyText, &QAction::triggered, this, &TfrDetailsPanel::CopyText);
    connect(acSaveAsHTML, &QAction::triggered, this, &TfrDetailsPanel::SaveAsHtml);
    connect(acSaveAsXML, &QAction::triggered, this, &TfrDetailsPanel::SaveAsXml);

    m_pmDetailsView = new QMenu(this);
    m_pmDetailsView->setObjectName(QStringLiteral("pmDetailsView"));
    // The template choice hangs below acSelectXslTemplate, which has no effect of its own.
    m_miTemplates = new QMenu(m_pmDetailsView);
    m_miTemplates->setObjectName(QStringLiteral("miDetailsTemplates"));
    acSelectXslTemplate->setMenu(m_miTemplates);
    m_pmDetailsView->addAction(acSelectXslTemplate);
    m_pmDetailsView->addAction(acRefreshTemplate);
    m_pmDetailsView->addSeparator();
    m_pmDetailsView->addAction(acCopyText);
    // Kept so that SetPrintAction can insert a print action just before it.
    m_printSeparator = m_pmDetailsView->addSeparator();
    m_pmDetailsView->addAction(acSaveAsHTML);
    m_pmDetailsView->addAction(acSaveAsXML);
    // The panel's own submenu comes first. AddTemplateMenu adds more, and all of them are refilled
    // when the level changes.
    m_templateMenus.emplace_back(m_miTemplates);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Copy is enabled only while the view has a selection, which is checked each time the menu
        // opens.
        Action(QStringLiteral("acCopyText"))->setEnabled(m_view->textCursor().hasSelection());
        m_pmDetailsView->popup(m_view->viewport()->mapToGlobal(pos));
    });

    m_pmFrontCoverDrop = new QMenu(this);
    m_pmFrontCoverDrop->setObjectName(QStringLiteral("pmFrontCoverDrop"));
    QAction* miLink = m_pmFrontCoverDrop->addAction(QStringLiteral("Link to dropped file"));
    miLink->setObjectName(QStringLiteral("miLinkFrontCover"));
    miLink->setIcon(ThemeIcon(QStringLiteral("insert-link")));
    QAction* miCopy
        = m_pmFrontCoverDrop->addAction(QStringLiteral("Copy dropped file to default image folder, then link"));
    miCopy->setObjectName(QStringLiteral("miCopyFrontCover"));
    miCopy->setIcon(ThemeIcon(QStringLiteral("edit-copy")));
    connect(miLink, &QAction::triggered, this, &TfrDetailsPanel::LinkFrontCover);
    connect(miCopy, &QAction::triggered, this, &TfrDetailsPanel::CopyFrontCover);

    // Hidden until ShowDetails has a page to show.
    m_view->hide();
}

TfrDetailsPanel::~TfrDetailsPanel() = default;

QAction* TfrDetailsPanel::AddAction(const QString& name, const QString& caption, const QString& hint)
{
    // Actions go into m_actions so that Action can find them by object name. Here they are not
    // added to the panel.
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    m_actions.push_back(action);
    return action;
}

QAction* TfrDetailsPanel::Action(const QString& name) const
{
    // A linear search, null for an unknown name.
    for (QAction* action : m_actions) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

void TfrDetailsPanel::SetPrintAction(QAction* action)
{
    m_pmDetailsView->insertAction(m_printSeparator, action);
}

QString TfrDetailsPanel::TemplateFolder() const
{
    return m_templates.TemplateFolder();
}

void TfrDetailsPanel::SetRoot(TRootItem* root)
{
    m_root = root;
    // Losing the collection hides the view and forgets a dropped file that was waiting. A new root
    // does not render by itself.
    if (!root) {
        m_view->hide();
        m_droppedFile.clear();
    }
}

void TfrDetailsPanel::SetCurrentItemSource(std::function<TDataItem*()> source)
{
    m_itemSource = std::move(source);
}

void TfrDetailsPanel::SetViewLevel(int level)
{
    // Level 3 uses its own template, so the menus are refilled only when the level really changes.
    if (level == m_viewLevel)
        return;
    m_viewLevel = level;
    BuildTemplateMenus();
}

TDataItem* TfrDetailsPanel::CurrentItem() const
{
    // Unlike CurrentBook, this climbs at most one owner, and it returns the section itself when
    // its owner is not a data item.
    TDataItem* item = m_itemSource ? m_itemSource() : nullptr;
    // At book level a selected section stands for its book.
    if (item && m_viewLevel != 3 && AsSection(item)) {
        if (auto* owner = dynamic_cast<TDataItem*>(item->Owner()))
            return owner;
    }
    return item;
}

TDataItem* TfrDetailsPanel::CurrentBook() const
{
    TDataItem* item = m_itemSource ? m_itemSource() : nullptr;
    // Climbs through nested sections up to the first owner that is not a section. A section whose
    // owner is not a data item gives null, so a cover drop then does nothing.
    while (item && AsSection(item)) {
        auto* owner = dynamic_cast<TDataItem*>(item->Owner());
        if (!owner)
            return nullptr;
        item = owner;
    }
    return item;
}

// ----- Templates

TTemplate* TfrDetailsPanel::CurrentTemplate() const
{
    // Level 3 looks up its template by the saved info file name. The other levels use the list's
    // current details template.
    if (m_viewLevel == 3)
        return m_templates.FindByInfoFile(m_contentsTemplate);
    return m_templates.CurrentDetailsTemplate();
}

QString TfrDetailsPanel::CurrentXslPath() const
{
    const TTemplate* current = CurrentTemplate();
    // Empty when no template is found, and EnsureStylesheet then counts the setup as failed.
    return current ? QDir(TemplateFolder()).filePath(current->XslFileName) : QString();
}

void TfrDetailsPanel::FillTemplateMenu(QMenu* menu)
{
    ::FillTemplateMenu(m_templates, menu, CurrentTemplate(), m_viewLevel, kView, kProduct);
    for (QAction* entry : menu->actions()) {
        // Each entry's data is its position in the template list, which SelectTemplate receives.
        const int position = entry->data().toInt();
        connect(entry, &QAction::triggered, this, [this, position] { SelectTemplate(position); });
    }
}

void TfrDetailsPanel::BuildTemplateMenus()
{
    // A QPointer turns null when its menu is deleted. Such entries are skipped but stay in the
    // list.
    for (const QPointer<QMenu>& menu : m_templateMenus) {
        if (menu)
            FillTemplateMenu(menu);
    }
}

void TfrDetailsPanel::AddTemplateMenu(QMenu* menu)
{
    m_templateMenus.emplace_back(menu);
    FillTemplateMenu(menu);
}

void TfrDetailsPanel::SelectTemplate(int position)
{
    // A position with no template does nothing.
    TTemplate* chosen = m_templates.TemplateOfEntry(position);
    if (!chosen)
        return;
    if (m_viewLevel == 3) {
        // Level 3 stores an info file name, while the other levels change the list's selection, so
        // the two choices are kept apart.
        m_contentsTemplate = chosen->InfoFileName;
    } else {
        m_templates.SelectByIndex(position);
    }
    ForgetTemplateFailure(m_settings);
    // Chosen again on purpose: it is given another chance.
    m_failedPath.clear();
    // Kept at once: the choice survives a program that does not end normally.
    SaveCurrent();
    // The menus stay as they are (one of them is being clicked); only their checks follow.
    for (const QPointer<QMenu>& menu : m_templateMenus) {
        if (!menu)
            continue;
        for (QAction* entry : menu->actions())
            entry->setChecked(entry->data().toInt() == position);
    }
    // Forces a new stylesheet setup, so the chosen template is loaded even when the path is the
    // same as before.
    RefreshTemplate();
}

void TfrDetailsPanel::SaveCurrent()
{
    m_templates.SaveCurrent();
    m_settings.WriteString(kXslSection, kContentsValue, m_contentsTemplate);
}

bool TfrDetailsPanel::EnsureStylesheet()
{
    const QString wanted = CurrentXslPath();
    // The setup runs once per path. Later calls with the same path return the stored result, a
    // failure included, until RefreshTemplate clears m_setUp.
    if (!m_setUp || wanted != m_setUpPath) {
        m_setUp = true;
        m_setUpPath = wanted;
        // A failure leaves the processor without a stylesheet: the error page shows until the
        // template is changed or refreshed.
        if (wanted.isEmpty() || !m_xsl.SetStylesheet(wanted)) {
            m_xsl.ClearStylesheet();
            if (!wanted.isEmpty())
                RememberFailure();
        }
        // Found out again for every new path. An empty or unreadable path gives false.
        m_templateHasAppearance = TemplateFollowsAppearance(wanted);
    }
    return m_xsl.HasStylesheet();
}

void TfrDetailsPanel::RefreshTemplate()
{
    // A stylesheet that failed at setup is tried again. A template whose transform failed keeps
    // its error page, because m_failedPath is not cleared here.
    m_setUp = false;
    ShowDetails();
}

// ----- Rendering

void TfrDetailsPanel::RenderWhenPending()
{
    // Runs at most once per wait. The render is queued, so it happens after the current paint or
    // resize event has finished.
    if (!m_renderPending)
        return;
    m_renderPending = false;
    QTimer::singleShot(0, this, [this] { ShowDetails(); });
}

bool TfrDetailsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The viewer paints as soon as the panel comes into sight (first exposure of the window, a
    // splitter opened again): then is the time for a render that had to wait.
    if (watched == m_view->viewport() && event->type() == QEvent::Paint)
        RenderWhenPending();
    return QWidget::eventFilter(watched, event);
}

void TfrDetailsPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window lays the panel out after it first asked for a page, and a collapsed panel
    // gets its height back when opened.
    if (height() > 0)
        RenderWhenPending();
}

void TfrDetailsPanel::ShowDetails()
{
    // A collapsed panel is not rendered; opening it again renders on the next update. A splitter
    // moves a collapsed part out of sight rather than making it smaller.
    if (isVisible() && (height() == 0 || visibleRegion().isEmpty())) {
        m_renderPending = true;
        return;
    }
    m_renderPending = false;
    // Without a root no item is asked for, so the notice is cleared and the view blanked.
    TDataItem* item = m_root ? CurrentItem() : nullptr;
    ShowNotice(item);
    if (!item) {
        // Blank, not the page of a book that is no longer selected.
        LoadPage(QString());
        m_view->hide();
        return;
    }
    try {
        QString page;
        if (!m_failedPath.isEmpty() && CurrentXslPath() == m_failedPath) {
            // A template that failed once is not run again while the program runs: a runaway one
            // would cost its whole time limit at every selection.
            page = m_failedPage;
        } else if (EnsureStylesheet()) {
            TXmlDocPtr doc = NewXmlDocument();
            BuildXMLDocument(doc.get(), *m_root, *item, m_xsl.StylesheetPath());
            // The template gets the panel's size less the frame and document margin on both sides:
            // a 400-pixel-high panel with frame 1 and margin 4 gets a pageheight of 390.
            const int margin = m_view->frameWidth() + int(m_view->document()->documentMargin());
            // Parameters from the last render are dropped before the three that templates read are
            // set.
            m_xsl.ClearParameters();
            m_xsl.SetParameter(
                QStringLiteral("appearance"), IsDarkAppearance() ? QStringLiteral("dark") : QStringLiteral("light"));
            m_xsl.SetParameter(QStringLiteral("pageheight"), double(std::max(0, height() - 2 * margin)));
            m_xsl.SetParameter(QStringLiteral("pagewidth"), double(std::max(0, width() - 2 * margin)));
            QString error;
            if (!m_xsl.Apply(doc.get(), &error)) {
                const TXslTransform::TStop stop = m_xsl.LastStop();
                // Only the time and memory limits lead to the error page that Fail keeps for the
                // rest of the run. Any other stop returns before LoadPage.
                if (stop != TXslTransform::TStop::TimeLimit && stop != TXslTransform::TStop::MemoryLimit) {
                    // Not used again at the next start; the last page stays in place.
                    RememberFailure();
                    return;
                }
                page = Fail(error);
            } else if (m_xsl.ResultBytes().size() > kMaxPageBytes) {
                // Laying out a page this large would hold the window for minutes.
                page = Fail(QStringLiteral("The page it made holds %1 MB; the details panel shows at most %2 MB.")
                                .arg(double(m_xsl.ResultBytes().size()) / (1 << 20), 0, 'f', 1)
                                .arg(kMaxPageBytes >> 20));
            } else {
                page = m_xsl.ResultString();
                // The dark rules are added only for templates that do not read the appearance
                // parameter themselves.
                if (IsDarkAppearance() && !m_templateHasAppearance)
                    page = WithDarkRules(page);
            }
        } else {
            // The setup failed, and the error page names the path that was tried.
            page = StylesheetErrorPage(m_setUpPath);
        }
        LoadPage(page);
        m_view->show();
    } catch (...) {
        // The viewer keeps what it showed.
    }
}

void TfrDetailsPanel::RememberFailure()
{
    // Recorded under the template's info file name, which the constructor checks at the next
    // start.
    if (const TTemplate* current = CurrentTemplate())
        RememberTemplateFailure(m_settings, current->InfoFileName);
}

QString TfrDetailsPanel::Fail(const QString& error)
{
    RememberFailure();
    // The failing path and its page are kept. ShowDetails serves this page, instead of running the
    // template, while the current path is the same.
    m_failedPath = m_xsl.StylesheetPath();
    m_failedPage = QStringLiteral("<HTML><BODY>Error in stylesheet %1.<br>%2<p>This template is not used again "
                                  "while the program runs. Choose another one under Settings | Template for "
                                  "Details View, or in this panel's popup menu.</p></BODY></HTML>")
                       .arg(m_failedPath.toHtmlEscaped(), error.toHtmlEscaped());
    return m_failedPage;
}

void TfrDetailsPanel::ShowNotice(TDataItem* item)
{
    const auto* book = dynamic_cast<const TBook*>(item);
    // A section's owner is tried as the book; deeper nesting is not climbed.
    if (!book && item)
        book = dynamic_cast<const TBook*>(item->Owner());
    QChar expected;
    // HasWrongISBNCheckDigit also gives the expected digit for the notice. Otherwise the bar is
    // hidden.
    const bool wrong = book && HasWrongISBNCheckDigit(book->ISBN, &expected);
    m_notice->setText(wrong ? QStringLiteral("The check digit of ISBN %1 is wrong: it should be %2.")
                                  .arg(book->ISBN, expected)
                            : QString());
    m_notice->setVisible(wrong);
}

void TfrDetailsPanel::LoadPage(const QString& page)
{
    // The page text is kept for Save as HTML, which writes it as it was made, not as setHtml
    // displays it.
    m_pageText = page;
    m_view->setHtml(page);
}

// ----- Clicks

void TfrDetailsPanel::OnLinkClicked(const QUrl& url)
{
    // A bare #fragment link scrolls within the page and never reaches ClassifyLink.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        m_view->scrollToAnchor(url.fragment());
        return;
    }
    const TLinkTarget target = ClassifyLink(url, TemplateFolder());
    switch (target.Action) {
    case TLinkTarget::Ignore:
        break;
    case TLinkTarget::OpenExternal:
        QDesktopServices::openUrl(target.Url);
        break;
    case TLinkTarget::ShowPicture:
        ShowImage(target.LocalFile);
        break;
    // Tells the user why nothing was opened.
    case TLinkTarget::Refuse:
        ShowInfo(QStringLiteral("The link %1 was not opened: only web pages, mail addresses and existing "
                                "documents are opened from the details view.")
                     .arg(url.toDisplayString()),
            window());
        break;
    }
}

void TfrDetailsPanel::OnImageClicked(const QString& src)
{
    const QUrl url(src);
    QString file;
    // A local file URL is used as it is, and a source without a scheme resolves against the
    // template folder. Any other scheme gives no file.
    if (url.isLocalFile())
        file = url.toLocalFile();
    else if (url.scheme().isEmpty())
        file = QDir(TemplateFolder()).filePath(url.path());
    // Pictures from the web are not fetched.
    if (!file.isEmpty())
        ShowImage(file);
}

TfmFullSizeImage* TfrDetailsPanel::ImageWindow()
{
    // Created on first use as the panel's child, then reused.
    if (!m_imageWindow)
        m_imageWindow = new TfmFullSizeImage(&m_settings, this);
    return m_imageWindow;
}

void TfrDetailsPanel::ShowImage(const QString& file)
{
    TfmFullSizeImage* imageWindow = ImageWindow();
    imageWindow->ShowImage(file);
    // The window is raised only when it reports a file name after ShowImage.
    if (!imageWindow->FileName().isEmpty()) {
        imageWindow->show();
        imageWindow->raise();
    }
}

// ----- Copy and save

void TfrDetailsPanel::CopyText()
{
    m_view->copy();
}

void TfrDetailsPanel::SaveAsHtml()
{
    TFileDialogOptions options;
    options.Title = QStringLiteral("Save Details");
    // Both save dialogs start in the folder saved to last, which is kept while the panel lives.
    options.Folder = m_lastSaveFolder;
    options.Filter = QStringLiteral("HTML files (*.htm *.html)");
    options.DefaultSuffix = QStringLiteral("html");
    const QString file = GetSaveFileName(options, window());
    if (file.isEmpty())
        return;
    m_lastSaveFolder = QFileInfo(file).absolutePath();
    QSaveFile out(file);
    // The page as it was loaded, with the dark rules when they were added.
    const QByteArray bytes = m_pageText.toUtf8();
    // Any failing step reports QSaveFile's error. The target is replaced only on commit, after all
    // bytes were written.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        ShowError(QStringLiteral("Cannot write file %1: %2").arg(file, out.errorString()), window());
}

void TfrDetailsPanel::SaveAsXml()
{
    if (!m_root)
        return;
    TFileDialogOptions options;
    options.Title = QStringLiteral("Save Details");
    options.Folder = m_lastSaveFolder;
    options.Filter = QStringLiteral("XML files (*.xml)");
    options.DefaultSuffix = QStringLiteral("xml");
    const QString file = GetSaveFileName(options, window());
    if (file.isEmpty())
        return;
    m_lastSaveFolder = QFileInfo(file).absolutePath();
    TXmlDocPtr doc = NewXmlDocument();
    // The stylesheet path is not passed here. Without a current item, the overload that takes only
    // the root is used.
    if (TDataItem* item = CurrentItem())
        BuildXMLDocument(doc.get(), *m_root, *item);
    else
        BuildXMLDocument(doc.get(), *m_root);
    QString error;
    if (!SaveXmlToFile(doc.get(), file, &error))
        ShowError(error, window());
}

// ----- Dropped covers

void TfrDetailsPanel::DropFiles(const QStringList& files, const QPoint& globalPos)
{
    if (files.isEmpty())
        return;
    // Only the first dropped file is offered; the others are dropped.
    m_droppedFile = files.first();
    // The choices stay in the menu but are disabled when no book is current.
    const bool haveBook = m_root && CurrentBook();
    for (QAction* choice : m_pmFrontCoverDrop->actions())
        choice->setEnabled(haveBook);
    m_pmFrontCoverDrop->popup(globalPos);
}

bool TfrDetailsPanel::SetFrontCover(TDataItem* book, const QString& file)
{
    QImage thumbnail;
    // The file must yield a 32-pixel thumbnail, so a file that is not a picture is turned down
    // before the book changes.
    if (!MakeThumbnail(file, nullptr, thumbnail, true, 32))
        return false;
    book->SetFrontImageFile(file);
    const TThumbnail picture = ImageToThumbnail(thumbnail);
    book->SetThumbnail(&picture);
    return true;
}

void TfrDetailsPanel::LinkFrontCover()
{
    m_pmFrontCoverDrop->hide();
    TDataItem* book = m_root ? CurrentBook() : nullptr;
    // The dropped file is taken and cleared at once, whatever happens next.
    const QString file = std::exchange(m_droppedFile, QString());
    if (book && !file.isEmpty() && SetFrontCover(book, QFileInfo(file).absoluteFilePath()))
        emit ItemChanged(book);
    else
        ShowDetails();
}

void TfrDetailsPanel::CopyFrontCover()
{
    m_pmFrontCoverDrop->hide();
    TDataItem* book = m_root ? CurrentBook() : nullptr;
    // Unlike LinkFrontCover, the dropped file is cleared only after the copy has worked.
    const QString file = m_droppedFile;
    if (!book || file.isEmpty())
        return;
    // Nothing happens when no image folder is set.
    const QString folder = ModelSettings().ImageFolder;
    QImage probe;
    // Only pictures are copied into the image folder.
    if (folder.isEmpty() || !MakeThumbnail(file, nullptr, probe, true, 32))
        return;
    // Creates the image folder and any missing parents.
    QDir().mkpath(folder);
    const QString target = FreeImageFileName(folder, file);
    // The chosen place is free or already holds this picture; nothing is ever replaced.
    if (!QFileInfo::exists(target) && !QFile::copy(file, target)) {
        ShowError(QStringLiteral("Cannot copy %1 to %2.").arg(file, target), window());
        return;
    }
    m_droppedFile.clear();
    // The book links to the copy in the image folder, not to the dropped file.
    if (SetFrontCover(book, QFileInfo(target).absoluteFilePath()))
        emit ItemChanged(book);
}
