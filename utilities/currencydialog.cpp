/*
 * Builds the exchange rate dialog by hand in a grid: the rate field and the note in the first
 * column, OK and Cancel in the second. OK parses the field with the current locale and runs a
 * TCurrencyConvertor on the collection. Only a completed conversion closes the dialog; every other
 * outcome shows a message and leaves it open for another rate.
 */
#include "utilities/currencydialog.h"

#include "utilities/currency.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kNotValid = QStringLiteral("Not a valid factor");
}

TfmConvertCurrency::TfmConvertCurrency(QWidget* owner, TRootItem& root)
    : QDialog(owner)
    , m_root(root)
{
    setObjectName(QStringLiteral("fmConvertCurrency"));
    setWindowTitle(QStringLiteral("Currency Conversion"));
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("&Exchange Rate"), this);
    // Starts at 1, all selected at the end of construction, so typing replaces it.
    edFactor = new QLineEdit(QStringLiteral("1"), this);
    edFactor->setObjectName(QStringLiteral("edFactor"));
    label->setBuddy(edFactor);
    auto* note = new QLabel(
        QStringLiteral(
            "IMPORTANT: All prices in the database will be multiplied by the Exchange Rate you enter above."),
        this);
    note->setObjectName(QStringLiteral("laNote"));
    note->setWordWrap(true);
    note->setMinimumWidth(260);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edFactor, 1, 0);
    // The note spans rows 2 and 3; row 3 takes the stretch set below, so spare height goes under
    // the note.
    grid->addWidget(note, 2, 0, 2, 1);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    // As the default button, OK is triggered by Enter in the rate field.
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    grid->addWidget(btOK, 0, 1);
    grid->addWidget(btCancel, 1, 1);
    grid->setRowStretch(3, 1);
    connect(btOK, &QPushButton::clicked, this, &TfmConvertCurrency::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    edFactor->selectAll();
}

void TfmConvertCurrency::btOKClick()
{
    // QLocale() is the default locale, so the decimal separator follows the user's settings.
    const std::optional<double> factor = ParseFactor(edFactor->text(), QLocale());
    if (!factor) {
        ShowError(kNotValid, this);
        return;
    }
    TCurrencyConvertor convertor(this);
    switch (convertor.Run(m_root, *factor)) {
    case TCurrencyConvertor::coConverted:
        accept();
        return;
    // ParseFactor accepts zero and negative numbers; Run refuses them, and they get the same
    // message as text that does not parse.
    case TCurrencyConvertor::coInvalidFactor:
        ShowError(kNotValid, this);
        return;
    case TCurrencyConvertor::coOverflow:
        ShowError(
            QStringLiteral("Not a valid factor: some prices would become too large. No price was changed."), this);
        return;
    case TCurrencyConvertor::coCancelled:
        ShowInfo(QStringLiteral("The conversion was cancelled. No price was changed."), this);
        return;
    }
}

bool TfmConvertCurrency::Execute(QWidget* owner, TRootItem& root)
{
    TfmConvertCurrency dialog(owner, root);
    dialog.adjustSize();
    TFormPlacement::CenterOverOwner(&dialog, owner);
    // Only accept, after a completed conversion, gives Accepted; Cancel and closing the window
    // reject.
    return ExecModal(dialog) == QDialog::Accepted;
}
