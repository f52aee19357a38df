#include "tipwindow.h"

#include "uikit/dialogs.h"
#include "uikit/formplacement.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString LookupTipText()
{
    return QStringLiteral("Tip: Adding a new value is also possible by typing it directly into the field. It will be "
                          "added automatically to  the lookup list.");
}

bool ShowTipWindow(QWidget* owner, const QString& text, bool* dontShowAgain)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("fmShowHint"));
    dialog.setWindowTitle(QStringLiteral("Tip"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text.isEmpty() ? LookupTipText() : text, &dialog);
    label->setObjectName(QStringLiteral("laHint"));
    label->setWordWrap(true);
    // Wide enough for the text in a few lines with any desktop font.
    label->setFixedWidth(260);
    layout->addWidget(label);
    auto* check = new QCheckBox(QStringLiteral("Don't show this message again"), &dialog);
    check->setObjectName(QStringLiteral("ckDontShowAgain"));
    check->setChecked(true);
    layout->addWidget(check);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);
    // A fixed dialog border: the window takes the size its contents need.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    dialog.adjustSize();
    TFormPlacement::CenterOverOwner(&dialog, owner);
    ok->setFocus();
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    if (dontShowAgain)
        *dontShowAgain = check->isChecked();
    return true;
}
