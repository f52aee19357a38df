#pragma once

// The dialog of one story, article or chapter of a book: entered one after another with Next and
// Previous from the book dialog's Contents tab.

#include "editing/dataitemdialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QSpinBox;
class TBookSection;
struct TSectionControls;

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

private:
    TSectionControls Controls() const;
};

// Non-author credits first, then the authors: the order the edit dialogs store credits in.
void NormaliseCreditOrder(TCreditList& credits);

// The controls of a section's values that the book dialog (for the book's main section) and the
// story dialog share, and how they load and store them.
struct TSectionControls
{
    QLineEdit* Title = nullptr;
    QLineEdit* TitleSort = nullptr;
    QLineEdit* TitleThe = nullptr;
    QLineEdit* SubTitle = nullptr;
    QPlainTextEdit* Plot = nullptr;
    QPlainTextEdit* Notes = nullptr;
    QSlider* Rating = nullptr;
    QCheckBox* NotRated = nullptr;
    QLineEdit* OrigTitle = nullptr;
    QLineEdit* OrigSubtitle = nullptr;
    TLookupCombo* OrigPublisher = nullptr;
    TLookupCombo* OrigCountry = nullptr;
    TLookupCombo* OrigLanguage = nullptr;
    TfrPartialDate* OrigPublicationDate = nullptr;
    QSpinBox* PageCount = nullptr;
    QLineEdit* UserText1 = nullptr;
    QLineEdit* UserText2 = nullptr;
    TLookupCombo* UserLookup1 = nullptr;
    TLookupCombo* UserLookup2 = nullptr;
    TLookupGrid* Authors = nullptr;
    TCreditGrid* Credits = nullptr;
    TLookupGrid* Characters = nullptr;

    void Load(const TBookSection& section) const;
    // Credits come back with the other roles first and the authors in grid order; typed values
    // join their lookup lists.
    void Save(TBookSection& section) const;
};

// The "Rating" group: a slider from 1 to 10 with its value, and "Not Rated" that switches it off.
QGroupBox* RatingGroup(QWidget* parent, QSlider*& slider, QCheckBox*& notRated);
