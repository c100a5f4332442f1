#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFontMetrics>

#include "shell/Label.h"

namespace quorvel {
namespace {

TEST(LabelTest, AmpersandsUnderlineTheNextCharacterAndDoubleOnesShowOne) {
    struct Case {
        QString caption;
        QString shown;
        std::vector<int> underlined;
    };
    const std::vector<Case> cases = {
        {"Plain", "Plain", {}},
        {"&Preferences", "Preferences", {0}},
        {"Fish && Chips", "Fish & Chips", {}},
        {"&&&a", "&a", {1}},
        {"a&b&c", "abc", {1, 2}},
        {"ends&", "ends", {}},
        {"&", "", {}},
        {"<b>bold</b> &amp;", "<b>bold</b> amp;", {12}},
    };
    for (const Case& c : cases) {
        const TAcceleratedText text = ResolveAmpersands(c.caption);
        EXPECT_EQ(text.Text, c.shown) << c.caption.toStdString();
        EXPECT_EQ(text.Underlined, c.underlined) << c.caption.toStdString();
    }
}

TEST(LabelTest, SizesItsWidthToThePlainTextAndKeepsItsHeight) {
    TLabel label;
    label.resize(5, 24);
    const QString markup = "<img src=\"/etc/passwd\"> &&<i>x</i>";
    label.SetCaption(markup);
    EXPECT_EQ(label.Caption(), markup);
    EXPECT_EQ(label.Shown().Text, "<img src=\"/etc/passwd\"> &<i>x</i>");
    EXPECT_EQ(label.width(), QFontMetrics(label.font()).horizontalAdvance(label.Shown().Text));
    EXPECT_EQ(label.height(), 24);
    label.SetCaption("");
    EXPECT_EQ(label.width(), 0);
}

}  // namespace
}  // namespace quorvel
