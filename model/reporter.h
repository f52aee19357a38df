#pragma once

#include <QString>

// How the model talks to the user: message boxes in the window program, standard error in the
// command-line tool, scripted answers in tests. One implementation is current at a time.
class IReporter
{
public:
    enum Answer { Yes, No, Cancel };

    virtual ~IReporter() = default;
    virtual void ShowInfo(const QString& text) = 0;
    virtual void ShowError(const QString& text) = 0;
    virtual bool AskYesNo(const QString& text) = 0;
    virtual Answer AskYesNoCancel(const QString& text) = 0;
    // The hourglass around long work; nothing by default.
    virtual void BeginBusy() {}
    virtual void EndBusy() {}
};

// The current reporter; never null (a silent one that answers No is there by default).
IReporter& Reporter();
// Installs a reporter (not owned) and returns the previous one; null restores the silent default.
IReporter* SetReporter(IReporter* reporter);

// Keeps the busy indication on for a scope.
class TBusyScope
{
public:
    TBusyScope() { Reporter().BeginBusy(); }
    ~TBusyScope() { Reporter().EndBusy(); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
};
