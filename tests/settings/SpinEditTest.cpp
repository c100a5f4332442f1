/*
 * Drives TSpinEdit through its setters, key events and focus changes, and checks both its text and
 * its Value(). The limits act when a value is set or stepped or when the focus leaves, but not
 * while keys are typed, so the tests look at those moments separately. The table rows run on fresh
 * widgets, except in the focus test, whose rows share one window.
 */
#include "settings/SpinEdit.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <climits>

#include <gtest/gtest.h>

#include "core/FormatSettings.h"
#include "tests/system/QtPrinters.h"

namespace quorvel {
namespace {

TEST(TSpinEdit, SetValueClampsUnlessTheLimitsAreEqual) {
    // Equal limits switch clamping off, whatever number they share: 5..5 keeps INT_MIN, while
    // 0..60 turns 99 into 60.
    const struct {
        int min, max, value;
        QString text;
    } cases[] = {
        {0, 60, 99, "60"},
        {0, 60, -1, "0"},
        {0, 60, 2, "2"},
        {0, 3600, 5000, "3600"},
        {0, 0, -1280, "-1280"},
        {0, 0, INT_MAX, "2147483647"},
        {5, 5, INT_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        TSpinEdit spin;
        spin.SetMinValue(c.min);
        spin.SetMaxValue(c.max);
        spin.SetValue(c.value);
        EXPECT_EQ(spin.text(), c.text) << c.min << ".." << c.max << " set " << c.value;
    }
}

TEST(TSpinEdit, ValueIsTheTypedTextWithTheMinimumForNonIntegers) {
    // A lone sign, a fraction and an empty field hold no integer, so Value() gives the minimum, 5.
    // -3 is an integer and comes back as typed, although it is below the minimum.
    const struct {
        const char* typed;
        int value;
    } cases[] = {{"7", 7}, {"+8", 8}, {"-3", -3}, {"12", 12}, {"-", 5}, {"+", 5}, {"1.5", 5}, {"", 5}};
    for (const auto& c : cases) {
        TSpinEdit spin;
        spin.SetMinValue(5);
        spin.SetMaxValue(10);
        spin.clear();
        QTest::keyClicks(&spin, c.typed);
        ASSERT_EQ(spin.text(), c.typed);
        // Not clamped while typing: 12 stays 12 until the focus leaves.
        EXPECT_EQ(spin.Value(), c.value) << c.typed;
    }
}

TEST(TSpinEdit, TypingTakesDigitsSignsAndTheDecimalSeparatorOnly) {
    // The settings are shared by the whole program, so later tests depend on the restore at the
    // end. The loop uses EXPECT, because a failed ASSERT would return before it.
    const FormatSettings saved = CurrentFormatSettings();
    const struct {
        char decimalSeparator;
        QString typed, shown;
    } cases[] = {{'.', "1a2 .3-+x,$e", "12.3-+"}, {',', "1a2 .3-+x,$e", "123-+,"}};
    for (const auto& c : cases) {
        SetFormatSettings({c.decimalSeparator, "."});
        TSpinEdit spin;
        spin.clear();
        QTest::keyClicks(&spin, c.typed);
        EXPECT_EQ(spin.text(), c.shown) << c.decimalSeparator;
        // The character filter must let editing keys through: "12.3-+" becomes "12.3-".
        QTest::keyClick(&spin, Qt::Key_Backspace);
        EXPECT_EQ(spin.text(), c.shown.chopped(1));
    }
    SetFormatSettings(saved);
}

TEST(TSpinEdit, TypedValuesAreClampedWhenTheFocusLeaves) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* limited = new TSpinEdit;
    limited->SetMaxValue(3600);
    // Keeps its default limits, which are equal, so -99999 survives the loss of focus.
    auto* unlimited = new TSpinEdit;
    auto* other = new QLineEdit;
    for (QWidget* w : {static_cast<QWidget*>(limited), static_cast<QWidget*>(unlimited), static_cast<QWidget*>(other)})
        layout->addWidget(w);
    window.show();
    window.activateWindow();
    // Without an active window the focus changes below would not take place.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const struct {
        TSpinEdit* spin;
        const char* typed;
        QString after;
    } cases[] = {{limited, "5000", "3600"},
                 {limited, "-20", "0"},
                 {limited, "180", "180"},
                 {limited, "-", "-"},
                 {unlimited, "-99999", "-99999"}};
    for (const auto& c : cases) {
        c.spin->setFocus();
        c.spin->clear();
        QTest::keyClicks(c.spin, c.typed);
        EXPECT_EQ(c.spin->text(), c.typed);
        other->setFocus();
        EXPECT_FALSE(c.spin->hasFocus());
        EXPECT_EQ(c.spin->text(), c.after) << c.typed;
    }
}

TEST(TSpinEdit, StepsByOneWithinTheLimits) {
    TSpinEdit spin;
    spin.SetMaxValue(60);
    spin.SetValue(59);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.text(), "60");
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.text(), "60");
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.text(), "59");

    TSpinEdit unlimited;
    unlimited.SetValue(INT_MAX);
    unlimited.stepBy(1);
    EXPECT_EQ(unlimited.Value(), INT_MAX);
    unlimited.clear();
    QTest::keyClick(&unlimited, Qt::Key_Minus);
    // A lone minus counts as the minimum, 0 here, so one step down gives -1.
    unlimited.stepBy(-1);
    EXPECT_EQ(unlimited.text(), "-1");
}

}  // namespace
}  // namespace quorvel
