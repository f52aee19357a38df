/*
 * The book program's main window, built on TfmMainBaseBook: it gives the window a TBookRoot,
 * renames the shared duplicate and remove commands for books, and lists the feature libraries the
 * window uses. It also words the status bar count for book rows, and it reads the double-click
 * action from the preferences.
 */
#include "mainform.h"

#include "editing/bookeditingfeature.h"
#include "editing/fielddefaults.h"
#include "editing/lookuplistsfeature.h"
#include "import/importfeature.h"
#include "loans/loanfeature.h"
#include "series/seriesfeature.h"
#include "stats/statsfeature.h"
#include "online/onlinequeryfeature.h"
#include "utilities/utilitiesfeature.h"
#include "printing/printfeature.h"
#include "output/outputfeature.h"
#include "uikit/commands.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/filters.h"
#include "util/helpers.h"

#include <QAction>

// Any FormCreate work that calls virtual methods reaches this class's overrides only because the
// call is made in the constructor of the final class.
TfmMain::TfmMain(const QString& fileToOpen, QWidget* parent)
    : TfmMainBaseBook(parent)
{
    // Run here, in the final class, so that every layer's overrides take part.
    FormCreate(fileToOpen);
}

TfmMain::~TfmMain()
{
    // FormDestroy runs here, in the final class, so it pairs with the FormCreate call in the
    // constructor.
    FormDestroy();
}

void TfmMain::CreateRoot()
{
    // SetRoot takes ownership of the new TBookRoot through the unique_ptr.
    SetRoot(std::make_unique<TBookRoot>());
}

void TfmMain::RegisterCommands(TCommandRegistry& r)
{
    // The base registers its commands first. Find is used without a null check, so both command
    // names must already be registered by then.
    TfmMainBaseBook::RegisterCommands(r);
    TCommand* duplicate = r.Find(QStringLiteral("acDuplicateItem"));
    duplicate->Caption = QStringLiteral("&Duplicate Book...");
    duplicate->Hint = QStringLiteral("Duplicate Selected Book");
    TCommand* remove = r.Find(QStringLiteral("acRemoveItem"));
    remove->Caption = QStringLiteral("Remo&ve Book(s)...");
    remove->Hint = QStringLiteral("Remove Selected Book(s)");
}

std::vector<std::unique_ptr<ICommandFeature>> TfmMain::CreateFeatures()
{
    // The returned vector owns each feature, and the caller receives them in the order they are
    // pushed here.
    std::vector<std::unique_ptr<ICommandFeature>> features;
    features.push_back(std::make_unique<TBookEditingFeature>());
    features.push_back(std::make_unique<TLookupListsFeature>());
    features.push_back(std::make_unique<TFieldDefaultsFeature>());
    features.push_back(std::make_unique<TLoanFeature>());
    features.push_back(std::make_unique<TStatsFeature>());
    features.push_back(std::make_unique<TSeriesFeature>());
    features.push_back(std::make_unique<TOnlineQueryFeature>());
    features.push_back(std::make_unique<TUtilitiesFeature>());
    features.push_back(std::make_unique<TPrintFeature>());
    features.push_back(std::make_unique<TImportFeature>());
    features.push_back(std::make_unique<TOutputFeature>());
    return features;
}

QString TfmMain::GetCountText(int mode, int count) const
{
    // In mode 2 the count is followed by "Book" in the form Plural gives for that count. Every
    // other mode falls through to the base count text.
    if (mode == 2)
        return QStringLiteral("%1 %2").arg(count).arg(Plural(QStringLiteral("Book"), count));
    return TfmMainBaseBook::GetCountText(mode, count);
}

int TfmMain::GetDoubleClickAction() const
{
    // Read from Prefs(), so the preferences must be installed before this is asked.
    return Prefs().Doubleclick;
}
