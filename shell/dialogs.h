#pragma once

// Message boxes and file dialogs of the window program. Every question goes through here, so
// that a test can answer it before it opens and read back what was asked.

#include "model/reporter.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

class QWidget;

// Information box with OK and no icon, captioned with GetApplicationTitle().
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

// Test hook: while installed, no dialog opens. Each message box takes the next queued answer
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

    // Message texts in the order shown; file dialogs log "[file dialog] " and their title.
    const QStringList& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    int PendingAnswers() const { return int(m_answers.size()); }

    // Used by the wrappers.
    std::optional<IReporter::Answer> TakeAnswer();
    std::optional<QString> TakeFile();
    std::optional<QString> TakeText();
    void Record(const QString& text) { m_log << text; }

private:
    TDialogHook* m_previous;
    std::deque<IReporter::Answer> m_answers;
    std::deque<QString> m_files;
    std::deque<QString> m_texts;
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
