#pragma once

// "Currency Conversion": the exchange rate by which every price of the collection is multiplied.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TRootItem;

class TfmConvertCurrency final : public QDialog
{
    Q_OBJECT

public:
    TfmConvertCurrency(QWidget* owner, TRootItem& root);

    QLineEdit* edFactor;
    QPushButton* btOK;
    QPushButton* btCancel;

    // Shows the dialog modally, centred over the owner; true when the prices were converted.
    static bool Execute(QWidget* owner, TRootItem& root);

private:
    void btOKClick();

    TRootItem& m_root;
};
