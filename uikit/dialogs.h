#pragma once

// Message boxes and file dialogs of the window program. Every question goes through here, so
// that a test can answer it before it opens and read back what was asked.

#include "model/reporter.h"

#include <QString>
#include <QStringList>

#include <QHash>

#include <deque>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// Information box with OK and no icon, captioned with GetApplicationTitle().
// A message as it is shown: a line longer than a few hundred characters (a damaged path, say)
// keeps its beginning and end around an ellipsis, so that the box stays readable and quick.
QString ReadableMessage(const QString& text);

void ShowInfo(const QString& text, QWidget* owner = nullptr);
// OK with the error icon.
void ShowError(const QString& text, QWidget* owner = nullptr);
// Yes and No; true for Yes.
bool AskYesNo(const QString& text, QWidget* owner = nullptr);
// Yes, No and Cancel.
IReporter::Answer AskYesNoCancel(const QString& text, QWidget* owner = nullptr);

struct TFileDialogOptions
{
    QString Title;
    QString Folder; // starting folder
    QString FileName; // starting name, without folder
    QString Filter; // Qt filter text: "Book Collection (*.vlb)"
    QString DefaultSuffix;
    bool OverwritePrompt = true;
};

// The chosen file, or empty when cancelled.
QString GetOpenFileName(const TFileDialogOptions& options, QWidget* owner = nullptr);
QString GetSaveFileName(const TFileDialogOptions& options, QWidget* owner = nullptr);
// The chosen folder, or empty when cancelled.
QString GetExistingFolder(const QString& title, const QString& folder, QWidget* owner = nullptr);
// A one-line input box; the text entered, or nothing when cancelled.
std::optional<QString> InputQuery(
    const QString& caption, const QString& prompt, const QString& initial, QWidget* owner = nullptr);

// Screen readers take a control's name from a label only when the two are siblings; the dialogs
// put their labels beside rows and frames. So every control a label is the buddy of, and each
// focusable control inside such a buddy, takes the label's text (without access key and colon)
// as its accessible name unless it has one. A control that is one part of a labelled group says
// which part in the property kAccessiblePart ("month"), and is named "<label> <part>".
inline constexpr const char* kAccessiblePart = "accessiblePart";
void NameLabelledControls(QWidget& root);

// Puts the Tab chain of root's controls in the order its layouts place them: rows top to bottom,
// each left to right, a column of a row of columns, a group box, a splitter pane or a tab page
// read whole before the next.
void OrderTabsAsLaidOut(QWidget& root);

// Runs a modal dialog and answers its result (QDialog::Accepted or Rejected). Every modal dialog
// of the program opens through here, so that a test can act on it (see TDialogHook::OnDialog);
// here it also gets its Tab order and the names of its labelled controls (see above).
int ExecModal(QDialog& dialog);

// Test hook: while installed, no message box or file dialog opens. Each message box takes the next queued answer
// (Yes when none is queued for ShowInfo/ShowError; No for AskYesNo and Cancel for
// AskYesNoCancel when the queue is empty); each file dialog takes the next queued file name
// (empty, as if cancelled, when none is queued); each input box takes the next queued text
// (cancelled when none is queued). Every text shown is logged in order.
class TDialogHook
{
public:
    TDialogHook();
    ~TDialogHook();
    TDialogHook(const TDialogHook&) = delete;
    TDialogHook& operator=(const TDialogHook&) = delete;

    // The hook in force, or null.
    static TDialogHook* Current();

    void Answer(IReporter::Answer answer) { m_answers.push_back(answer); }
    void AnswerFile(const QString& path) { m_files.push_back(path); }
    void AnswerText(const QString& text) { m_texts.push_back(text); }

    // What a test does with a modal dialog once it runs: fill its controls, look at it, then
    // close it (accept(), reject(), or a click on a button).
    using TDialogAction = std::function<void(QDialog& dialog)>;
    // The next opening of the dialog with this object name runs action inside its modal loop.
    // A dialog still open after its action, or one opened with no action queued, is cancelled
    // and logged as "[dialog not handled] <name>".
    void OnDialog(const QString& objectName, TDialogAction action) { m_dialogs[objectName].push_back(std::move(action)); }
    // Shorthands: fill (may be empty), then OK (a click on its "btOk"/"btOK" button, so that the
    // dialog's checks run; accept() for a dialog without one); or Cancel at once.
    void AcceptDialog(const QString& objectName, std::function<void(QDialog&)> fill = {});
    void CancelDialog(const QString& objectName);
    int PendingDialogs() const;

    // Message texts in the order shown; file dialogs log "[file dialog] " and their title, modal
    // dialogs "[dialog] " and their object name.
    const QStringList& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    int PendingAnswers() const { return int(m_answers.size()); }

    // Used by the wrappers.
    std::optional<IReporter::Answer> TakeAnswer();
    std::optional<QString> TakeFile();
    std::optional<QString> TakeText();
    std::optional<TDialogAction> TakeDialogAction(const QString& objectName);
    void Record(const QString& text) { m_log << text; }

private:
    TDialogHook* m_previous;
    std::deque<IReporter::Answer> m_answers;
    std::deque<QString> m_files;
    std::deque<QString> m_texts;
    QHash<QString, std::deque<TDialogAction>> m_dialogs;
    QStringList m_log;
};

// The model's reporter for the window program: message boxes through the wrappers above and
// the busy cursor.
class TMessageBoxReporter final : public IReporter
{
public:
    void ShowInfo(const QString& text) override;
    void ShowError(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    Answer AskYesNoCancel(const QString& text) override;
    void BeginBusy() override;
    void EndBusy() override;
};

// Installs a TMessageBoxReporter for its lifetime.
class TReporterScope
{
public:
    TReporterScope();
    ~TReporterScope();
    TReporterScope(const TReporterScope&) = delete;
    TReporterScope& operator=(const TReporterScope&) = delete;

private:
    TMessageBoxReporter m_reporter;
    IReporter* m_previous;
};
