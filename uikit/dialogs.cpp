/*
 * Provides the program's message boxes, file, folder and text prompts, and its modal dialog
 * runner, each of which can be redirected to a TDialogHook. While a hook is current, each call
 * passes a line to the hook's Record and takes a queued answer, file name, text or per-dialog
 * action instead of showing anything. ExecModal also sets each dialog's tab order to follow its
 * layouts and gives labelled controls accessible names. TMessageBoxReporter and TReporterScope
 * route IReporter calls to these same functions.
 */
#include "dialogs.h"

#include "util/helpers.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <tuple>

namespace {

// Pointer to the newest live hook. Each hook keeps the one before it, so together they form a
// stack.
TDialogHook*& CurrentHook()
{
    static TDialogHook* hook = nullptr;
    return hook;
}

// Texts read from older collections may still hold "\r\n"; a message box wants plain line feeds.
QString Plain(const QString& text)
{
    // ReadableMessage first shortens overlong lines; then each "\r\n" becomes "\n".
    QString result = ReadableMessage(text);
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return result;
}

QWidget* Owner(QWidget* owner)
{
    // Without an owner, the active window is used. This may be null when no window of the program
    // is active.
    return owner ? owner : QApplication::activeWindow();
}

QMessageBox::StandardButton Box(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton, QWidget* owner)
{
    // exec returns the StandardButton the user chose, which is cast back here.
    QMessageBox box(icon, GetApplicationTitle(), Plain(text), buttons, Owner(owner));
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

// The hook that was current before is kept and restored by the destructor. Hooks must therefore be
// destroyed in the reverse order of their creation.
TDialogHook::TDialogHook()
    : m_previous(CurrentHook())
{
    CurrentHook() = this;
}

TDialogHook::~TDialogHook()
{
    CurrentHook() = m_previous;
}

TDialogHook* TDialogHook::Current()
{
    return CurrentHook();
}

// Answers are consumed first in, first out. An empty queue gives nullopt, and each caller picks
// its own default.
std::optional<IReporter::Answer> TDialogHook::TakeAnswer()
{
    if (m_answers.empty())
        return std::nullopt;
    const IReporter::Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::optional<QString> TDialogHook::TakeFile()
{
    if (m_files.empty())
        return std::nullopt;
    QString file = m_files.front();
    m_files.pop_front();
    return file;
}

std::optional<QString> TDialogHook::TakeText()
{
    if (m_texts.empty())
        return std::nullopt;
    QString text = m_texts.front();
    m_texts.pop_front();
    return text;
}

// Actions are queued per dialog object name. Each ExecModal of that name consumes one.
std::optional<TDialogHook::TDialogAction> TDialogHook::TakeDialogAction(const QString& objectName)
{
    auto found = m_dialogs.find(objectName);
    if (found == m_dialogs.end() || found->empty())
        return std::nullopt;
    TDialogAction action = std::move(found->front());
    found->pop_front();
    return action;
}

void TDialogHook::AcceptDialog(const QString& objectName, std::function<void(QDialog&)> fill)
{
    // fill may close the dialog itself; in that case nothing more is done.
    OnDialog(objectName, [fill = std::move(fill)](QDialog& dialog) {
        if (fill)
            fill(dialog);
        if (!dialog.isVisible())
            return;
        // OK as the user presses it, so that the dialog's own checks run.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            const QString name = button->objectName();
            if (button->isVisible() && button->isEnabled()
                && (name == QLatin1String("btOk") || name == QLatin1String("btOK"))) {
                // If the dialog's checks refuse, it stays open. ExecModal then records it as not
                // handled and rejects it.
                button->click();
                return;
            }
        }
        dialog.accept();
    });
}

void TDialogHook::CancelDialog(const QString& objectName)
{
    OnDialog(objectName, [](QDialog& dialog) { dialog.reject(); });
}

// Texts of up to 300 characters are returned unchanged. In a longer text, each line over 300
// characters keeps its first 140 and last 140 characters with an ellipsis between: a 500-character
// line becomes 281 characters. Shorter lines stay whole.
QString ReadableMessage(const QString& text)
{
    constexpr qsizetype kLongest = 300;
    constexpr qsizetype kKept = 140;
    if (text.size() <= kLongest)
        return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.size() > kLongest)
            line = line.left(kKept) + QChar(0x2026) + line.right(kKept);
    }
    return lines.join(QLatin1Char('\n'));
}

int TDialogHook::PendingDialogs() const
{
    int count = 0;
    // Total of queued dialog actions not yet consumed, across all names.
    for (const auto& queue : m_dialogs)
        count += int(queue.size());
    return count;
}

namespace {

// Declared ahead because CollectWidget and CollectLaidOut call each other.
void CollectLaidOut(QLayout* layout, QList<QWidget*>& order);

void CollectWidget(QWidget* widget, QList<QWidget*>& order)
{
    // Separate windows, such as nested dialogs, are not part of this window's tab chain.
    if (widget->isWindow())
        return;
    // A control is a widget that takes Tab focus itself rather than handing focus to a proxy.
    const bool control = (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        // A tab widget contributes its tab bar first, then each page in tab order. Hidden pages
        // are walked too, as a stack's pages are.
        order << tabs->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            CollectWidget(tabs->widget(i), order);
    } else if (auto* stack = qobject_cast<QStackedWidget*>(widget)) {
        for (int i = 0; i < stack->count(); ++i)
            CollectWidget(stack->widget(i), order);
    } else if (auto* splitter = qobject_cast<QSplitter*>(widget)) {
        for (int i = 0; i < splitter->count(); ++i)
            CollectWidget(splitter->widget(i), order);
    } else if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (control)
            order << scroll;
        if (scroll->widget())
            CollectWidget(scroll->widget(), order);
    } else if (widget->layout()) {
        // A focusable widget with its own layout counts as one control, followed by the controls
        // inside it.
        if (control) // a check box group
            order << widget;
        CollectLaidOut(widget->layout(), order);
    } else if (control) {
        order << widget;
    }
}

void CollectItem(QLayoutItem* item, QList<QWidget*>& order)
{
    if (QWidget* widget = item->widget())
        CollectWidget(widget, order);
    else if (QLayout* layout = item->layout())
        CollectLaidOut(layout, order);
}

// The controls a layout places, in reading order: rows top to bottom, each left to right.
void CollectLaidOut(QLayout* layout, QList<QWidget*>& order)
{
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // Grid items are sorted by their top-left cell, row then column; spans play no part.
        // stable_sort keeps insertion order for items that start in the same cell.
        std::vector<std::tuple<int, int, QLayoutItem*>> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            cells.emplace_back(row, column, grid->itemAt(i));
        }
        std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
        });
        for (const auto& cell : cells)
            CollectItem(std::get<2>(cell), order);
        return;
    }
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // Within each form row the label comes first, then the field, then any item spanning
            // both.
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole}) {
                if (QLayoutItem* item = form->itemAt(row, role))
                    CollectItem(item, order);
            }
        }
        return;
    }
    QList<QLayoutItem*> items;
    for (int i = 0; i < layout->count(); ++i)
        items << layout->itemAt(i);
    // Reversed box layouts show their first item last, so the list is flipped to match the screen.
    if (auto* box = qobject_cast<QBoxLayout*>(layout);
        box && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop))
        std::reverse(items.begin(), items.end());
    for (QLayoutItem* item : items)
        CollectItem(item, order);
}

} // namespace

void OrderTabsAsLaidOut(QWidget& root)
{
    if (!root.layout())
        return;
    QList<QWidget*> order;
    CollectLaidOut(root.layout(), order);
    // Duplicates are dropped, and each widget keeps its first position.
    QList<QWidget*> unique;
    for (QWidget* widget : order) {
        if (!unique.contains(widget))
            unique << widget;
    }
    // Neighbours are chained pairwise: for A, B, C this sets A before B, then B before C.
    for (qsizetype i = 1; i < unique.size(); ++i)
        QWidget::setTabOrder(unique[i - 1], unique[i]);
}

void NameLabelledControls(QWidget& root)
{
    for (QLabel* label : root.findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        // A label hidden on purpose names nothing; one on a page not shown yet still does.
        if (!buddy || (label->isHidden() && label->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            continue;
        QString name = label->text();
        // Mnemonic markers are removed while literal ampersands are kept. "\x01" holds each
        // escaped "&&" meanwhile, so "&Save && close:" becomes "Save & close:" and then loses the
        // colon.
        name.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
        name.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        name = name.trimmed();
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        if (name.isEmpty())
            continue;
        QList<QWidget*> controls {buddy};
        // Descendants are included so that the focusable inner parts of a compound editor share
        // the label's name.
        controls += buddy->findChildren<QWidget*>();
        // A label on one part of a group (the year of a date) names the other parts too.
        if (!buddy->property(kAccessiblePart).toString().isEmpty() && buddy->parentWidget()) {
            for (QWidget* part : buddy->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (part != buddy && !part->property(kAccessiblePart).toString().isEmpty())
                    controls << part;
            }
        }
        for (QWidget* control : controls) {
            // The buddy is always named; its descendants only when they take Tab focus.
            if (control != buddy && !(control->focusPolicy() & Qt::TabFocus))
                continue;
            const QString part = control->property(kAccessiblePart).toString();
            // A part gets the label followed by its part text: label "Date" and part "year" give
            // "Date year". A control without a part keeps any accessible name it already has.
            if (!part.isEmpty())
                control->setAccessibleName(name + QLatin1Char(' ') + part);
            else if (control->accessibleName().isEmpty())
                control->setAccessibleName(name);
        }
    }
}

int ExecModal(QDialog& dialog)
{
    // The tab order is set before exec, so that the first Tab press already follows the layout.
    OrderTabsAsLaidOut(dialog);
    // Once shown: dialogs caption their labels with the user's field names when they show.
    QTimer::singleShot(0, &dialog, [&dialog] { NameLabelledControls(dialog); });
    TDialogHook* hook = TDialogHook::Current();
    if (!hook)
        return dialog.exec();
    const QString name = dialog.objectName();
    // Dialogs without an object name all share the queue of the empty name.
    hook->Record(QStringLiteral("[dialog] ") + name);
    std::optional<TDialogHook::TDialogAction> action = hook->TakeDialogAction(name);
    // The action runs inside the dialog's own modal loop, as a user's clicks would.
    QTimer::singleShot(0, &dialog, [&dialog, hook, name, action = std::move(action)] {
        if (action)
            (*action)(dialog);
        // A dialog still open after its action, or with no action queued, is recorded as not
        // handled and rejected. So exec never waits for input while a hook is current.
        if (dialog.isVisible()) {
            hook->Record(QStringLiteral("[dialog not handled] ") + name);
            dialog.reject();
        }
    });
    return dialog.exec();
}

void ShowInfo(const QString& text, QWidget* owner)
{
    if (TDialogHook* hook = TDialogHook::Current()) {
        hook->Record(ReadableMessage(text));
        // The answer queued for this message is consumed and ignored, which keeps the queue in
        // step with the sequence of messages.
        hook->TakeAnswer();
        return;
    }
    Box(QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok, owner);
}

void ShowError(const QString& text, QWidget* owner)
{
    if (TDialogHook* hook = TDialogHook::Current()) {
        hook->Record(ReadableMessage(text));
        hook->TakeAnswer();
        return;
    }
    Box(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, owner);
}

bool AskYesNo(const QString& text, QWidget* owner)
{
    if (TDialogHook* hook = TDialogHook::Current()) {
        hook->Record(ReadableMessage(text));
        // With no queued answer the result is No; in a real box, Yes is the default button.
        return hook->TakeAnswer().value_or(IReporter::No) == IReporter::Yes;
    }
    return Box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, owner)
        == QMessageBox::Yes;
}

IReporter::Answer AskYesNoCancel(const QString& text, QWidget* owner)
{
    if (TDialogHook* hook = TDialogHook::Current()) {
        hook->Record(ReadableMessage(text));
        // With no queued answer the result is Cancel. In a real box, any outcome other than Yes or
        // No also gives Cancel.
        return hook->TakeAnswer().value_or(IReporter::Cancel);
    }
    switch (Box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
        owner)) {
    case QMessageBox::Yes:
        return IReporter::Yes;
    case QMessageBox::No:
        return IReporter::No;
    default:
        return IReporter::Cancel;
    }
}

namespace {

QString RunFileDialog(const TFileDialogOptions& options, QWidget* owner, bool save)
{
    if (TDialogHook* hook = TDialogHook::Current()) {
        hook->Record(QStringLiteral("[file dialog] ") + options.Title);
        // With no queued file the result is an empty string, the same as a cancelled dialog.
        return hook->TakeFile().value_or(QString());
    }
    QFileDialog dialog(Owner(owner), options.Title, options.Folder, options.Filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The option is the inverse of the flag: OverwritePrompt false switches off the overwrite
    // question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.OverwritePrompt);
    if (!options.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(options.DefaultSuffix);
    if (!options.FileName.isEmpty())
        dialog.selectFile(options.FileName);
    // Cancel, or an accepted dialog with no selection, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString GetOpenFileName(const TFileDialogOptions& options, QWidget* owner)
{
    return RunFileDialog(options, owner, false);
}

QString GetSaveFileName(const TFileDialogOptions& options, QWidget* owner)
{
    return RunFileDialog(options, owner, true);
}

QString GetExistingFolder(const QString& title, const QString& folder, QWidget* owner)
{
    if (TDialogHook* hook = TDialogHook::Current()) {
        hook->Record(QStringLiteral("[file dialog] ") + title);
        return hook->TakeFile().value_or(QString());
    }
    return QFileDialog::getExistingDirectory(Owner(owner), title, folder);
}

std::optional<QString> InputQuery(const QString& caption, const QString& prompt, const QString& initial, QWidget* owner)
{
    if (TDialogHook* hook = TDialogHook::Current()) {
        hook->Record(QStringLiteral("[input] ") + caption);
        // An empty queue gives nullopt, the same as a cancelled input box.
        return hook->TakeText();
    }
    bool ok = false;
    const QString text = QInputDialog::getText(Owner(owner), caption, prompt, QLineEdit::Normal, initial, &ok);
    // Cancel gives nullopt, which callers can tell apart from an accepted empty text.
    if (!ok)
        return std::nullopt;
    return text;
}

void TMessageBoxReporter::ShowInfo(const QString& text)
{
    ::ShowInfo(text);
}

void TMessageBoxReporter::ShowError(const QString& text)
{
    ::ShowError(text);
}

bool TMessageBoxReporter::AskYesNo(const QString& text)
{
    return ::AskYesNo(text);
}

IReporter::Answer TMessageBoxReporter::AskYesNoCancel(const QString& text)
{
    return ::AskYesNoCancel(text);
}

void TMessageBoxReporter::BeginBusy()
{
    // Qt stacks override cursors, so each BeginBusy needs a matching EndBusy.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TMessageBoxReporter::EndBusy()
{
    QApplication::restoreOverrideCursor();
}

// The value SetReporter returns is kept and handed back to it by the destructor. Scopes therefore
// nest in the same way as hooks.
TReporterScope::TReporterScope()
    : m_previous(SetReporter(&m_reporter))
{ }

TReporterScope::~TReporterScope()
{
    SetReporter(m_previous);
}
