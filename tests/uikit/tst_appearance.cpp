// The Light and Dark appearances: controls stay readable on either ground.

#include "uikit/appearance.h"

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
    const QRect box(4, 4, 16, 16);
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    QStyle::State state = QStyle::State_Enabled | checkState;
    if (element == QStyle::PE_IndicatorItemViewItemCheck) {
        QStyleOptionViewItem option;
        option.rect = box;
        option.state = state;
        option.palette = QApplication::palette();
        QApplication::style()->drawPrimitive(element, &option, &painter);
    } else {
        QStyleOptionButton option;
        option.rect = box;
        option.state = state;
        option.palette = QApplication::palette();
        QApplication::style()->drawPrimitive(element, &option, &painter);
    }
    painter.end();
    int contrast = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            contrast = std::max(contrast, std::abs(image.pixelColor(x, y).lightness() - ground.lightness()));
    }
    return contrast;
}

} // namespace

class TestAppearance final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ApplyAppearance(TAppearance::System); }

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
            {"dark list item, partly", TAppearance::Dark, QStyle::PE_IndicatorItemViewItemCheck,
                QStyle::State_NoChange, QPalette::Base},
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
        ApplyAppearance(TAppearance(appearance));
        const QColor ground = QApplication::palette().color(QPalette::ColorRole(groundRole));
        const int contrast = CheckBoxContrast(
            QStyle::PrimitiveElement(element), QStyle::State(checkState), ground);
        // A box must show its edge clearly, not a shade beside its ground.
        QVERIFY2(contrast >= 60, qPrintable(QString::number(contrast)));
    }
};

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
