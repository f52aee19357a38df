/*
 * Builds the dialog for stories, articles and chapters and moves data between its widgets and a
 * book section. TSectionControls bundles the widget pointers so that Load and Save copy the
 * section's fields in one place. TfmBookSection creates the widgets in its constructor, hands them
 * out through Controls(), and handles the start page itself. Authors have their own grid but are
 * stored as credits with the author role: Load picks them out of the credits, and Save appends
 * them after the credit grid's rows. NormaliseCreditOrder puts a snapshot's credits in that order
 * too, with non-authors first and then authors.
 */
#include "editing/sectiondialog.h"

#include "model/book.h"
#include "model/fields.h"

#include <QCheckBox>
#include <QFormLayout>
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
#include <QVBoxLayout>

// Moves every credit out, then re-adds the non-authors followed by the authors, each group keeping
// its relative order. For example, [Author A, Editor B, Author C] becomes [Editor B, Author A,
// Author C]. Index 0 is taken each time because Take removes it, which is also what lets the loop
// end.
void NormaliseCreditOrder(TCreditList& credits)
{
    std::vector<std::unique_ptr<TDataItem>> others;
    std::vector<std::unique_ptr<TDataItem>> authors;
    while (credits.Count() > 0) {
        TCreditItem* credit = credits.Credit(0);
        (credit->Role() == fidAuthor ? authors : others).push_back(credits.Take(credit));
    }
    for (auto& credit : others)
        credits.AddOwned(std::move(credit));
    for (auto& credit : authors)
        credits.AddOwned(std::move(credit));
}

void TSectionControls::Load(const TBookSection& section) const
{
    Title->setText(section.Title);
    TitleSort->setText(section.TitleSort);
    TitleThe->setText(section.TitleThe);
    SubTitle->setText(section.SubTitle);
    Plot->setPlainText(section.Plot);
    Notes->setPlainText(section.Notes);
    // Rating 0 means not rated: the box is checked, the slider disabled, and the slider parked at
    // 1, since 0 lies outside its 1..10 range. Enabling is set here directly because setChecked
    // emits toggled only when the state changes. Rating 7 gives an unchecked box and an enabled
    // slider at 7.
    NotRated->setChecked(section.Rating == 0);
    Rating->setEnabled(section.Rating != 0);
    Rating->setValue(section.Rating == 0 ? 1 : section.Rating);
    OrigTitle->setText(section.OrigTitle);
    OrigSubtitle->setText(section.OrigSubtitle);
    OrigPublisher->SelectItem(section.OrigPublisher);
    OrigCountry->SelectItem(section.OrigCountry);
    OrigLanguage->SelectItem(section.OrigLanguage);
    OrigPublicationDate->Load(section.OrigPublicationDate());
    PageCount->setValue(section.PageCount);
    UserText1->setText(section.UserText1);
    UserText2->setText(section.UserText2);
    UserLookup1->SelectItem(section.UserLookup1);
    UserLookup2->SelectItem(section.UserLookup2);
    // Only author credits that name a person reach the author grid. The full credit list still
    // goes to the credit grid below.
    std::vector<TLookupItem*> authors;
    for (int i = 0; i < section.Credits().Count(); ++i) {
        const TCreditItem* credit = section.Credits().Credit(i);
        if (credit->Role() == fidAuthor && credit->Person())
            authors.push_back(credit->Person());
    }
    Authors->Load(authors);
    Credits->Load(section.Credits());
    std::vector<TLookupItem*> characters;
    for (int i = 0; i < section.Characters().Count(); ++i)
        characters.push_back(section.Characters().Item(i));
    Characters->Load(characters);
}

void TSectionControls::Save(TBookSection& section) const
{
    section.Title = Title->text();
    section.TitleSort = TitleSort->text();
    section.TitleThe = TitleThe->text();
    section.SubTitle = SubTitle->text();
    section.Plot = Plot->toPlainText();
    section.Notes = Notes->toPlainText();
    // Inverse of Load: a checked box stores 0, otherwise the slider's 1..10 value.
    section.Rating = NotRated->isChecked() ? 0 : Rating->value();
    section.OrigTitle = OrigTitle->text();
    section.OrigSubtitle = OrigSubtitle->text();
    section.OrigPublisher = OrigPublisher->ItemOrAdd();
    section.OrigCountry = OrigCountry->ItemOrAdd();
    section.OrigLanguage = OrigLanguage->ItemOrAdd();
    OrigPublicationDate->Store(section.OrigPublicationDate());
    section.PageCount = PageCount->value();
    section.UserText1 = UserText1->text();
    section.UserText2 = UserText2->text();
    section.UserLookup1 = UserLookup1->ItemOrAdd();
    section.UserLookup2 = UserLookup2->ItemOrAdd();
    TCreditList& credits = section.Credits();
    // The credit grid writes first, then authors are appended one at a time until the list reports
    // full. When space runs out, the later authors are dropped.
    Credits->Save(credits);
    for (TLookupItem* person : Authors->Save()) {
        if (credits.IsFull())
            break;
        credits.AddCredit(fidAuthor, person);
    }
    TPersonLookupItemRefList& characters = section.Characters();
    // Characters are rebuilt from scratch. The list is cleared and refilled from the grid until
    // full, and people beyond that are not stored.
    characters.Clear();
    for (TLookupItem* person : Characters->Save()) {
        if (characters.IsFull())
            break;
        characters.Add(person);
    }
}

// Returns the rating box and hands the slider and checkbox back through the references. The slider
// runs 1..10 with step 1, a label shows its number, and checking "Not Rated" disables the slider.
// The label is at least as wide as "10" plus 4 pixels, so going from 9 to 10 does not shift the
// layout.
QGroupBox* RatingGroup(QWidget* parent, QSlider*& slider, QCheckBox*& notRated)
{
    auto* rating = new QGroupBox(QStringLiteral("Rating"), parent);
    rating->setObjectName(QStringLiteral("gbMyRating"));
    auto* layout = new QHBoxLayout(rating);
    slider = new QSlider(Qt::Horizontal, rating);
    slider->setObjectName(QStringLiteral("tbMyRating"));
    slider->setRange(1, 10);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    auto* value = new QLabel(rating);
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("10")) + 4);
    QObject::connect(slider, &QSlider::valueChanged, value, [value](int v) { value->setNum(v); });
    notRated = new QCheckBox(QStringLiteral("Not Rated"), rating);
    notRated->setObjectName(QStringLiteral("ckNotRated"));
    // Copied to a local because slider is a reference to the caller's variable; the lambda
    // captures the pointer value itself, not the reference.
    QSlider* target = slider;
    QObject::connect(notRated, &QCheckBox::toggled, target, [target](bool off) { target->setEnabled(!off); });
    layout->addWidget(slider, 1);
    layout->addWidget(value);
    layout->addWidget(notRated);
    return rating;
}

namespace {

QLineEdit* TextEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QSpinBox* NumberEdit(QWidget* parent, const QString& name)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    // Range 0 to 999,999,999 with group separators shown. The width cap fits "0,000,000,000" plus
    // 24 pixels for the frame.
    spin->setRange(0, 999999999);
    spin->setGroupSeparatorShown(true);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setAlignment(Qt::AlignRight);
    spin->setMaximumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("0,000,000,000")) + 24);
    return spin;
}

} // namespace

// The main tab holds the form at left and the author grid at right, with stretch 1 each, so each
// takes half the width. The credits and original-edition pages follow, then the Plot and Notes
// tabs.
TfmBookSection::TfmBookSection(QWidget* owner, TRootItem& root, TRegIniFile& settings)
    : TfmSectionItemBase(owner, root, settings)
{
    setObjectName(QStringLiteral("fmBookSection"));
    setWindowTitle(QStringLiteral("Add or Edit Stories, Articles and Chapters"));

    // Main
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    edTitle = TextEdit(tsMain, QStringLiteral("edTitle"));
    form->addRow(FieldLabel(QStringLiteral("laTitle"), fidTitle, edTitle), edTitle);
    edTitleSort = TextEdit(tsMain, QStringLiteral("edTitleSort"));
    form->addRow(FieldLabel(QStringLiteral("laTitleSort"), fidTitleSort, edTitleSort), edTitleSort);
    edTitleThe = TextEdit(tsMain, QStringLiteral("edTitleThe"));
    form->addRow(FieldLabel(QStringLiteral("laTitleThe"), fidTitleThe, edTitleThe), edTitleThe);
    edSubtitle = TextEdit(tsMain, QStringLiteral("edSubtitle"));
    form->addRow(FieldLabel(QStringLiteral("laSubtitle"), fidSubTitle, edSubtitle), edSubtitle);
    edStartPage = NumberEdit(tsMain, QStringLiteral("edStartPage"));
    form->addRow(FieldLabel(QStringLiteral("laStartPage"), fidStartPage, edStartPage), edStartPage);
    edPageCount = NumberEdit(tsMain, QStringLiteral("edPageCount"));
    form->addRow(FieldLabel(QStringLiteral("laPageCount"), fidPageCount, edPageCount), edPageCount);
    QGroupBox* rating = RatingGroup(tsMain, tbMyRating, ckNotRated);
    AddFieldCaption(rating, fidRating);
    form->addRow(rating);
    QGroupBox* user = UserDefinedGroup(tsMain, edUserText1, edUserText2, cbUserLookup1, cbUserLookup2);
    form->addRow(user);
    pgAuthor = new TLookupGrid(tsMain);
    pgAuthor->setObjectName(QStringLiteral("pgAuthor"));
    QWidget* authors = GridPanel(
        QStringLiteral("Authors"), pgAuthor, QStringLiteral("Author"), QStringLiteral("Author"),
        [this] { pgAuthor->AddRow(); }, [this] { pgAuthor->EditCurrent(); },
        [this] { EditGridValue(pgAuthor, fidAuthor); }, [this] { pgAuthor->RemoveRow(); }, fidAuthor);
    auto* mainLayout = new QHBoxLayout(tsMain);
    mainLayout->addLayout(form, 1);
    mainLayout->addWidget(authors, 1);

    CreditsPage(pgCredits, pgCharacter);

    OriginalPage(
        edOrigTitle, edOrigSubtitle, cbOrigPublisher, frOriginalPublicationDate, cbOrigCountry, cbOrigLanguage);

    // Plot and Notes
    for (auto [memo, name, page, caption, fieldID] : {std::tuple {&mmPlot, "mmPlot", "tsPlot", "Plot", int(fidPlot)},
             std::tuple {&mmNotes, "mmNotes", "tsNotes", "Notes", int(fidNotes)}}) {
        auto* tab = new QWidget(pcMain);
        tab->setObjectName(QString::fromLatin1(page));
        *memo = new QPlainTextEdit(tab);
        (*memo)->setObjectName(QString::fromLatin1(name));
        (*memo)->setAccessibleName(QString::fromLatin1(caption));
        (*memo)->setTabChangesFocus(true);
        auto* layout = new QVBoxLayout(tab);
        layout->addWidget(*memo);
        pcMain->addTab(tab, QString::fromLatin1(caption));
        AddFieldCaption(tab, fieldID);
    }

    // The window title follows the title edit as it is typed.
    connect(edTitle, &QLineEdit::textChanged, this, &TfmBookSection::UpdateCaption);
    resize(860, 540);
}

std::unique_ptr<TDataItem> TfmBookSection::MakeSnapshot(const TDataItem* item) const
{
    std::unique_ptr<TDataItem> snapshot = TfmSectionItemBase::MakeSnapshot(item);
    // Only snapshots that are sections are reordered; for any other item the cast yields null and
    // the snapshot is returned as made.
    if (auto* section = dynamic_cast<TSection*>(snapshot.get()))
        NormaliseCreditOrder(section->Credits());
    return snapshot;
}

void TfmBookSection::FillLookupLists()
{
    RefillLookupModels();
    frOriginalPublicationDate->cbYear->SetListModel(ModelFor(fidOrigPublicationYear));
    pgAuthor->SetListModel(ModelFor(fidAuthor));
    pgCharacter->SetListModel(ModelFor(fidCharacter));
}

TSectionControls TfmBookSection::Controls() const
{
    // The values must follow the order TSectionControls expects, because they are matched by
    // position.
    return {edTitle, edTitleSort, edTitleThe, edSubtitle, mmPlot, mmNotes, tbMyRating, ckNotRated, edOrigTitle,
        edOrigSubtitle, cbOrigPublisher, cbOrigCountry, cbOrigLanguage, frOriginalPublicationDate, edPageCount,
        edUserText1, edUserText2, cbUserLookup1, cbUserLookup2, pgAuthor, pgCredits, pgCharacter};
}

void TfmBookSection::LoadFromItem(TDataItem* item)
{
    TfmSectionItemBase::LoadFromItem(item);
    // The base loads first. The section fields and start page are filled only for a book section,
    // and StartPage is handled here because TSectionControls does not carry it.
    if (auto* section = dynamic_cast<TBookSection*>(item)) {
        Controls().Load(*section);
        edStartPage->setValue(section->StartPage);
    }
}

void TfmBookSection::SaveToItem(TDataItem* item)
{
    // Mirrors LoadFromItem: the base saves first, then the book section's own fields.
    TfmSectionItemBase::SaveToItem(item);
    if (auto* section = dynamic_cast<TBookSection*>(item)) {
        Controls().Save(*section);
        section->StartPage = edStartPage->value();
    }
}

void TfmBookSection::UpdateCaption()
{
    // The title follows after a colon; without one the caption ends with the noun.
    const QString caption = QStringLiteral("%1 Story/Article/Chapter")
                                .arg(Mode() == TEditMode::Edit ? QStringLiteral("Edit") : QStringLiteral("Add"));
    // For example, editing with the title " Holiday " gives "Edit Story/Article/Chapter: Holiday".
    // A blank title gives just "Edit Story/Article/Chapter".
    const QString title = edTitle->text().trimmed();
    setWindowTitle(title.isEmpty() ? caption : caption + QStringLiteral(": ") + title);
}

void TfmBookSection::AfterShow()
{
    TfmSectionItemBase::AfterShow();
    // Set after the base's AfterShow, so the title edit is where focus ends up.
    edTitle->setFocus();
}
