/*
 * Checks how captions with ampersands are resolved, measured and drawn. ResolveAmpersands() turns
 * a caption into the text to show and the positions to underline, and TLabel takes its width from
 * that text. The last test compares the label inside TMainForm, pixel by pixel, with the line that
 * TImageHost draws for the same message.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QImage>

#include "render/ImageHost.h"
#include "shell/Label.h"
#include "shell/MainFrm.h"

namespace quorvel {
namespace {

TEST(LabelTest, AmpersandsUnderlineTheNextCharacterAndDoubleOnesShowOne) {
    struct Case {
        QString caption;
        QString shown;
        // Indexes into the shown text, not the caption: in "&&&a" the first two ampersands become
        // one at 0, and the third marks the a at 1. An ampersand at the very end marks nothing and
        // is dropped.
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
    // The width of 5 is there to be replaced by SetCaption(), the height of 24 to be kept.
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

// The window's message line and the renderer's are one: for "&&" and "&x" alike they draw the same pixels at the
// same place, "&&" as one ampersand and "&x" as an underlined x.
TEST(LabelTest, TheWindowAndTheRendererDrawTheSameMessageLine) {
    TMainForm form(0, TMinimizeMode::Hide);
    const auto window = [&](const std::string& text) {
        form.FeedTextMessage(text);
        // QImage treats pictures of different pixel formats as unequal, so the format is fixed
        // before comparing.
        return form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto renderer = [&](const std::string& text) {
        TImageHost host(form.width(), form.height());
        host.ShowMessage(text, 0);
        return host.Compose(QImage());
    };
    // Crops to the label's current rectangle, whose width follows the last message fed to the
    // form. window(text) must therefore run before the renderer's picture is cropped.
    const auto line = [&](const QImage& image) { return image.copy(form.MessageLabel()->geometry()); };
    for (const std::string text : {"Fish && Chips", "&x marks", "&&&a"}) {
        SCOPED_TRACE(text);
        const QImage shown = window(text);
        EXPECT_EQ(form.MessageLabel()->geometry(), QRect(16, form.height() - 54, form.MessageLabel()->width(), 24));
        EXPECT_EQ(line(shown), line(renderer(text)));
    }
    // "&&" shows one ampersand and underlines nothing: as wide as the text with one.
    window("Fish && Chips");
    EXPECT_EQ(form.MessageLabel()->Shown().Text, "Fish & Chips");
    EXPECT_EQ(form.MessageLabel()->width(),
              QFontMetrics(form.MessageLabel()->font()).horizontalAdvance("Fish & Chips"));
    // The argument is evaluated before line() reads the geometry, so each picture is cropped for
    // its own message.
    const QImage underlined = line(window("&x"));
    const QImage plain = line(window("x"));
    EXPECT_EQ(underlined.size(), plain.size());
    EXPECT_NE(underlined, plain) << "the x is underlined";
}

}  // namespace
}  // namespace quorvel
