#pragma once

// The dialog in which a book is added or edited: its pages and the field each control edits, the
// authors, credits and characters grids, the two cover slots and the Contents tab.

#include "editing/dataitemdialog.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QSpinBox;
class TBook;
struct TSectionControls;

class TfmBook final : public TfmBookItemBase
{
    Q_OBJECT

public:
    TfmBook(QWidget* owner, TRootItem& root, TRegIniFile& settings);
    ~TfmBook() override;

    // The online query of the book being edited, when the program has one: it gets the dialog's
    // current values in a scratch book and answers the book to load back, or null.
    using TOnlineQuery = std::function<std::unique_ptr<TBook>(QWidget* owner, TBook& current)>;
    static void SetOnlineQuery(TOnlineQuery query);

    // Main
    QLineEdit* edTitle;
    TLookupCombo* cbFormat;
    QLineEdit* edISBN;
    TLookupCombo* cbPublisher;
    QLineEdit* edLCCN;
    TLookupCombo* cbSeries;
    TfrPartialDate* frPublicationDate;
    QSpinBox* edIndex;
    QSpinBox* edPageCount;
    QCheckBox* ckInCollection;
    TLookupGrid* pgAuthor;
    TCheckList* clGenre;
    // Details
    QLineEdit* edTitleSort;
    QLineEdit* edTitleThe;
    QLineEdit* edSubtitle;
    TLookupCombo* cbEdition;
    QCheckBox* ckFirstEdition;
    TLookupCombo* cbVolume;
    TLookupCombo* cbPrintedBy;
    TLookupCombo* cbPaperType;
    TLookupCombo* cbLanguage;
    TLookupCombo* cbCountry;
    QSpinBox* sePrinting;
    QLineEdit* edDewey;
    QSpinBox* seDimHeight;
    QSpinBox* seDimWidth;
    TBlankSpinBox* seIssueNr;
    TCheckList* clExtras;
    // Personal
    TfrPartialDate* frPurchaseDate;
    TLookupCombo* cbStore;
    TLookupCombo* cbCondition;
    TLookupCombo* cbOwner;
    TLookupCombo* cbLocation;
    QLineEdit* edURL;
    QLineEdit* edDedication;
    QLineEdit* edPurchasePrice;
    QLineEdit* edCurrentPrice;
    QLineEdit* edCoverPrice;
    QCheckBox* ckRare;
    QSlider* tbMyRating;
    QCheckBox* ckNotRated;
    QCheckBox* ckReadIt;
    TfrPartialDate* frReadingDate;
    QLineEdit* edUserText1;
    QLineEdit* edUserText2;
    TLookupCombo* cbUserLookup1;
    TLookupCombo* cbUserLookup2;
    // Credits
    TCreditGrid* pgCredits;
    TLookupGrid* pgCharacter;
    // Original
    QLineEdit* edOrigTitle;
    QLineEdit* edOrigSubtitle;
    TLookupCombo* cbOrigPublisher;
    TfrPartialDate* frOriginalPublicationDate;
    TLookupCombo* cbOrigCountry;
    TLookupCombo* cbOrigLanguage;
    // Plot, Notes
    QPlainTextEdit* mmPlot;
    QPlainTextEdit* mmNotes;
    // Covers
    TPictureSlot* frFrontCover;
    TPictureSlot* frBackCover;
    QCheckBox* ckStretch;
    QPushButton* btOnlineQuery = nullptr;
    QLabel* lbISBNCheck;

    // Runs the online query of the book being edited (edit mode only).
    void OnlineQuery();

protected:
    void LoadFromItem(TDataItem* item) override;
    void SaveToItem(TDataItem* item) override;
    void RestorePlacement() override;
    void SavePlacement() override;
    void FillLookupLists() override;
    void UpdateCaption() override;
    void AfterShow() override;
    void ApplyOnOk(TDataItem* item) override;
    // Adding a book the collection already has asks first.
    bool ConfirmOk(TDataItem* item) override;
    std::unique_ptr<TDataItem> MakeSnapshot(const TDataItem* item) const override;
    std::unique_ptr<TDataItem> NewSection() override;
    bool HasSectionDialog() const override;
    std::unique_ptr<TfmSectionItemBase> CreateSectionDialog() override;
    void UpdateSectionRow(int index) override;
    void OnSectionActionsUpdated() override;
    TDataList* SectionList(TDataItem* item) const override;
    void FollowLookupChanges(const TLookupChanges& changes) override;

private:
    void LoadBookValues(const TBook& book);
    void UpdateISBNCheck();
    TSectionControls MainSectionControls() const;
    void BuildMainPage();
    void BuildDetailsPage();
    void BuildPersonalPage();
    void BuildCreditsPage();
    void BuildOriginalPage();
    QWidget* BuildMemoPage(QPlainTextEdit*& memo, const QString& name, const QString& caption);
    void BuildCoversPage();
    TBook* m_book = nullptr;
    QString m_loadedFrontCover;
};
