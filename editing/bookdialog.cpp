/*
 * Builds and runs the add/edit dialog for a single book. The constructor lays out the tabbed
 * pages, and each control is labelled through its field ID. LoadFromItem and LoadBookValues copy a
 * book's values into the controls, and SaveToItem copies them back; both go through
 * MainSectionControls for the main section. TfmBookItemBase drives the overall flow, and this
 * class supplies its hooks for snapshots, confirmation, the thumbnail on OK and the section
 * dialog. The online query and lookup changes both save the controls to a scratch book, refill the
 * lookup lists and load the values back, in that order.
 */
#include "editing/bookdialog.h"

#include "editing/sectiondialog.h"

#include "model/book.h"
#include "model/duplicates.h"
#include "model/fields.h"
#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "util/helpers.h"
#include "util/regini.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The settings section under which the Show Stretched choice is read and written.
const QString kSection = QStringLiteral("fmBook");

// A function-local static, so one hook is shared by every dialog. It is empty until SetOnlineQuery
// fills it.
TfmBook::TOnlineQuery& OnlineQueryHook()
{
    static TfmBook::TOnlineQuery query;
    return query;
}

// Grouped edits show thousands separators and no arrows, for large values. Every edit gets a width
// that fits "0,000,000,000" plus 24 pixels.
QSpinBox* NumberEdit(QWidget* parent, const QString& name, int minimum, int maximum, bool grouped)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    spin->setGroupSeparatorShown(grouped);
    spin->setButtonSymbols(grouped ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    spin->setAlignment(Qt::AlignRight);
    spin->setMaximumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("0,000,000,000")) + 24);
    return spin;
}

QLineEdit* TextEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QCheckBox* Check(QWidget* parent, const QString& name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// The order of the Build calls is the order of the tabs. The Plot and Notes tabs are named and
// captioned through the last tab, right after each one is added.
TfmBook::TfmBook(QWidget* owner, TRootItem& root, TRegIniFile& settings)
    : TfmBookItemBase(owner, root, settings)
{
    setObjectName(QStringLiteral("fmBook"));
    setWindowTitle(QStringLiteral("Add/Edit Book"));
    BuildMainPage();
    BuildDetailsPage();
    BuildPersonalPage();
    BuildCreditsPage();
    BuildSectionsTab(QStringLiteral("Contents"), QStringLiteral("Authors"), QStringLiteral("Story/Article"));
    BuildOriginalPage();
    pcMain->addTab(BuildMemoPage(mmPlot, QStringLiteral("mmPlot"), QStringLiteral("Plot")), QStringLiteral("Plot"));
    pcMain->widget(pcMain->count() - 1)->setObjectName(QStringLiteral("tsPlot"));
    AddFieldCaption(pcMain->widget(pcMain->count() - 1), fidPlot);
    pcMain->addTab(BuildMemoPage(mmNotes, QStringLiteral("mmNotes"), QStringLiteral("Notes")), QStringLiteral("Notes"));
    pcMain->widget(pcMain->count() - 1)->setObjectName(QStringLiteral("tsNotes"));
    AddFieldCaption(pcMain->widget(pcMain->count() - 1), fidNotes);
    BuildCoversPage();

    // The button exists only if a query hook was set before this dialog was built. It is inserted
    // at position 2 of pnRight's layout, which the cast requires to be a QVBoxLayout.
    if (OnlineQueryHook()) {
        btOnlineQuery = new QPushButton(QStringLiteral("Online &Query"), pnRight);
        btOnlineQuery->setObjectName(QStringLiteral("btOnlineQuery"));
        static_cast<QVBoxLayout*>(pnRight->layout())->insertWidget(2, btOnlineQuery);
        connect(btOnlineQuery, &QPushButton::clicked, this, &TfmBook::OnlineQuery);
    }
    connect(edTitle, &QLineEdit::textChanged, this, &TfmBook::UpdateCaption);
    // When editing ends, the ISBN text is replaced by its cleaned form. That change also fires
    // textChanged, so the check-digit label is updated again.
    connect(edISBN, &QLineEdit::editingFinished, this, [this] { edISBN->setText(CleanISBN(edISBN->text())); });
    resize(820, 600);
}

TfmBook::~TfmBook() = default;

// Only dialogs built after this call get the button, but OnlineQuery reads the hook again at click
// time.
void TfmBook::SetOnlineQuery(TOnlineQuery query)
{
    OnlineQueryHook() = std::move(query);
}

void TfmBook::BuildMainPage()
{
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    edTitle = TextEdit(tsMain, QStringLiteral("edTitle"));
    form->addRow(FieldLabel(QStringLiteral("laTitle"), fidTitle, edTitle), edTitle);
    QWidget* format = LookupRow(cbFormat, QStringLiteral("cbFormat"), fidFormat, QStringLiteral("btFormat"));
    form->addRow(FieldLabel(QStringLiteral("laFormat"), fidFormat, cbFormat), format);
    edISBN = TextEdit(tsMain, QStringLiteral("edISBN"));
    // What was typed is stored as it is; a wrong check digit is only pointed out, so that a typo
    // is caught while the book is at hand.
    lbISBNCheck = new QLabel(tsMain);
    lbISBNCheck->setObjectName(QStringLiteral("lbISBNCheck"));
    // The label is hidden until UpdateISBNCheck finds a wrong check digit.
    lbISBNCheck->setStyleSheet(QStringLiteral("color: #b00020;"));
    lbISBNCheck->hide();
    auto* isbnRow = new QWidget(tsMain);
    auto* isbnLayout = new QHBoxLayout(isbnRow);
    isbnLayout->setContentsMargins(0, 0, 0, 0);
    isbnLayout->addWidget(edISBN, 1);
    isbnLayout->addWidget(lbISBNCheck);
    connect(edISBN, &QLineEdit::textChanged, this, &TfmBook::UpdateISBNCheck);
    form->addRow(FieldLabel(QStringLiteral("laISBN"), fidISBN, edISBN), isbnRow);
    QWidget* publisher
        = LookupRow(cbPublisher, QStringLiteral("cbPublisher"), fidPublisher, QStringLiteral("btPublisher"));
    form->addRow(FieldLabel(QStringLiteral("laPublisher"), fidPublisher, cbPublisher), publisher);
    edLCCN = TextEdit(tsMain, QStringLiteral("edLCCN"));
    form->addRow(FieldLabel(QStringLiteral("laLCCN"), fidLCCN, edLCCN), edLCCN);
    QWidget* series = LookupRow(cbSeries, QStringLiteral("cbSeries"), fidSeries, QStringLiteral("btSeries"));
    form->addRow(FieldLabel(QStringLiteral("laSeries"), fidSeries, cbSeries), series);
    frPublicationDate = new TfrPartialDate(tsMain);
    frPublicationDate->setObjectName(QStringLiteral("frPublicationDate"));
    // The row is labelled through the year combo, so the frame's own date label is hidden below.
    // The reading date on the Personal page shows that label instead.
    form->addRow(FieldLabel(QStringLiteral("laPublicationDate"), fidPublicationDate, frPublicationDate->cbYear),
        frPublicationDate);
    frPublicationDate->laPartialDate->hide();
    // The index allows negative numbers; the page count does not.
    edIndex = NumberEdit(tsMain, QStringLiteral("edIndex"), -999999999, 999999999, true);
    form->addRow(FieldLabel(QStringLiteral("laIndex"), fidIndex, edIndex), edIndex);
    edPageCount = NumberEdit(tsMain, QStringLiteral("edPageCount"), 0, 999999999, true);
    form->addRow(FieldLabel(QStringLiteral("laPageCount"), fidPageCount, edPageCount), edPageCount);
    ckInCollection = Check(tsMain, QStringLiteral("ckInCollection"), QString());
    AddFieldCaption(ckInCollection, fidInCollection);
    form->addRow(QString(), ckInCollection);

    pgAuthor = new TLookupGrid(tsMain);
    pgAuthor->setObjectName(QStringLiteral("pgAuthor"));
    // The callbacks are, in order: add a row, edit the current row, edit the value through the
    // author lookup, and remove a row.
    QWidget* authors = GridPanel(
        QStringLiteral("Authors"), pgAuthor, QStringLiteral("Author"), QStringLiteral("Author"),
        [this] { pgAuthor->AddRow(); }, [this] { pgAuthor->EditCurrent(); },
        [this] { EditGridValue(pgAuthor, fidAuthor); }, [this] { pgAuthor->RemoveRow(); }, fidAuthor);

    clGenre = new TCheckList(tsMain);
    clGenre->setObjectName(QStringLiteral("clGenre"));
    auto* btGenre = new QPushButton(QStringLiteral("Manage List..."), tsMain);
    btGenre->setObjectName(QStringLiteral("btGenre"));
    connect(btGenre, &QPushButton::clicked, this, [this] { ManageCheckList(fidGenre); });
    auto* genreHead = new QHBoxLayout;
    genreHead->addWidget(FieldLabel(QStringLiteral("laGenre"), fidGenre, clGenre));
    genreHead->addStretch();
    genreHead->addWidget(btGenre);

    auto* right = new QVBoxLayout;
    right->addWidget(authors, 1);
    right->addLayout(genreHead);
    right->addWidget(clGenre, 1);

    // The form takes three parts of the width and the author and genre column takes two.
    auto* page = new QHBoxLayout(tsMain);
    page->addLayout(form, 3);
    page->addLayout(right, 2);
}

void TfmBook::BuildDetailsPage()
{
    auto* page = new QWidget(pcMain);
    page->setObjectName(QStringLiteral("tsOther"));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    edTitleSort = TextEdit(page, QStringLiteral("edTitleSort"));
    form->addRow(FieldLabel(QStringLiteral("laTitleSort"), fidTitleSort, edTitleSort), edTitleSort);
    edTitleThe = TextEdit(page, QStringLiteral("edTitleThe"));
    form->addRow(FieldLabel(QStringLiteral("laTitleThe"), fidTitleThe, edTitleThe), edTitleThe);
    edSubtitle = TextEdit(page, QStringLiteral("edSubtitle"));
    form->addRow(FieldLabel(QStringLiteral("laSubtitle"), fidSubTitle, edSubtitle), edSubtitle);
    QWidget* edition = LookupRow(cbEdition, QStringLiteral("cbEdition"), fidEdition, QStringLiteral("btEdition"));
    form->addRow(FieldLabel(QStringLiteral("laEdition"), fidEdition, cbEdition), edition);
    ckFirstEdition = Check(page, QStringLiteral("ckFirstEdition"), QString());
    AddFieldCaption(ckFirstEdition, fidFirstEdition);
    form->addRow(QString(), ckFirstEdition);
    QWidget* volume = LookupRow(cbVolume, QStringLiteral("cbVolume"), fidVolume, QStringLiteral("btVolume"));
    form->addRow(FieldLabel(QStringLiteral("laVolume"), fidVolume, cbVolume), volume);
    QWidget* printedBy
        = LookupRow(cbPrintedBy, QStringLiteral("cbPrintedBy"), fidPrintedBy, QStringLiteral("btPrintedBy"));
    form->addRow(FieldLabel(QStringLiteral("laPrintedBy"), fidPrintedBy, cbPrintedBy), printedBy);
    QWidget* paper = LookupRow(cbPaperType, QStringLiteral("cbPaperType"), fidPaperType, QStringLiteral("btPaperType"));
    form->addRow(FieldLabel(QStringLiteral("laPaperType"), fidPaperType, cbPaperType), paper);
    QWidget* language = LookupRow(cbLanguage, QStringLiteral("cbLanguage"), fidLanguage, QStringLiteral("btLanguage"));
    form->addRow(FieldLabel(QStringLiteral("laLanguage"), fidLanguage, cbLanguage), language);
    QWidget* country = LookupRow(cbCountry, QStringLiteral("cbCountry"), fidCountry, QStringLiteral("btCountry"));
    form->addRow(FieldLabel(QStringLiteral("laCountry"), fidCountry, cbCountry), country);

    auto* right = new QFormLayout;
    sePrinting = NumberEdit(page, QStringLiteral("sePrinting"), 0, 10000, false);
    right->addRow(FieldLabel(QStringLiteral("laPrinting"), fidPrinting, sePrinting), sePrinting);
    edDewey = TextEdit(page, QStringLiteral("edDewey"));
    right->addRow(FieldLabel(QStringLiteral("laDewey"), fidDewey, edDewey), edDewey);
    seIssueNr = new TBlankSpinBox(page);
    seIssueNr->setObjectName(QStringLiteral("seIssueNr"));
    seIssueNr->setRange(kNoIssueNr, 2147483647);
    // Stepping up from a blank number starts at 0, not at the smallest number there is.
    connect(seIssueNr, &QSpinBox::valueChanged, this, [this](int value) {
        if (value == kNoIssueNr + 1 || value == kNoIssueNr - 1)
            seIssueNr->setValue(0);
    });
    right->addRow(FieldLabel(QStringLiteral("laIssueNr"), fidIssueNr, seIssueNr), seIssueNr);
    auto* dimensions = new QGroupBox(QStringLiteral("Dimensions (mm)"), page);
    dimensions->setObjectName(QStringLiteral("gbDimensions"));
    auto* dimForm = new QFormLayout(dimensions);
    seDimHeight = NumberEdit(dimensions, QStringLiteral("seDimHeight"), 0, 10000, false);
    dimForm->addRow(FieldLabel(QStringLiteral("laDimHeight"), fidHeight, seDimHeight), seDimHeight);
    seDimWidth = NumberEdit(dimensions, QStringLiteral("seDimWidth"), 0, 10000, false);
    dimForm->addRow(FieldLabel(QStringLiteral("laDimWidth"), fidWidth, seDimWidth), seDimWidth);
    clExtras = new TCheckList(page);
    clExtras->setObjectName(QStringLiteral("clExtras"));
    auto* btExtras = new QPushButton(QStringLiteral("Manage List..."), page);
    btExtras->setObjectName(QStringLiteral("btExtras"));
    connect(btExtras, &QPushButton::clicked, this, [this] { ManageCheckList(fidExtras); });
    auto* extrasHead = new QHBoxLayout;
    extrasHead->addWidget(FieldLabel(QStringLiteral("laExtras"), fidExtras, clExtras));
    extrasHead->addStretch();
    extrasHead->addWidget(btExtras);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addLayout(right);
    rightColumn->addWidget(dimensions);
    rightColumn->addLayout(extrasHead);
    rightColumn->addWidget(clExtras, 1);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(form, 3);
    layout->addLayout(rightColumn, 2);
    pcMain->addTab(page, QStringLiteral("Details"));
}

void TfmBook::BuildPersonalPage()
{
    auto* page = new QWidget(pcMain);
    page->setObjectName(QStringLiteral("tsPersonal"));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    frPurchaseDate = new TfrPartialDate(page);
    frPurchaseDate->setObjectName(QStringLiteral("frPurchaseDate"));
    frPurchaseDate->laPartialDate->hide();
    form->addRow(FieldLabel(QStringLiteral("laPurchaseDate"), fidPurchaseDate, frPurchaseDate->cbYear), frPurchaseDate);
    QWidget* store = LookupRow(cbStore, QStringLiteral("cbStore"), fidStore, QStringLiteral("btStore"));
    form->addRow(FieldLabel(QStringLiteral("laStore"), fidStore, cbStore), store);
    QWidget* condition
        = LookupRow(cbCondition, QStringLiteral("cbCondition"), fidCondition, QStringLiteral("btCondition"));
    form->addRow(FieldLabel(QStringLiteral("laCondition"), fidCondition, cbCondition), condition);
    QWidget* owner = LookupRow(cbOwner, QStringLiteral("cbOwner"), fidOwner, QStringLiteral("btOwner"));
    form->addRow(FieldLabel(QStringLiteral("laOwner"), fidOwner, cbOwner), owner);
    QWidget* location = LookupRow(cbLocation, QStringLiteral("cbLocation"), fidLocation, QStringLiteral("btLocation"));
    form->addRow(FieldLabel(QStringLiteral("laLocation"), fidLocation, cbLocation), location);
    edURL = TextEdit(page, QStringLiteral("edURL"));
    form->addRow(FieldLabel(QStringLiteral("laURL"), fidBookURL, edURL), edURL);
    edDedication = TextEdit(page, QStringLiteral("edDedication"));
    form->addRow(FieldLabel(QStringLiteral("laDedication"), fidDedication, edDedication), edDedication);
    // Every price edit is right-aligned, sized to fit "000000000.00", and limited to money input
    // before it is added as a labelled row.
    auto price = [&](QLineEdit*& edit, const QString& name, const QString& label, int fieldID) {
        edit = TextEdit(page, name);
        edit->setAlignment(Qt::AlignRight);
        edit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000000.00")) + 16);
        SetMoneyInput(edit);
        form->addRow(FieldLabel(label, fieldID, edit), edit);
    };
    price(edPurchasePrice, QStringLiteral("edPurchasePrice"), QStringLiteral("laPurchasePrice"), fidPurchasePrice);
    price(edCurrentPrice, QStringLiteral("edCurrentPrice"), QStringLiteral("laCurrentPrice"), fidCurrentValue);
    price(edCoverPrice, QStringLiteral("edCoverPrice"), QStringLiteral("laCoverPrice"), fidCoverPrice);

    auto* right = new QVBoxLayout;
    ckRare = Check(page, QStringLiteral("ckRare"), QString());
    AddFieldCaption(ckRare, fidRare);
    right->addWidget(ckRare);
    // RatingGroup fills both tbMyRating and ckNotRated.
    QGroupBox* rating = RatingGroup(page, tbMyRating, ckNotRated);
    AddFieldCaption(rating, fidRating);
    right->addWidget(rating);
    ckReadIt = Check(page, QStringLiteral("ckReadIt"), QString());
    AddFieldCaption(ckReadIt, fidReadIt);
    right->addWidget(ckReadIt);
    frReadingDate = new TfrPartialDate(page);
    frReadingDate->setObjectName(QStringLiteral("frReadingDate"));
    AddFieldCaption(frReadingDate->laPartialDate, fidReadingDate);
    right->addWidget(frReadingDate->laPartialDate);
    right->addWidget(frReadingDate);
    QGroupBox* user = UserDefinedGroup(page, edUserText1, edUserText2, cbUserLookup1, cbUserLookup2);
    right->addWidget(user);
    right->addStretch();

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(form, 1);
    layout->addLayout(right, 1);
    pcMain->addTab(page, QStringLiteral("Personal"));
}

void TfmBook::BuildCreditsPage()
{
    CreditsPage(pgCredits, pgCharacter);
}

void TfmBook::BuildOriginalPage()
{
    OriginalPage(
        edOrigTitle, edOrigSubtitle, cbOrigPublisher, frOriginalPublicationDate, cbOrigCountry, cbOrigLanguage);
}

QWidget* TfmBook::BuildMemoPage(QPlainTextEdit*& memo, const QString& name, const QString& caption)
{
    auto* page = new QWidget(pcMain);
    memo = new QPlainTextEdit(page);
    memo->setObjectName(name);
    memo->setAccessibleName(caption);
    memo->setTabChangesFocus(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(memo);
    return page;
}

void TfmBook::BuildCoversPage()
{
    auto* page = new QWidget(pcMain);
    page->setObjectName(QStringLiteral("tsPictures"));
    frFrontCover = new TPictureSlot(QStringLiteral("Front"), page);
    frBackCover = new TPictureSlot(QStringLiteral("Back"), page);
    // Both slots share LastPictureFolder, so browsing for one cover starts where the other one
    // ended.
    for (TPictureSlot* slot : {frFrontCover, frBackCover})
        slot->LastFolder = &LastPictureFolder();
    AddFieldCaption(frFrontCover->findChild<QLabel*>(QStringLiteral("laFrontCoverFile")), fidFrontCover);
    AddFieldCaption(frBackCover->findChild<QLabel*>(QStringLiteral("laBackCoverFile")), fidBackCover);
    ckStretch = Check(page, QStringLiteral("ckStretch"), QStringLiteral("Show Stretched"));
    // Show Stretched is on by default; RestorePlacement replaces this with the stored choice,
    // which also defaults to true.
    ckStretch->setChecked(true);
    connect(ckStretch, &QCheckBox::toggled, this, [this](bool on) {
        frFrontCover->SetStretch(on);
        frBackCover->SetStretch(on);
    });
    auto* covers = new QHBoxLayout;
    covers->addWidget(frFrontCover);
    covers->addWidget(frBackCover);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(covers, 1);
    layout->addWidget(ckStretch);
    pcMain->addTab(page, QStringLiteral("Covers"));
}

void TfmBook::RestorePlacement()
{
    TfmBookItemBase::RestorePlacement();
    // The base placement is restored first, then this dialog's own key.
    ckStretch->setChecked(Settings().ReadBool(kSection, QStringLiteral("Show Stretched"), true));
}

void TfmBook::SavePlacement()
{
    TfmBookItemBase::SavePlacement();
    Settings().WriteBool(kSection, QStringLiteral("Show Stretched"), ckStretch->isChecked());
}

// RefillLookupModels runs first so that ModelFor hands out the refreshed models. Refilling the
// check lists clears their checks, so the book values have to be loaded again after any call.
void TfmBook::FillLookupLists()
{
    RefillLookupModels();
    frPublicationDate->cbYear->SetListModel(ModelFor(fidPublicationYear));
    frPurchaseDate->cbYear->SetListModel(ModelFor(fidPurchaseYear));
    frReadingDate->cbYear->SetListModel(ModelFor(fidReadingYear));
    frOriginalPublicationDate->cbYear->SetListModel(ModelFor(fidOrigPublicationYear));
    pgAuthor->SetListModel(ModelFor(fidAuthor));
    pgCharacter->SetListModel(ModelFor(fidCharacter));
    clGenre->Fill(Root().LookupListForFieldID(fidGenre));
    clExtras->Fill(Root().LookupListForFieldID(fidExtras));
}

std::unique_ptr<TDataItem> TfmBook::MakeSnapshot(const TDataItem* item) const
{
    std::unique_ptr<TDataItem> snapshot = TfmBookItemBase::MakeSnapshot(item);
    // Only a snapshot that is a TBook gets its main-section credits put in order by
    // NormaliseCreditOrder.
    if (auto* book = dynamic_cast<TBook*>(snapshot.get()))
        NormaliseCreditOrder(book->MainSection().Credits());
    return snapshot;
}

void TfmBook::LoadFromItem(TDataItem* item)
{
    TfmBookItemBase::LoadFromItem(item);
    // m_book is null when the item is not a TBook. Then only the base values are loaded and
    // m_loadedFrontCover stays empty; ApplyOnOk compares against it.
    m_book = dynamic_cast<TBook*>(item);
    if (m_book)
        LoadBookValues(*m_book);
    m_loadedFrontCover = m_book ? m_book->FrontCoverFile : QString();
}

void TfmBook::LoadBookValues(const TBook& source)
{
    const TBook* book = &source;
    const TBookSection& main = book->MainSection();
    edIndex->setValue(book->Index());
    ckInCollection->setChecked(book->InCollection);
    ckRare->setChecked(book->Rare);
    clGenre->Load(book->Genres());
    frFrontCover->SetStoredPath(book->FrontCoverFile);
    frBackCover->SetStoredPath(book->BackCoverFile);
    // The stretch setting is applied after the paths are set, following the checkbox and not any
    // stored value.
    frFrontCover->SetStretch(ckStretch->isChecked());
    frBackCover->SetStretch(ckStretch->isChecked());

    cbFormat->SelectItem(book->Format);
    cbPublisher->SelectItem(book->Publisher);
    cbPrintedBy->SelectItem(book->PrintedBy);
    cbCountry->SelectItem(book->Country);
    cbLanguage->SelectItem(book->Language);
    cbStore->SelectItem(book->Store);
    cbCondition->SelectItem(book->Condition);
    cbOwner->SelectItem(book->OwnerPerson);
    cbLocation->SelectItem(book->Location);
    cbEdition->SelectItem(book->Edition);
    cbPaperType->SelectItem(book->PaperType);
    cbVolume->SelectItem(book->Volume);
    frPublicationDate->Load(book->PublicationDate());
    frPurchaseDate->Load(book->PurchaseDate());
    frReadingDate->Load(book->ReadingDate());
    edURL->setText(book->URL);

    edPurchasePrice->setText(MoneyEditText(book->PurchasePrice));
    edCurrentPrice->setText(MoneyEditText(book->CurrentValue));
    edCoverPrice->setText(MoneyEditText(book->CoverPrice));
    {
        // Blocking signals keeps the stepping rule from turning a stored number one above
        // kNoIssueNr into 0.
        const QSignalBlocker quiet(seIssueNr);
        seIssueNr->setValue(book->IssueNr);
    }
    edLCCN->setText(book->LCCN);
    edISBN->setText(book->ISBN);
    edDewey->setText(book->Dewey);
    edDedication->setText(book->Dedication);
    sePrinting->setValue(book->Printing);
    ckFirstEdition->setChecked(book->FirstEdition);
    clExtras->Load(book->Extras());
    seDimHeight->setValue(book->Height);
    seDimWidth->setValue(book->Width);
    ckReadIt->setChecked(book->ReadIt);

    cbSeries->SelectItem(main.Series);
    // Title, plot, notes, rating, original data, page count, user fields and the credit grids come
    // from the main section through MainSectionControls.
    MainSectionControls().Load(main);
}

void TfmBook::SaveToItem(TDataItem* item)
{
    TfmBookItemBase::SaveToItem(item);
    auto* book = dynamic_cast<TBook*>(item);
    if (!book)
        return;
    TBookSection& main = book->MainSection();
    // The ISBN edit is cleaned first, so the stored ISBN and the text shown always match.
    edISBN->setText(CleanISBN(edISBN->text()));
    book->SetIndex(edIndex->value());
    book->InCollection = ckInCollection->isChecked();
    book->Rare = ckRare->isChecked();
    clGenre->Save(book->Genres());
    book->FrontCoverFile = frFrontCover->StoredPath();
    book->BackCoverFile = frBackCover->StoredPath();

    // Format is the only lookup stored through SetOwnLookupItem; the others are assigned directly
    // from ItemOrAdd.
    book->SetOwnLookupItem(fidFormat, cbFormat->ItemOrAdd());
    book->Publisher = cbPublisher->ItemOrAdd();
    book->PrintedBy = cbPrintedBy->ItemOrAdd();
    book->Country = cbCountry->ItemOrAdd();
    book->Language = cbLanguage->ItemOrAdd();
    book->Store = cbStore->ItemOrAdd();
    book->Condition = cbCondition->ItemOrAdd();
    book->OwnerPerson = cbOwner->ItemOrAdd();
    book->Location = cbLocation->ItemOrAdd();
    book->Edition = cbEdition->ItemOrAdd();
    book->PaperType = cbPaperType->ItemOrAdd();
    book->Volume = cbVolume->ItemOrAdd();
    frPublicationDate->Store(book->PublicationDate());
    frPurchaseDate->Store(book->PurchaseDate());
    frReadingDate->Store(book->ReadingDate());
    // URL, LCCN and Dewey are trimmed. Dedication is stored as typed, and the ISBN only as
    // CleanISBN left it.
    book->URL = edURL->text().trimmed();

    book->PurchasePrice = MoneyFromEditText(edPurchasePrice->text());
    book->CurrentValue = MoneyFromEditText(edCurrentPrice->text());
    book->CoverPrice = MoneyFromEditText(edCoverPrice->text());
    // A blank issue number is stored as kNoIssueNr.
    book->IssueNr = seIssueNr->IsBlank() ? kNoIssueNr : seIssueNr->value();
    book->LCCN = edLCCN->text().trimmed();
    book->ISBN = edISBN->text();
    book->Dewey = edDewey->text().trimmed();
    book->Dedication = edDedication->text();
    book->Printing = sePrinting->value();
    book->FirstEdition = ckFirstEdition->isChecked();
    clExtras->Save(book->Extras());
    book->Height = seDimHeight->value();
    book->Width = seDimWidth->value();
    book->ReadIt = ckReadIt->isChecked();

    main.Series = cbSeries->ItemOrAdd();
    MainSectionControls().Save(main);
}

// One list of controls serves both Load and Save, so loading and saving always cover the same
// controls.
TSectionControls TfmBook::MainSectionControls() const
{
    return {edTitle, edTitleSort, edTitleThe, edSubtitle, mmPlot, mmNotes, tbMyRating, ckNotRated, edOrigTitle,
        edOrigSubtitle, cbOrigPublisher, cbOrigCountry, cbOrigLanguage, frOriginalPublicationDate, edPageCount,
        edUserText1, edUserText2, cbUserLookup1, cbUserLookup2, pgAuthor, pgCredits, pgCharacter};
}

void TfmBook::ApplyOnOk(TDataItem* item)
{
    // The thumbnail follows a changed front cover. A fresh entry is made, never one shared with
    // the book this copy was made from.
    if (!item || frFrontCover->StoredPath() == m_loadedFrontCover)
        return;
    // Clearing always comes first, so removing the picture leaves the book with no thumbnail
    // rather than the old one.
    item->ClearThumbnail();
    if (frFrontCover->HasPicture()) {
        const TThumbnail thumbnail = ImageToThumbnail(frFrontCover->Thumbnail());
        item->SetThumbnail(&thumbnail);
    }
}

bool TfmBook::ConfirmOk(TDataItem* item)
{
    auto* book = dynamic_cast<TBook*>(item);
    // The duplicate check runs only when adding. Editing, or an item that is not a book, always
    // confirms.
    if (Mode() != TEditMode::Add || !book)
        return true;
    const TDuplicateMatch match = FindDuplicateBook(Root().Items(), *book, book);
    // With no match the dialog confirms; with a match it confirms only if the user answers Yes.
    return !match || AskYesNo(DuplicateQuestion(match), this);
}

void TfmBook::AfterShow()
{
    TfmBookItemBase::AfterShow();
    edTitle->setFocus();
}

void TfmBook::UpdateCaption()
{
    // For example, in Edit mode with the title "Dune" the caption is "Edit Book: Dune"; otherwise
    // it reads "Add Book Dune".
    setWindowTitle(QStringLiteral("%1 %2").arg(
        Mode() == TEditMode::Edit ? QStringLiteral("Edit Book:") : QStringLiteral("Add Book"), edTitle->text()));
}

void TfmBook::UpdateISBNCheck()
{
    QChar expected;
    // HasWrongISBNCheckDigit fills expected. When the digit is right, both the label and its
    // tooltip are emptied and hidden.
    const bool wrong = HasWrongISBNCheckDigit(edISBN->text(), &expected);
    lbISBNCheck->setText(wrong ? QStringLiteral("Check digit should be %1").arg(expected) : QString());
    lbISBNCheck->setToolTip(wrong ? QStringLiteral("The last digit of this ISBN does not match the others: a "
                                                   "typing error, or an ISBN misprinted in the book.")
                                  : QString());
    lbISBNCheck->setVisible(wrong);
}

void TfmBook::OnSectionActionsUpdated()
{
    UpdateCaption();
    // The query needs m_book and Edit mode, so in Add mode the button stays disabled.
    if (btOnlineQuery)
        btOnlineQuery->setEnabled(Mode() == TEditMode::Edit);
}

bool TfmBook::HasSectionDialog() const
{
    return true;
}

std::unique_ptr<TfmSectionItemBase> TfmBook::CreateSectionDialog()
{
    return std::make_unique<TfmBookSection>(this, Root(), Settings());
}

std::unique_ptr<TDataItem> TfmBook::NewSection()
{
    // The new section is given m_book and its section list. When there is no book, both are null.
    return std::make_unique<TBookSection>(m_book, m_book ? &m_book->Sections() : nullptr);
}

TDataList* TfmBook::SectionList(TDataItem* item) const
{
    auto* book = dynamic_cast<TBook*>(item);
    return book ? &book->Sections() : nullptr;
}

// The columns are title, start page, authors and characters. Only credits with the author role and
// a person are listed, joined with "; ".
void TfmBook::UpdateSectionRow(int index)
{
    QTreeWidgetItem* row = lvSections->topLevelItem(index);
    auto* section = dynamic_cast<TBookSection*>(SectionOfRow(index));
    if (!row || !section)
        return;
    QStringList authors;
    for (int i = 0; i < section->Credits().Count(); ++i) {
        const TCreditItem* credit = section->Credits().Credit(i);
        if (credit->Role() == fidAuthor && credit->Person())
            authors << credit->Person()->GetCaption();
    }
    QStringList characters;
    for (int i = 0; i < section->Characters().Count(); ++i)
        characters << section->Characters().Item(i)->GetCaption();
    row->setText(0, section->Title);
    row->setText(1, QString::number(section->StartPage));
    row->setText(2, authors.join(QStringLiteral("; ")));
    row->setText(3, characters.join(QStringLiteral("; ")));
}

void TfmBook::OnlineQuery()
{
    if (!OnlineQueryHook() || Mode() != TEditMode::Edit || !m_book)
        return;
    // The scratch book is filled from the controls, so edits not yet saved are what the query
    // sees. m_book itself is not changed.
    auto scratch = std::make_unique<TBook>(m_book->Owner(), m_book->Container());
    SaveToItem(scratch.get());
    std::unique_ptr<TBook> result = OnlineQueryHook()(this, *scratch);
    // The query may have added lookup items: the lists are filled again, which clears the check
    // lists, so the values come back whether or not the query found anything. The sections stay
    // with the rows; only the book's own values come back.
    FillLookupLists();
    // When the query returns nothing, the scratch copy puts the values shown before back in place.
    LoadBookValues(result ? *result : *scratch);
}

void TfmBook::FollowLookupChanges(const TLookupChanges& changes)
{
    // Without a book there are no held copies to follow, so the base class handles the changes.
    if (!m_book) {
        TfmBookItemBase::FollowLookupChanges(changes);
        return;
    }
    // Stored first, while the combos still find their items by the texts they were filled with.
    auto shown = std::make_unique<TBook>(m_book->Owner(), m_book->Container());
    SaveToItem(shown.get());
    const TMetaInfo& meta = Root().MetaInfo();
    // The shown values, the item being edited and the snapshot all follow the same changes, so
    // none of them keeps an old lookup item; a null m_item or snapshot is skipped.
    for (TDataItem* held : {static_cast<TDataItem*>(shown.get()), m_item, m_snapshot.get()}) {
        if (held)
            ::FollowLookupChanges(*held, meta, changes);
    }
    // Every section copy follows the changes too, and the rows are redrawn from them at the end.
    for (const std::unique_ptr<TDataItem>& section : m_sections)
        ::FollowLookupChanges(*section, meta, changes);
    FillLookupLists();
    LoadBookValues(*shown);
    for (int row = 0; row < SectionRowCount(); ++row)
        UpdateSectionRow(row);
}
