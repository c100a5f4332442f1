/*
 * Checks how text becomes integers, colours, floating point values and percentages, and which
 * error each rejected text raises. Most tests walk a table of texts: an accepted text must give
 * its value, while a rejected one must make the strict conversion throw with an exact message and
 * the variant with a default return that default. Colours try a name first and then the integer
 * notation, so their errors carry the integer message. The decimal symbol is process-wide state,
 * which the fixture sets before a test and puts back after it.
 */
#include "report/Numbers.h"

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "core/FormatSettings.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel {
namespace {

// The expected message quotes the text as given, blanks included: for "1 " it is '1 ' is not a
// valid integer value. Failed colours use it too.
std::string IntegerError(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}
std::string FloatError(const std::string& text) {
    return "'" + text + "' is not a valid floating point value";
}

// Conversions use the process-wide format settings; every test states the decimal symbol it needs.
class NumbersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings in force have to be read before the next line overwrites them.
        saved_ = CurrentFormatSettings();
        SetFormatSettings(FormatSettings{'.', ","});
    }
    // Runs after a failed check too, so a test may change the symbol without touching the tests
    // after it.
    void TearDown() override { SetFormatSettings(saved_); }

  private:
    FormatSettings saved_;
};

// Leading spaces pass, but a trailing space or a tab anywhere does not. A sign goes with decimal
// digits only. Hexadecimal covers 32 bits and wraps into the negative range: $FFFFFFFF is -1 and
// $80000005 is -2147483643. Leading zeros do not count towards the size, while $100000000 needs a
// 33rd bit and fails.
TEST_F(NumbersTest, IntegerNotation) {
    struct Case {
        std::string text;
        std::optional<int> expected;  // nullopt: not an integer
    };
    // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int before the minus is applied.
    const Case cases[] = {
        {"0", 0},
        {"+1", 1},
        {"01", 1},
        {"-1", -1},
        {"-0", 0},
        {" 1", 1},
        {"   42", 42},
        {"00000000000000000000012", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FF", 255},
        {"0xFF", 255},
        {"0XfF", 255},
        {"xff", 255},
        {"XFF", 255},
        {"$0", 0},
        {"0x0", 0},
        {" $7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1},
        {"$80000005", static_cast<int>(0x80000005u)},
        {"$000000000FFFFFFFF", -1},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"1 ", std::nullopt},
        {"\t1", std::nullopt},
        {"- 1", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"x", std::nullopt},
        {"-$FF", std::nullopt},
        {"+$FF", std::nullopt},
        {"-0x1", std::nullopt},
        {"$ FF", std::nullopt},
        {"$FG", std::nullopt},
        {"0b1", std::nullopt},
        {"#FF0000", std::nullopt},
        {"1.0", std::nullopt},
        {"1e0", std::nullopt},
        {"red", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: '" + c.text + "'");
        if (c.expected) {
            EXPECT_EQ(StrToInt(c.text), *c.expected);
            // No row expects 77, so getting it back can only mean that the default was used.
            EXPECT_EQ(StrToIntDef(c.text, 77), *c.expected);
        } else {
            EXPECT_THROW_MSG(StrToInt(c.text), EConvertError, IntegerError(c.text));
            EXPECT_EQ(StrToIntDef(c.text, 77), 77);
        }
    }
    // A NUL byte is an ordinary character, not an end of the text.
    EXPECT_EQ(StrToIntDef(std::string("1\0", 2), 77), 77);
}

// Names must match whole, with no blanks around them, though " 1" is a good integer: " clWhite" is
// no name, falls through to the integer notation and fails there. Numbers are taken bit for bit,
// so -1 becomes 0xFFFFFFFF.
TEST_F(NumbersTest, ColorNotation) {
    struct Case {
        std::string text;
        std::optional<TColor> expected;
    };
    const Case cases[] = {
        {"clWhite", 0x00FFFFFF},
        {"clwhite", 0x00FFFFFF},
        {"CLWHITE", 0x00FFFFFF},
        {"$FF", 0x000000FF},
        {"0xFF", 0x000000FF},
        {"xFF", 0x000000FF},
        {"255", 0x000000FF},
        {"-1", static_cast<TColor>(0xFFFFFFFFu)},
        {"$80000005", static_cast<TColor>(0x80000005u)},
        {"$1FFFFFFF", clNone},
        {"red", std::nullopt},
        {"#FF0000", std::nullopt},
        {"+$FF", std::nullopt},
        {"clWhit", std::nullopt},
        {"clWhite ", std::nullopt},
        {" clWhite", std::nullopt},
        {"eoseos", std::nullopt},
        // Only ASCII letters fold: a Latin-1 letter is not a case variant of anything.
        {"cl\xC9lue", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: '" + c.text + "'");
        if (c.expected) {
            EXPECT_EQ(StringToColor(c.text), *c.expected);
        } else {
            EXPECT_THROW_MSG(StringToColor(c.text), EConvertError, IntegerError(c.text));
        }
    }
}

TEST_F(NumbersTest, TheFortyTwoColorNames) {
    struct Case {
        const char* name;
        unsigned value;
    };
    // Plain colours keep red in the lowest byte and blue in the third: clRed is 0x000000FF and
    // clBlue 0x00FF0000. The 25 system colours are 0x80000000 plus an index from 0 to 0x18. With
    // 16 plain colours and clNone that makes 42.
    const Case cases[] = {
        {"clBlack", 0x00000000},         {"clMaroon", 0x00000080},
        {"clGreen", 0x00008000},         {"clOlive", 0x00008080},
        {"clNavy", 0x00800000},          {"clPurple", 0x00800080},
        {"clTeal", 0x00808000},          {"clGray", 0x00808080},
        {"clSilver", 0x00C0C0C0},        {"clRed", 0x000000FF},
        {"clLime", 0x0000FF00},          {"clYellow", 0x0000FFFF},
        {"clBlue", 0x00FF0000},          {"clFuchsia", 0x00FF00FF},
        {"clAqua", 0x00FFFF00},          {"clWhite", 0x00FFFFFF},
        {"clScrollBar", 0x80000000},     {"clBackground", 0x80000001},
        {"clActiveCaption", 0x80000002}, {"clInactiveCaption", 0x80000003},
        {"clMenu", 0x80000004},          {"clWindow", 0x80000005},
        {"clWindowFrame", 0x80000006},   {"clMenuText", 0x80000007},
        {"clWindowText", 0x80000008},    {"clCaptionText", 0x80000009},
        {"clActiveBorder", 0x8000000A},  {"clInactiveBorder", 0x8000000B},
        {"clAppWorkSpace", 0x8000000C},  {"clHighlight", 0x8000000D},
        {"clHighlightText", 0x8000000E}, {"clBtnFace", 0x8000000F},
        {"clBtnShadow", 0x80000010},     {"clGrayText", 0x80000011},
        {"clBtnText", 0x80000012},       {"clInactiveCaptionText", 0x80000013},
        {"clBtnHighlight", 0x80000014},  {"cl3DDkShadow", 0x80000015},
        {"cl3DLight", 0x80000016},       {"clInfoText", 0x80000017},
        {"clInfoBk", 0x80000018},        {"clNone", 0x1FFFFFFF},
    };
    for (const Case& c : cases) {
        // Each name as written, in upper case and in lower case.
        std::string upper = c.name;
        std::string lower = c.name;
        // Case is changed by ASCII arithmetic, so the result does not depend on the locale and the
        // digit in cl3DLight stays as it is.
        for (std::size_t i = 0; i < upper.size(); ++i) {
            if (upper[i] >= 'a' && upper[i] <= 'z')
                upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
            if (lower[i] >= 'A' && lower[i] <= 'Z')
                lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
        }
        for (const std::string& name : {std::string(c.name), upper, lower}) {
            // No colour in the table equals 12345, so a call that reports success without storing
            // a value is noticed.
            TColor color = 12345;
            EXPECT_TRUE(IdentToColor(name, color)) << name;
            EXPECT_EQ(color, static_cast<TColor>(c.value)) << name;
        }
    }
    // A digit of a name matches only itself, not the control character that differs from it only in
    // the bit that tells letter case apart.
    for (const char* other : {"cl\x13"
                              "DDkShadow",
                              "cl\x13"
                              "DLight",
                              "CL\x13"
                              "dlight"}) {
        // '3' is 0x33 and differs from 0x13 only in bit 0x20, so folding case by masking that bit
        // on every character would match these. The literals are split after \x13 because a
        // following D or d would be read as one more hexadecimal digit. A failed lookup must leave
        // the colour untouched.
        TColor color = 12345;
        EXPECT_FALSE(IdentToColor(other, color)) << other;
        EXPECT_EQ(color, 12345);
    }
    TColor color = 12345;
    // The length of 7 takes in the NUL, so the text is one character longer than the name and must
    // not match.
    EXPECT_FALSE(IdentToColor(std::string_view("clNone\0", 7), color));
}

// Digits may be missing before the symbol, after it or on both sides, and an exponent may lack its
// digits: "1E" is 1. A sign or an exponent alone is no number. Tiny values sink to 0, as 1E-499
// does, but 1E-5000 is rejected. 0E4999 is 0 while 1E4999 is rejected, so the size of the exponent
// alone does not decide.
TEST_F(NumbersTest, DecimalNotation) {
    // No accepted row has this value, so it can serve both as the default passed in and as the
    // mark of a rejected text.
    constexpr double kDefault = -777.0;
    struct Case {
        std::string text;
        double expected;  // kDefault: the text breaks the notation
    };
    const Case cases[] = {
        {"12.5", 12.5},
        {".5", 0.5},
        {"5.", 5.0},
        {".", 0.0},
        {"-.", 0.0},
        {"1E3", 1000.0},
        {"1e3", 1000.0},
        {"1E", 1.0},
        {"1e+", 1.0},
        {"1e-2", 0.01},
        {"2.5E-1", 0.25},
        {".5e1", 5.0},
        {"-2.5", -2.5},
        {"+3", 3.0},
        {"  12  ", 12.0},
        {"0.1", 0.1},
        {"007", 7.0},
        {"0E4999", 0.0},
        {"0.000000000000000000000000000001", 1e-30},
        {"1E-310", 1e-310},
        {"1E-400", 0.0},
        {"1E-499", 0.0},
        {"1.7976931348623157E308", DBL_MAX},
        {"1E5000", kDefault},
        {"1E-5000", kDefault},
        {"1E4999", kDefault},
        {"2E4932", kDefault},
        {"1,5", kDefault},
        {"abc", kDefault},
        {"1 2", kDefault},
        {"", kDefault},
        {"   ", kDefault},
        {"+", kDefault},
        {"-", kDefault},
        {"E5", kDefault},
        {"+E5", kDefault},
        {"1..2", kDefault},
        {"1.2.", kDefault},
        {"1E2.5", kDefault},
        {"1E+-2", kDefault},
        {"\t1", kDefault},
        {"1\t", kDefault},
        {"inf", kDefault},
        {"nan", kDefault},
        {"0x10", kDefault},
        {"0x1p3", kDefault},
        {"50%", kDefault},
        {"--1", kDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: '" + c.text + "'");
        // The comparison is exact, so 0.1 or 1E-310 must come out as the very double the compiler
        // makes of the literal. It takes -0.0 and 0.0 as equal, so "-." does not fix the sign of
        // its zero.
        EXPECT_EQ(SafeStrToFloat(c.text, kDefault), c.expected);
        if (c.expected == kDefault) {
            EXPECT_THROW_MSG(StrToFloat(c.text), EConvertError, FloatError(c.text));
        } else {
            EXPECT_EQ(StrToFloat(c.text), c.expected);
        }
    }
}

TEST_F(NumbersTest, LongMantissasKeepTheirMagnitude) {
    struct Case {
        std::string text;
        double expected;
    };
    // The number of digits must neither overflow nor lose the scale. With 5000 zeros after the
    // point, the 1 stands at 10^-5001, and E4999 brings it to 10^-2.
    const Case cases[] = {
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"1" + std::string(300, '0'), 1e300},
        {"0." + std::string(300, '0') + "25", 2.5e-301},
        {"0." + std::string(30, '9'), 1.0},
        {"3.14159265358979323846264338327950288", 3.14159265358979323846},
        {std::string(4000, '0') + "1" + "E-3", 0.001},
        {"0." + std::string(5000, '0') + "1E4999", 1e-2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: '" + c.text.substr(0, 40) + "'");
        // Allows four units in the last place, unlike the exact check for short texts.
        EXPECT_DOUBLE_EQ(SafeStrToFloat(c.text, -1.0), c.expected);
    }
}

// The extended format ends near 1.19E4932. So 1E4932 is a number that a double cannot hold and
// overflows, while 2E4932 is beyond both and counts as a broken text. The lower edge is DBL_MAX,
// about 1.797E308, which 1.8E308 just passes.
TEST_F(NumbersTest, ValueBeyondDoubleRangeOverflows) {
    // Valid in 80-bit precision, too large for a double: the default is not used.
    const std::string texts[] = {
        "1E400", "-1E400", "1E500", "1E0500", "1E4932", "1.8E308", "1" + std::string(400, '0'), "  1e309  ",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE("text: '" + text.substr(0, 40) + "'");
        EXPECT_THROW_MSG(SafeStrToFloat(text, 0.0), EOverflow, "Floating point overflow");
        EXPECT_THROW_MSG(StrToFloat(text), EOverflow, "Floating point overflow");
    }
    // A broken percentage gives 0, but an overflow still reaches the caller.
    EXPECT_THROW_MSG(PercentToFloat("1E400%"), EOverflow, "Floating point overflow");
}

TEST_F(NumbersTest, PercentToFloat) {
    struct Case {
        std::string text;
        double expected;
    };
    // Only the text before the first percent sign is converted, so "7%abc" is 7 and "%5" is an
    // empty text, hence 0. Without a sign the whole text counts. The result is not divided by 100.
    const Case cases[] = {
        {"50%", 50.0}, {"12.5 %", 12.5}, {"7%abc", 7.0}, {"%5", 0.0},   {"100", 100.0}, {"5%%", 5.0},
        {"%", 0.0},    {"abc%", 0.0},    {"", 0.0},      {"1,5%", 0.0}, {"-3%", -3.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentToFloat(c.text), c.expected) << "text: '" << c.text << "'";
    }
}

TEST_F(NumbersTest, DecimalSeparatorComesFromTheFormatSettings) {
    // Replaces the point set by the fixture. From here the point is not accepted as a second
    // decimal symbol, so "1.5" is rejected.
    SetFormatSettings(FormatSettings{',', "."});
    struct Case {
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"1,5", 1.5}, {",5", 0.5}, {"5,", 5.0}, {",", 0.0}, {"2,5E1", 25.0}, {"1.5", -1.0}, {"1,5,0", -1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeStrToFloat(c.text, -1.0), c.expected) << "text: '" << c.text << "'";
    }
    EXPECT_EQ(PercentToFloat("12,5 %"), 12.5);
    EXPECT_THROW_MSG(StrToFloat("1.5"), EConvertError, FloatError("1.5"));
}

}  // namespace
}  // namespace quorvel
