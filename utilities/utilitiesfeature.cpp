/*
 * Registers the utilities' commands and the logo toolbar with the command registry and carries
 * each one out: the about window, the manual and automatic update checks, the image link repair
 * and the currency conversion. RegisterCommands has to run first, because it stores the
 * main-window services that every other method uses. Both update checks build an HTTP client with
 * the proxy preferences and record their time in the LastUpdateCheck preference. After the repair
 * and after a completed conversion the change is named and committed through the services.
 */
#include "utilities/utilitiesfeature.h"

#include "utilities/aboutwindow.h"
#include "utilities/association.h"
#include "utilities/currency.h"
#include "utilities/currencydialog.h"
#include "utilities/repairwindow.h"
#include "utilities/versionwindow.h"

#include "model/rootitem.h"
#include "online/httpclient.h"
#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "uikit/prefs.h"
#include "uikit/windowservices.h"
#include "util/helpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

void TUtilitiesFeature::RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services)
{
    // Every other method dereferences m_services, so they depend on this having run.
    m_services = &services;
    // One shared test: the repair and the conversion are enabled only while a collection is open.
    auto hasRoot = [this] { return m_services->CollectionRoot() != nullptr; };
    registry.AddCommand({.Name = "acAbout",
        .Caption = "&About...",
        .Hint = "About Vellumbrix",
        .Icon = "help-about",
        .Places = {{"miHelp", 200}},
        .Run = [this](bool) { ShowAbout(); }});
    registry.AddCommand({.Name = "acVersionCheck",
        .Caption = "Check for &Update...",
        .Places = {{"miInternet", 400}},
        .Run = [this](bool) { ShowVersionCheck(); }});
    registry.AddCommand({.Name = "acRepairFiles",
        .Caption = "Update Image &Links...",
        .Places = {{"miMaintenance", 100}},
        .Run = [this](bool) { RepairFiles(); },
        .Enabled = hasRoot});
    registry.AddCommand({.Name = "acConvertCurrency",
        .Caption = "Convert &Currency...",
        .Places = {{"miMaintenance", 120}},
        .Run = [this](bool) { ConvertCurrency(); },
        .Enabled = hasRoot});
    // The maker's logo on the control bar: a click opens the about window.
    registry.AddToolbar({.Name = "imLogo",
        .Title = "Logo",
        .ShowCommand = "acShowLogo",
        .ShowCaption = "L&ogo",
        .ShowOrder = 150,
        // Off until asked for: the default toolbars fit a 1024-pixel screen without it.
        .ShownByDefault = false});
    // The logo button on the imLogo toolbar runs the same ShowAbout as the help menu entry.
    registry.AddCommand({.Name = "acLogo",
        .Caption = "About Vellumbrix",
        .Hint = "About Vellumbrix",
        .Places = {{"imLogo", 100}},
        .Run = [this](bool) { ShowAbout(); }});
}

void TUtilitiesFeature::CommandsUpdated()
{
    // The command pictures know no logo: the action gets the program's picture once it exists.
    if (m_logoPictureSet || !m_services->DialogOwner())
        return;
    // The action is found by the object name "acLogo" among the dialog owner's children.
    if (auto* logo = m_services->DialogOwner()->findChild<QAction*>(QStringLiteral("acLogo"))) {
        logo->setIcon(ApplicationIcon());
        m_logoPictureSet = true;
    }
}

void TUtilitiesFeature::FirstIdle()
{
    // The automatic check runs once the main window is first idle, not while it is being built.
    AutomaticUpdateCheck();
}

void TUtilitiesFeature::ShowAbout()
{
    TfmAbout::Execute(m_services->DialogOwner(), m_services->Settings());
}

TUpdateResult TUtilitiesFeature::RunUpdateCheck(QStringList& lines)
{
    // A new client for each check; CheckForUpdate sets its own size and time limits on it.
    THttpClient client;
    const TProxySettings& proxy = Prefs().ProxySettings();
    TProxyConfig {proxy.Server, proxy.Port, proxy.UserID, proxy.Password}.ApplyTo(client);
    // Passing the preference's address lets a successful request update the stored time of the
    // last check.
    return CheckForUpdate(client, UpdateInfoUrl(m_services->Settings()), lines, &Prefs().LastUpdateCheck,
        GetVersionText(), GetBuildText());
}

void TUtilitiesFeature::ShowVersionCheck()
{
    // Empty lines with urNotRetrieved open the window in its "Check for Update" form, where each
    // "Check Now" calls RunUpdateCheck.
    ShowUpdateWindow(m_services->DialogOwner(), m_services->Settings(), {}, urNotRetrieved,
        [this](QStringList& lines) { return RunUpdateCheck(lines); });
}

void TUtilitiesFeature::AutomaticUpdateCheck()
{
    TBookPrefs& prefs = Prefs();
    const QUrl url = UpdateInfoUrl(m_services->Settings());
    // Without an address there is nothing to ask; when the system knows it is offline, the
    // check waits for the next start.
    if (url.isEmpty()
        || !IsUpdateCheckDue(prefs.NrDaysBetweenUpdateChecks, prefs.LastUpdateCheck, QDateTime::currentDateTime()))
        return;
    TInternetConnection connection;
    // The check is skipped only when the system can tell and reports no connection; an unknown
    // state still tries.
    if (connection.IsAvailable() && !connection.IsConnected())
        return;
    THttpClient client;
    const TProxySettings& proxy = prefs.ProxySettings();
    TProxyConfig {proxy.Server, proxy.Port, proxy.UserID, proxy.Password}.ApplyTo(client);
    QStringList lines;
    // The :: prefix is needed because this member of the same name hides the free function from
    // updatecheck.h.
    const std::optional<TUpdateResult> result = ::AutomaticUpdateCheck(
        client, url, prefs.NrDaysBetweenUpdateChecks, prefs.LastUpdateCheck, lines, GetVersionText(), GetBuildText());
    // Being up to date, a failed request or no request at all stays silent at start.
    if (!result || (*result != urNewerVersion && *result != urNewerBuild))
        return;
    // The lines already fetched go to the window, so it shows them at once without a second
    // request.
    if (AskYesNo(QStringLiteral("A newer version of %1 is available, would you like more info about this?")
                     .arg(QStringLiteral("Book Curatrix")),
            m_services->DialogOwner()))
        ShowUpdateWindow(m_services->DialogOwner(), m_services->Settings(), lines, *result,
            [this](QStringList& fresh) { return RunUpdateCheck(fresh); });
}

void TUtilitiesFeature::RepairFiles()
{
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return;
    // The front and back cover field numbers of the collection are passed as the fields to search.
    ShowRepairFiles(m_services->DialogOwner(), *root, m_services->Settings(), Prefs().ImageBaseFolder,
        root->GetFrontImageField(), root->GetBackImageField(), [this] {
            // The change is committed with a null item, unlike the conversion, which passes the
            // current item.
            m_services->NameNextChange(QStringLiteral("Update Image Links"));
            m_services->CommitChange(nullptr);
        });
    // Commands are refreshed after the window closes, whether or not links were changed.
    m_services->UpdateCommands();
}

void TUtilitiesFeature::ConvertCurrency()
{
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return;
    // The count goes into the prompt, for example "A conversion of the prices of 12 books".
    const int priced = TCurrencyConvertor::PricedBooks(*root);
    if (!MayChangeBooks(*m_services, priced, QStringLiteral("A conversion of the prices of %1 books").arg(priced),
            QStringLiteral("Convert the prices anyway?")))
        return;
    // Only a conversion that went through is saved; a refused or cancelled one changed nothing.
    if (TfmConvertCurrency::Execute(m_services->DialogOwner(), *root)) {
        m_services->NameNextChange(QStringLiteral("Convert Currency"));
        m_services->CommitChange(m_services->CurrentItem());
    }
}

void RegisterFileAssociation()
{
    // The association is registered in the user's data home with this program's path.
    TAssociate(TAssociate::UserDataHome(), QCoreApplication::applicationFilePath()).Register();
}
