#pragma once

#include "model/reporter.h"

#include <QStringList>

// The commands of the command-line tool. Each takes its own arguments (without the command
// name) and answers the process exit code: 0 done, 1 failed, 2 wrong usage.
namespace cli {

struct TCommand
{
    const char* name;
    const char* synopsis;
    // For --help, and so for the manual page and the shell completion that read it.
    const char* description;
    int (*run)(const QStringList& args);
    // Lays out text or pictures: runs in a GUI application (offscreen, never shows a window).
    bool needsGui = false;
};

// Every command, in the order the usage text lists them.
const std::vector<TCommand>& Commands();

int Info(const QStringList& args);
int Convert(const QStringList& args);
int Merge(const QStringList& args);
int Generate(const QStringList& args);
int ExportXml(const QStringList& args);
int Render(const QStringList& args);
int PrintPdf(const QStringList& args); // printpdf.cpp
int Lookup(const QStringList& args); // lookup.cpp
int Import(const QStringList& args); // importcommand.cpp
int ExportText(const QStringList& args); // exports.cpp
int ExportHtml(const QStringList& args); // exports.cpp
int Series(const QStringList& args); // series.cpp

// Writes to standard error.
void PrintError(const QString& text);
int UsageError(const QString& text);

// Messages of the model go to standard error; questions are answered No, so the tool never
// restores a backup or overwrites anything by itself.
class TConsoleReporter final : public IReporter
{
public:
    void ShowInfo(const QString& text) override { PrintError(text); }
    void ShowError(const QString& text) override
    {
        PrintError(text);
        errorShown = true;
    }
    bool AskYesNo(const QString& text) override
    {
        PrintError(text);
        errorShown = true;
        return false;
    }
    Answer AskYesNoCancel(const QString& text) override
    {
        PrintError(text);
        return Cancel;
    }

    bool errorShown = false;
};

// Installs the console reporter for the life of a command.
class TReporterScope
{
public:
    TReporterScope() { m_previous = SetReporter(&reporter); }
    ~TReporterScope() { SetReporter(m_previous); }
    TReporterScope(const TReporterScope&) = delete;
    TReporterScope& operator=(const TReporterScope&) = delete;
    TConsoleReporter reporter;

private:
    IReporter* m_previous;
};

} // namespace cli
