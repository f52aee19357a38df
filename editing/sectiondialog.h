#pragma once

// The dialog of one story, article or chapter of a book: entered one after another with Next and
// Previous from the book dialog's Contents tab.

#include "editing/dataitemdialog.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QSpinBox;
class TBookSection;

class TfmBookSection final : public TfmSectionItemBase
{
    Q_OBJECT

public:
    TfmBookSection(QWidget* owner, TRootItem& root, TRegIniFile& settings);

    QLineEdit* edTitle;
    QLineEdit* edTitleSort;
    QLineEdit* edTitleThe;
    QLineEdit* edSubtitle;
    QSpinBox* edStartPage;
    QSpinBox* edPageCount;
    QSlider* tbMyRating;
    QCheckBox* ckNotRated;
    TLookupGrid* pgAuthor;
    QLineEdit* edUserText1;
    QLineEdit* edUserText2;
    TLookupCombo* cbUserLookup1;
    TLookupCombo* cbUserLookup2;
    TCreditGrid* pgCredits;
    TLookupGrid* pgCharacter;
    QLineEdit* edOrigTitle;
    QLineEdit* edOrigSubtitle;
    TLookupCombo* cbOrigPublisher;
    TLookupCombo* cbOrigCountry;
    TLookupCombo* cbOrigLanguage;
    TfrPartialDate* frOriginalPublicationDate;
    QPlainTextEdit* mmPlot;
    QPlainTextEdit* mmNotes;

protected:
    void LoadFromItem(TDataItem* item) override;
    void SaveToItem(TDataItem* item) override;
    void FillLookupLists() override;
    void UpdateCaption() override;
    void AfterShow() override;
    std::unique_ptr<TDataItem> MakeSnapshot(const TDataItem* item) const override;
};

// Non-author credits first, then the authors: the order the edit dialogs store credits in.
void NormaliseCreditOrder(TCreditList& credits);
