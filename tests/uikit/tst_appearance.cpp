// The Light and Dark appearances: check boxes, radio buttons and the pictures of tree and list rows stay readable on
// either ground.

#include "uikit/appearance.h"
#include "uikit/dmglobal.h"
#include "uikit/mainimages.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

// The largest lightness difference between the ground and any pixel of a check box drawn on it.
int CheckBoxContrast(QStyle::PrimitiveElement element, QStyle::State checkState, const QColor& ground)
{
    // The 16-pixel box sits at (4,4) in a 24-pixel image, so a 4-pixel margin of bare ground
    // surrounds it and a style that paints slightly outside the rect is still counted.
    const QRect box(4, 4, 16, 16);
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // Filling with the ground first makes every pixel the style leaves alone score zero, so the
    // result measures only what the style painted.
    image.fill(ground);
    QPainter painter(&image);
    // Enabled is always added so the normal look is drawn, not the greyed one; the caller supplies
    // off, on or partly checked.
    QStyle::State state = QStyle::State_Enabled | checkState;
    // Item-view check marks take a QStyleOptionViewItem and the other elements a
    // QStyleOptionButton; styles cast the option to the type the element expects, so each branch
    // builds its own option.
    if (element == QStyle::PE_IndicatorItemViewItemCheck) {
        QStyleOptionViewItem option;
        option.rect = box;
        option.state = state;
        // The current application palette is copied in so the box uses the colours of the
        // appearance just applied.
        option.palette = QApplication::palette();
        QApplication::style()->drawPrimitive(element, &option, &painter);
    } else {
        QStyleOptionButton option;
        option.rect = box;
        option.state = state;
        option.palette = QApplication::palette();
        QApplication::style()->drawPrimitive(element, &option, &painter);
    }
    // Ending the painter completes its drawing into the image before any pixel is read back.
    painter.end();
    // Lightness runs 0 to 255, so the contrast does too; a white pixel on a ground of lightness 40
    // scores 215.
    int contrast = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            contrast = std::max(contrast, std::abs(image.pixelColor(x, y).lightness() - ground.lightness()));
    }
    // This is a maximum over all pixels, so one strongly differing pixel is enough, and a box that
    // changes no pixel returns 0.
    return contrast;
}

// Brightness as the eye weighs the three colours.
int Luma(const QColor& color)
{
    // The weights add up to 1000, so the result stays in 0 to 255; pure red gives 299 * 255 /
    // 1000, which is 76 after integer division.
    return (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
}

// The largest brightness difference between the ground and a picture drawn on it.
int PictureContrast(const QIcon& icon, int size, double scale, const QColor& ground)
{
    // The scale is passed as the device pixel ratio, so the icon is rendered at that density
    // rather than merely enlarged afterwards.
    const QPixmap picture = icon.pixmap(QSize(size, size), scale);
    // The image matches the pixmap in device pixels and takes its ratio, so drawing at (0,0)
    // copies it one to one without rescaling.
    QImage image(picture.size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(picture.devicePixelRatio());
    // Transparent parts of the picture let the ground show through and score zero, and
    // half-transparent edges count only by their blended colour.
    image.fill(ground);
    {
        QPainter painter(&image);
        painter.drawPixmap(0, 0, picture);
    }
    int contrast = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            contrast = std::max(contrast, std::abs(Luma(image.pixelColor(x, y)) - Luma(ground)));
    }
    return contrast;
}

} // namespace

// Each case switches the application to one appearance, reads a ground colour from the resulting
// palette and measures how far drawn pixels differ from it.
class TestAppearance final : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls cleanup after each test row, so every row and later test starts again from the
    // System appearance.
    void cleanup() { ApplyAppearance(TAppearance::System); }

    // Each column holds its enum or flag value as an int, and the test function casts it back to
    // the real type.
    void checkBoxesStandOutFromTheirGround_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("element");
        QTest::addColumn<int>("checkState");
        QTest::addColumn<int>("groundRole");
        const struct
        {
            const char* Name;
            TAppearance Appearance;
            QStyle::PrimitiveElement Element;
            QStyle::State CheckState;
            // The ground is the palette role the element normally sits on: Window for plain check
            // boxes and radio buttons, Base for check marks in list items.
            QPalette::ColorRole Ground;
        } rows[] = {
            {"dark box, off, on the window", TAppearance::Dark, QStyle::PE_IndicatorCheckBox, QStyle::State_Off,
                QPalette::Window},
            {"dark box, on, on the window", TAppearance::Dark, QStyle::PE_IndicatorCheckBox, QStyle::State_On,
                QPalette::Window},
            {"dark list item, off", TAppearance::Dark, QStyle::PE_IndicatorItemViewItemCheck, QStyle::State_Off,
                QPalette::Base},
            {"dark list item, on", TAppearance::Dark, QStyle::PE_IndicatorItemViewItemCheck, QStyle::State_On,
                QPalette::Base},
            {"dark list item, partly", TAppearance::Dark, QStyle::PE_IndicatorItemViewItemCheck, QStyle::State_NoChange,
                QPalette::Base},
            {"dark radio button, off", TAppearance::Dark, QStyle::PE_IndicatorRadioButton, QStyle::State_Off,
                QPalette::Window},
            {"dark radio button, on", TAppearance::Dark, QStyle::PE_IndicatorRadioButton, QStyle::State_On,
                QPalette::Window},
            {"light list item, off", TAppearance::Light, QStyle::PE_IndicatorItemViewItemCheck, QStyle::State_Off,
                QPalette::Base},
        };
        for (const auto& row : rows)
            QTest::newRow(row.Name) << int(row.Appearance) << int(row.Element) << int(row.CheckState)
                                    << int(row.Ground);
    }

    void checkBoxesStandOutFromTheirGround()
    {
        QFETCH(int, appearance);
        QFETCH(int, element);
        QFETCH(int, checkState);
        QFETCH(int, groundRole);
        // The appearance is applied before the palette is read, so the ground colour belongs to
        // that appearance.
        ApplyAppearance(TAppearance(appearance));
        const QColor ground = QApplication::palette().color(QPalette::ColorRole(groundRole));
        const int contrast = CheckBoxContrast(QStyle::PrimitiveElement(element), QStyle::State(checkState), ground);
        // A box must show its edge clearly, not a shade beside its ground.
        QVERIFY2(contrast >= 60, qPrintable(QString::number(contrast)));
    }

    // Every picture of a tree or list row is drawn from a bundled SVG (so it is sharp at any
    // scale) and stands out from the list's ground in either appearance.
    void rowPicturesAreBundledDrawingsReadableOnBothGrounds_data()
    {
        // The list column is an index into small, large and state, in the same order as the array
        // built in the test function.
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("index");
        const TdmGlobal images;
        const struct
        {
            const char* Name;
            const TImageList* List;
            int First;
        } lists[] = {{"small", &images.ilSmall(), 0}, {"large", &images.ilLarge(), 0}, {"state", &images.ilState(), 1}};
        // Each appearance gets one row per image of each list, named for instance "dark large 4".
        for (TAppearance appearance : {TAppearance::Light, TAppearance::Dark}) {
            for (int l = 0; l < 3; ++l) {
                for (int i = lists[l].First; i < lists[l].List->Count(); ++i) {
                    QTest::addRow("%s %s %d", appearance == TAppearance::Dark ? "dark" : "light", lists[l].Name, i)
                        << int(appearance) << l << i;
                }
            }
        }
    }

    void rowPicturesAreBundledDrawingsReadableOnBothGrounds()
    {
        QFETCH(int, appearance);
        QFETCH(int, list);
        QFETCH(int, index);
        ApplyAppearance(TAppearance(appearance));
        // A fresh TdmGlobal is built here, after ApplyAppearance, instead of reusing the one from
        // the data function.
        const TdmGlobal images;
        // The order must match lists in the data function, so that the list number picks the same
        // list in both.
        const TImageList* lists[] = {&images.ilSmall(), &images.ilLarge(), &images.ilState()};
        const QIcon icon = lists[list]->Icon(index);
        QVERIFY2(HasBundledIcon(icon.name()), qPrintable(icon.name()));
        // Pictures of the large list (number 1) are measured at 32 logical pixels and the others
        // at 16.
        const int size = list == 1 ? 32 : 16;
        // Asked for at scale 2.0, the pixmap must still report the logical size, so it carries
        // more device pixels rather than a larger picture.
        QCOMPARE(icon.pixmap(QSize(size, size), 2.0).deviceIndependentSize().toSize(), QSize(size, size));
        // Base is the colour behind tree and list rows, so every picture is measured against it.
        const QColor ground = QApplication::palette().color(QPalette::Base);
        // Each picture must reach a luma difference of 80 at both scales.
        for (double scale : {1.0, 2.0}) {
            const int contrast = PictureContrast(icon, size, scale, ground);
            QVERIFY2(
                contrast >= 80, qPrintable(QStringLiteral("%1 at %2: %3").arg(icon.name()).arg(scale).arg(contrast)));
        }
    }
};

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
