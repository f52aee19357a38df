/*
 * Keeps the current reporter for the whole process, falling back to a silent one that answers No
 * to every question, so Reporter() always has something to return.
 */
#include "reporter.h"

namespace {

class TSilentReporter final : public IReporter
{
public:
    void ShowInfo(const QString&) override {}
    void ShowError(const QString&) override {}
    bool AskYesNo(const QString&) override { return false; }
    Answer AskYesNoCancel(const QString&) override { return No; }
};

TSilentReporter g_silent;
IReporter* g_current = &g_silent;

} // namespace

IReporter& Reporter()
{
    return *g_current;
}

IReporter* SetReporter(IReporter* reporter)
{
    IReporter* previous = g_current == &g_silent ? nullptr : g_current;
    g_current = reporter ? reporter : &g_silent;
    return previous;
}
