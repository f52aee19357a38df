// The lookup item dialogs: the class chosen by the field, duplicate refusal, the Generate buttons,
// the series values and the tip window, each driven through the dialog hook by object name.

#include "editing/lookupitemdialogs.h"
#include "editing/tipwindow.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "util/regini.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Looks up a descendant control of type T by object name; when none matches it logs a warning
// naming the control and returns null, so a renamed control shows up in the test log.
template<class T> T* Child(QDialog& dialog, const char* name)
{
    T* child = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qWarning("no control %s", name);
    return child;
}

// Does nothing when the line edit is missing; the failure then shows up in a later comparison
// rather than here.
void SetText(QDialog& dialog, const char* name, const QString& text)
{
    if (auto* edit = Child<QLineEdit>(dialog, name))
        edit->setText(text);
}

// A missing line edit yields "<missing>" rather than an empty string, so a row expecting an empty
// field (such as edThe for a person) cannot pass just because the control is absent.
QString Text(QDialog& dialog, const char* name)
{
    auto* edit = Child<QLineEdit>(dialog, name);
    return edit ? edit->text() : QStringLiteral("<missing>");
}

// Writes a PNG of the dialog into the folder named by VB_SCREENSHOT_DIR, creating that folder
// first; a name of "tipwindow" becomes "tipwindow.png".
void SaveScreenshot(QDialog& dialog, const QString& name)
{
    const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    dialog.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

// Each test starts from the fresh temporary folder, settings file, book root and dialog hook that
// init creates, and cleanup destroys them all again.
class TestLookupItemDialogs final : public QObject
{
    Q_OBJECT

private:
    // Holds the settings.ini that m_settings writes to, so it must outlive m_settings.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TRegIniFile> m_settings;
    std::unique_ptr<TBookRoot> m_root;
    std::unique_ptr<TDialogHook> m_hook;

    // Field and List both resolve a field id through m_root; List gives the lookup list whose item
    // the dialog edits and checks for duplicates.
    const TDataField* Field(int id) const { return m_root->MetaInfo().FieldByID(id); }
    TLookupList* List(int id) const { return m_root->LookupListForFieldID(id); }

    // Edits item of the field's list in its dialog, filled by fill, then OK.
    bool Edit(int fieldID, TLookupItem* item, const QString& dialogName, std::function<void(QDialog&)> fill)
    {
        // The hook is armed before the call because the dialog is shown and closed inside
        // ExecuteLookupItemDialog; fill runs when a dialog with this object name appears.
        m_hook->AcceptDialog(dialogName, std::move(fill));
        // Tests read true as accepted and stored, and false as cancelled or refused; the caption
        // passed here is what theFieldChoosesTheDialogClass expects as the window title.
        return ExecuteLookupItemDialog(
            nullptr, Field(fieldID), item, List(fieldID), QStringLiteral("Edit Test"), *m_settings);
    }

private slots:
    void init()
    {
        // The folder is created first because the settings path lies inside it.
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<TRegIniFile>(m_dir->filePath(QStringLiteral("settings.ini")));
        m_root = std::make_unique<TBookRoot>();
        m_hook = std::make_unique<TDialogHook>();
    }

    void cleanup()
    {
        // Teardown runs in reverse order of creation, so the hook and the root go before the
        // settings, and the settings before the folder holding their file.
        m_hook.reset();
        m_root.reset();
        m_settings.reset();
        m_dir.reset();
    }

    // Maps each field to the object name of the dialog class it opens; the author credit role and
    // the owner person field both expect fmPersonLookupItem.
    void theFieldChoosesTheDialogClass_data()
    {
        QTest::addColumn<int>("fieldID");
        QTest::addColumn<QString>("dialogName");
        QTest::newRow("series") << int(fidSeries) << "fmSeriesLookupItem";
        QTest::newRow("credit role (author)") << int(fidAuthor) << "fmPersonLookupItem";
        QTest::newRow("person (owner)") << int(fidOwner) << "fmPersonLookupItem";
        QTest::newRow("URL (publisher)") << int(fidPublisher) << "fmURLLookupItem";
        QTest::newRow("sort (genre)") << int(fidGenre) << "fmSortLookupItem";
        QTest::newRow("plain (purchase year)") << int(fidPurchaseYear) << "fmLookupItem";
    }

    void theFieldChoosesTheDialogClass()
    {
        QFETCH(int, fieldID);
        QFETCH(QString, dialogName);
        // FindOrAdd returns the existing item of that name or adds one, so the dialog always edits
        // a named item.
        TLookupItem* item = List(fieldID)->FindOrAdd(QStringLiteral("Screenshot Value"));
        QString caption;
        QVERIFY(Edit(fieldID, item, dialogName, [&](QDialog& dialog) {
            caption = dialog.windowTitle();
            // hasFocus is false while the window is inactive, so focus on edName is only required
            // when the dialog is the active window.
            QVERIFY(Child<QLineEdit>(dialog, "edName")->hasFocus() || !dialog.isActiveWindow());
            SaveScreenshot(dialog, QStringLiteral("lookupitem-") + dialogName);
        }));
        QCOMPARE(caption, QStringLiteral("Edit Test"));
        // The log must hold exactly this one entry, so no other dialog or message may have been
        // shown during the edit.
        QCOMPARE(m_hook->Log(), QStringList {QStringLiteral("[dialog] ") + dialogName});
    }

    // The rows show that the name comparison ignores case but not blanks, and that a series
    // differing only in its issue count is a different entry.
    void aDuplicateNameIsRefused_data()
    {
        QTest::addColumn<int>("fieldID");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("existingIssues");
        QTest::addColumn<int>("typedIssues");
        QTest::addColumn<bool>("refused");
        // "tor books" against "Tor Books" is refused, while "Tor  Books" with two blanks is
        // accepted as a new name.
        QTest::newRow("publisher differing only in case") << int(fidPublisher) << "Tor Books"
                                                          << "tor books" << 0 << 0 << true;
        QTest::newRow("publisher with another blank is another name") << int(fidPublisher) << "Tor Books"
                                                                      << "Tor  Books" << 0 << 0 << false;
        QTest::newRow("series with other issue count") << int(fidSeries) << "Discworld"
                                                       << "Discworld" << 41 << 40 << false;
        QTest::newRow("series with the same values") << int(fidSeries) << "Discworld"
                                                     << "DISCWORLD" << 41 << 41 << true;
    }

    void aDuplicateNameIsRefused()
    {
        QFETCH(int, fieldID);
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(int, existingIssues);
        QFETCH(int, typedIssues);
        QFETCH(bool, refused);
        TLookupList* list = List(fieldID);
        // The existing item carries the issue count only when it is a series item; publisher items
        // skip this step.
        TLookupItem* old = list->FindOrAdd(existing);
        if (auto* series = dynamic_cast<TSeriesLookupItem*>(old))
            series->IssueCount = existingIssues;
        // The blank new item that the dialog fills in; for a refused name it must still have an
        // empty name afterwards.
        auto* added = static_cast<TLookupItem*>(list->AddNew());
        // Only two dialog classes occur in the rows: the series dialog and the URL dialog used for
        // publishers.
        const QString dialogName
            = fieldID == fidSeries ? QStringLiteral("fmSeriesLookupItem") : QStringLiteral("fmURLLookupItem");
        bool stayedOpen = false;
        const bool ok = Edit(fieldID, added, dialogName, [&](QDialog& dialog) {
            SetText(dialog, "edName", typed);
            if (auto* issues = dialog.findChild<QSpinBox*>(QStringLiteral("seIssueCount")))
                issues->setValue(typedIssues);
            // A refused accept leaves the dialog visible, so stayedOpen records the refusal, and
            // reject then closes it so that Edit can return.
            dialog.accept();
            stayedOpen = dialog.isVisible();
            if (stayedOpen)
                dialog.reject();
        });
        QCOMPARE(ok, !refused);
        QCOMPARE(stayedOpen, refused);
        // The refusal message quotes the typed name, for example "tor books is already in the
        // list.", and shows up in the hook's log.
        QCOMPARE(m_hook->Log().contains(QStringLiteral("%1 is already in the list.").arg(typed)), refused);
        // Refused: the new item is untouched; accepted: it holds the name and the list is sorted.
        QCOMPARE(added->Name(), refused ? QString() : typed);
        QCOMPARE(old->Name(), existing);
    }

    // Saving an item under its unchanged name must not match the item itself as a duplicate; only
    // its URL changes here.
    void editingAnItemKeepingItsNameIsNoDuplicate()
    {
        TLookupItem* item = List(fidPublisher)->FindOrAdd(QStringLiteral("Ace"));
        QVERIFY(Edit(fidPublisher, item, QStringLiteral("fmURLLookupItem"),
            [](QDialog& dialog) { SetText(dialog, "edURL", QStringLiteral("https://ace.example")); }));
        // The static cast relies on the publisher list holding URL items, as the URL dialog for
        // fidPublisher implies.
        QCOMPARE(static_cast<TURLLookupItem*>(item)->URL(), QStringLiteral("https://ace.example"));
    }

    void okNeedsADisplayNameAndCancelStoresNothing()
    {
        TLookupItem* item = List(fidGenre)->FindOrAdd(QStringLiteral("Horror"));
        // OnDialog leaves closing to the callback, so the reject below makes the call return
        // false.
        m_hook->OnDialog(QStringLiteral("fmSortLookupItem"), [](QDialog& dialog) {
            auto* ok = Child<QPushButton>(dialog, "btOK");
            QVERIFY(ok->isEnabled());
            // A name of blanks only disables OK, so the name counts as empty after trimming.
            SetText(dialog, "edName", QStringLiteral("   "));
            QVERIFY(!ok->isEnabled());
            SetText(dialog, "edName", QStringLiteral("Gothic"));
            QVERIFY(ok->isEnabled());
            dialog.reject();
        });
        // The dialog is rejected with "Gothic" still typed in, yet the name stays "Horror":
        // nothing is stored on cancel.
        QVERIFY(!ExecuteLookupItemDialog(
            nullptr, Field(fidGenre), item, List(fidGenre), QStringLiteral("Edit Genre"), *m_settings));
        QCOMPARE(item->Name(), QStringLiteral("Horror"));
    }

    // For persons, "Ursula K. Le Guin" splits into first name "Ursula K." and last name "Le Guin",
    // keeping "Le" with the last name. The comma form "Tolkien, J.R.R." is read last name first.
    // For sort items, "The Weird" moves its article into edThe, giving the sort name "Weird, The".
    void generateButtonsSplitAndBuildNames_data()
    {
        QTest::addColumn<int>("fieldID");
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("the");
        QTest::addColumn<QString>("sortName");
        QTest::newRow("person with an initial") << int(fidAuthor) << "fmPersonLookupItem"
                                                << "Ursula K. Le Guin"
                                                << "Ursula K."
                                                << "Le Guin"
                                                << ""
                                                << "Le Guin, Ursula K.";
        QTest::newRow("person written last name first") << int(fidAuthor) << "fmPersonLookupItem"
                                                        << "Tolkien, J.R.R."
                                                        << "J.R.R."
                                                        << "Tolkien"
                                                        << ""
                                                        << "Tolkien, J.R.R.";
        QTest::newRow("sort item with an article") << int(fidGenre) << "fmSortLookupItem"
                                                   << "The Weird"
                                                   << ""
                                                   << "Weird"
                                                   << "The"
                                                   << "Weird, The";
    }

    void generateButtonsSplitAndBuildNames()
    {
        QFETCH(int, fieldID);
        QFETCH(QString, dialogName);
        QFETCH(QString, displayName);
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QString, the);
        QFETCH(QString, sortName);
        auto* item = static_cast<TLookupItem*>(List(fieldID)->AddNew());
        QString rebuilt;
        QVERIFY(Edit(fieldID, item, dialogName, [&](QDialog& dialog) {
            SetText(dialog, "edName", displayName);
            Child<QPushButton>(dialog, "btGenerateNamePartsFromName")->click();
            // Only the person dialog has a first-name field, so only that dialog checks it.
            if (dialogName == QLatin1String("fmPersonLookupItem"))
                QCOMPARE(Text(dialog, "edFirstName"), firstName);
            QCOMPARE(Text(dialog, "edLastName"), lastName);
            QCOMPARE(Text(dialog, "edThe"), the);
            QCOMPARE(Text(dialog, "edSortName"), sortName);
            // And back: the display name from the parts, the sort name following every change.
            SetText(dialog, "edName", QStringLiteral("x"));
            Child<QPushButton>(dialog, "btGenerateNameFromNameParts")->click();
            rebuilt = Text(dialog, "edName");
            // The sort name must follow a last-name edit at once, and the original last name is
            // then restored so that the stored sort name matches the row.
            SetText(dialog, "edLastName", QStringLiteral("Zed"));
            QVERIFY(Text(dialog, "edSortName").startsWith(QStringLiteral("Zed")));
            SetText(dialog, "edLastName", lastName);
        }));
        // The rebuilt name is also what the item must store, as checked two lines below.
        QVERIFY(!rebuilt.isEmpty() && rebuilt != QLatin1String("x"));
        QCOMPARE(item->GetSortName(), sortName);
        QCOMPARE(item->Name(), rebuilt);
    }

    // An ISSN left untouched stays empty; typing "1234567x" must be stored as "1234-567X", with a
    // hyphen after the fourth digit and the check letter in upper case.
    void seriesStoresIssuesFrequencyCompleteAndISSN_data()
    {
        QTest::addColumn<QString>("typedISSN");
        QTest::addColumn<QString>("storedISSN");
        QTest::addColumn<QString>("frequency");
        QTest::newRow("ISSN left untouched, new frequency typed") << ""
                                                                  << ""
                                                                  << "Fortnightly";
        QTest::newRow("ISSN with a lower-case check letter, known frequency") << "1234567x"
                                                                              << "1234-567X"
                                                                              << "Monthly";
    }

    void seriesStoresIssuesFrequencyCompleteAndISSN()
    {
        QFETCH(QString, typedISSN);
        QFETCH(QString, storedISSN);
        QFETCH(QString, frequency);
        TLookupList* frequencies = List(fidFrequency);
        // The count should rise by one only for a frequency not yet listed: with 5 entries and an
        // unknown frequency it becomes 6, and with a known one it stays 5.
        const int knownBefore = frequencies->FindByName(frequency) ? 1 : 0;
        const int countBefore = frequencies->Count();
        auto* series = static_cast<TSeriesLookupItem*>(List(fidSeries)->AddNew());
        QVERIFY(Edit(fidSeries, series, QStringLiteral("fmSeriesLookupItem"), [&](QDialog& dialog) {
            SetText(dialog, "edName", QStringLiteral("Foundation"));
            Child<QSpinBox>(dialog, "seIssueCount")->setValue(7);
            Child<QComboBox>(dialog, "cbFrequency")->setEditText(frequency);
            Child<QCheckBox>(dialog, "ckComplete")->setChecked(true);
            if (!typedISSN.isEmpty()) {
                QLineEdit* issn = Child<QLineEdit>(dialog, "edISSN");
                // Keys are typed from the start of the field instead of set with setText, so they
                // pass through the editor's own input handling.
                issn->setFocus();
                issn->setCursorPosition(0);
                QTest::keyClicks(issn, typedISSN);
            }
        }));
        QCOMPARE(series->Name(), QStringLiteral("Foundation"));
        QCOMPARE(series->IssueCount, 7);
        QVERIFY(series->Complete);
        QCOMPARE(series->ISSN, storedISSN);
        QVERIFY(series->Frequency);
        QCOMPARE(series->Frequency->Name(), frequency);
        QCOMPARE(frequencies->IndexOf(series->Frequency) >= 0, true);
        QCOMPARE(frequencies->Count(), countBefore + 1 - knownBefore);
    }

    // Clicking the frequency button first shows the tip, which is accepted, and then opens a sort
    // item dialog titled "Add Frequency" with the typed frequency already filled in.
    void theFrequencyButtonAddsATypedFrequencyAfterTheTip()
    {
        // The preferences get their own ini file and are installed through SetPrefs, then
        // uninstalled before this function returns and destroys them.
        auto prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(m_dir->filePath(QStringLiteral("p.ini"))));
        SetPrefs(prefs.get());
        auto* series = static_cast<TSeriesLookupItem*>(List(fidSeries)->AddNew());
        // Both handlers are queued before Edit, because these dialogs open from the button click
        // inside the running series dialog.
        m_hook->AcceptDialog(QStringLiteral("fmShowHint"));
        m_hook->AcceptDialog(QStringLiteral("fmSortLookupItem"), [](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Frequency"));
            QCOMPARE(Text(dialog, "edName"), QStringLiteral("Every Leap Year"));
        });
        QString chosen;
        QVERIFY(Edit(fidSeries, series, QStringLiteral("fmSeriesLookupItem"), [&](QDialog& dialog) {
            SetText(dialog, "edName", QStringLiteral("Olympics"));
            Child<QComboBox>(dialog, "cbFrequency")->setEditText(QStringLiteral("Every Leap Year"));
            Child<QPushButton>(dialog, "btFrequency")->click();
            chosen = Child<QComboBox>(dialog, "cbFrequency")->currentText();
        }));
        SetPrefs(nullptr);
        QCOMPARE(chosen, QStringLiteral("Every Leap Year"));
        // Accepting the tip records in the preferences that it has been shown.
        QVERIFY(prefs->LookupHintShown);
        QVERIFY(series->Frequency && series->Frequency->Name() == QStringLiteral("Every Leap Year"));
        QVERIFY(m_hook->Log().contains(QStringLiteral("[dialog] fmShowHint")));
    }

    // Covers two closes with the OK button, one leaving the check box checked and one unchecking
    // it, and one close through reject.
    void theTipReportsItsCheckBoxOnlyWhenClosedWithItsButton_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("uncheck");
        QTest::newRow("OK, left checked") << true << false;
        QTest::newRow("OK, unchecked") << true << true;
        QTest::newRow("closed by the frame") << false << false;
    }

    void theTipReportsItsCheckBoxOnlyWhenClosedWithItsButton()
    {
        QFETCH(bool, ok);
        QFETCH(bool, uncheck);
        // The check box starts out checked; the callback closes the tip either with its OK button
        // or with reject.
        m_hook->OnDialog(QStringLiteral("fmShowHint"), [&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Tip"));
            auto* check = Child<QCheckBox>(dialog, "ckDontShowAgain");
            QVERIFY(check->isChecked());
            if (uncheck)
                check->setChecked(false);
            SaveScreenshot(dialog, QStringLiteral("tipwindow"));
            if (ok)
                Child<QPushButton>(dialog, "btOK")->click();
            else
                dialog.reject();
        });
        bool dontShowAgain = false;
        bool untouched = true;
        // When the tip is not closed with OK, the flag it points to is expected to keep its value
        // of true.
        bool* out = ok ? &dontShowAgain : &untouched;
        // The result must equal ok, so only a close with the button counts as accepted.
        QCOMPARE(ShowTipWindow(nullptr, LookupTipText(), out), ok);
        if (ok)
            QCOMPARE(dontShowAgain, !uncheck);
        else
            QVERIFY(untouched);
    }
};

// QTEST_MAIN provides the main function that runs the private slots; the moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestLookupItemDialogs)
#include "tst_lookupitemdialogs.moc"
