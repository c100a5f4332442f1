#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FormatSettings.h"
#include "core/Formatting.h"
#include "core/SystemColors.h"
#include "core/TextDecoding.h"
#include "tests/TestLocales.h"

namespace quorvel {
namespace {

// Restores the default symbols, a full stop and a comma, around every test.
class FormattingTest : public ::testing::Test {
  protected:
    void SetUp() override { SetFormatSettings(FormatSettings{}); }
    void TearDown() override { SetFormatSettings(FormatSettings{}); }
};

TEST_F(FormattingTest, NumberFormatRoundsHalvesAwayAndGroupsThousands) {
    const struct {
        double Value;
        const char* Expected;
    } cases[] = {
        {1234.5, "1,235"},
        {-1234.5, "-1,235"},
        {999.91, "1,000"},
        {1000.4, "1,000"},
        {-2500, "-2,500"},
        {1500.5, "1,501"},
        {2004, "2,004"},
        {0.5, "1"},
        {-0.4, "0"},
        {123456789, "123,456,789"},
        {999999999999999.0, "999,999,999,999,999"},
        {1e15, "1E15"},
        {1.5e15, "1.5E15"},
        {-1.5e15, "-1.5E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {INFINITY, "INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.Value, ffNumber, 15, 0), c.Expected) << c.Value;
    EXPECT_EQ(FloatToStrF(1234.565, ffNumber, 15, 2), "1,234.57");
}

TEST_F(FormattingTest, GeneralFormatKeepsFifteenSignificantDigits) {
    const struct {
        double Value;
        const char* Expected;
    } cases[] = {
        {0, "0"},
        {12.5, "12.5"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.333333333333333"},
        {110.0 / 3, "36.6666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {1e100, "1E100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.Value), c.Expected) << c.Value;
}

TEST_F(FormattingTest, SeparatorsComeFromTheLocaleSettings) {
    SetFormatSettings(FormatSettings{',', "."});
    EXPECT_EQ(FloatToStrF(1234567.4, ffNumber, 15, 0), "1.234.567");
    EXPECT_EQ(FloatToStrF(1.5e15, ffNumber, 15, 0), "1,5E15");
    EXPECT_EQ(FloatToStr(12.25), "12,25");
    SetFormatSettings(FormatSettings{'.', "\xE2\x80\xAF"});  // a narrow no-break space, as UTF-8
    EXPECT_EQ(FloatToStrF(-1234, ffNumber, 15, 0),
              "-1\xE2\x80\xAF"
              "234");
}

// Sets environment variables for one scope and puts back what was there.
class ScopedEnvironment {
  public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->Had)
                setenv(it->Name.c_str(), it->Value.c_str(), 1);
            else
                unsetenv(it->Name.c_str());
        }
    }

  private:
    struct TSaved {
        std::string Name;
        bool Had;
        std::string Value;
    };
    std::vector<TSaved> saved_;
};

TEST(LocaleSymbolsTest, TheUserLocaleGivesItsRegionalSymbols) {
    const TTestLocale* locale = CurrentTestLocale();
    if (locale == nullptr)
        GTEST_SKIP() << "LC_ALL names no test locale; ctest runs this under C, de_DE.UTF-8 and fr_FR.UTF-8";
    EXPECT_EQ(FormatSettingsFromLocale(), locale->Symbols);
    // The application object has handed the locale to the C library too, so every other test of this run
    // shows that the conversions do not follow the C library.
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), std::string(1, locale->Symbols.DecimalSeparator));
    // The folder of the test locales also holds one of an 8-bit character set: its symbols come as UTF-8.
    if (std::getenv("LOCPATH") != nullptr) {
        EXPECT_EQ(FormatSettingsOfLocale("fr_FR.ISO-8859-1"), (FormatSettings{',', "\xC2\xA0"}));
    }
    // Only the numeric category counts: a locale named for another category that is not installed changes nothing.
    ScopedEnvironment environment;
    environment.Set("LC_ALL", nullptr);
    environment.Set("LC_NUMERIC", locale->Name);
    environment.Set("LC_TIME", "xx_XX.UTF-8");
    environment.Set("LANG", "xx_XX.UTF-8");
    EXPECT_EQ(FormatSettingsFromLocale(), locale->Symbols);
}

TEST(LocaleSymbolsTest, FallbacksAreAFullStopAndAComma) {
    // C gives a full stop and no thousands separator.
    EXPECT_EQ(FormatSettingsOfLocale("C"), (FormatSettings{'.', ","}));
    EXPECT_EQ(FormatSettingsOfLocale("POSIX"), (FormatSettings{'.', ","}));
    EXPECT_EQ(FormatSettingsOfLocale("xx_XX.UTF-8"), std::nullopt);
    ScopedEnvironment environment;
    environment.Set("LC_ALL", "xx_XX.UTF-8");
    EXPECT_EQ(FormatSettingsFromLocale(), (FormatSettings{'.', ","}));
}

TEST(TrimTest, RemovesCodesUpToSpaceAtBothEnds) {
    EXPECT_EQ(Trim("  a b \t\n"), "a b");
    EXPECT_EQ(Trim(std::string("\x01x\x1f", 3)), "x");
    EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");
}

TEST(ColorToRGBTest, ResolvesSystemColoursFromTheClassicScheme) {
    const struct {
        TColor Color;
        TColor Expected;
    } cases[] = {
        {clBtnFace, RGB(212, 208, 200)},
        {static_cast<TColor>(0x80000005u), clWhite},           // window
        {static_cast<TColor>(0x8000000Du), RGB(10, 36, 106)},  // highlight
        {static_cast<TColor>(0x80000018u), RGB(255, 255, 225)},
        {static_cast<TColor>(0x800000FFu), clBlack},  // no such index
        {0x02FFFFE0, 0x02FFFFE0},
        {clNone, clNone},
        {clRed, clRed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToRGB(c.Color), c.Expected) << std::hex << c.Color;
}

TEST(DecodeTextTest, ValidUtf8ElseWindows1252ByteForCharacter) {
    const struct {
        std::string Bytes;
        std::u16string Expected;
    } cases[] = {
        {"plain", u"plain"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"caf\xE9", u"caf\u00E9"},
        {"\x80 \x9F \x81", u"\u20AC \u0178 \u0081"},
        {"\xC0\xAF", u"\u00C0\u00AF"},                      // overlong
        {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},            // a surrogate
        {"\xE2\x82", u"\u00E2\u201A"},                      // cut short
        {"\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeText(c.Bytes), c.Expected) << c.Bytes;
        EXPECT_EQ(IsValidUtf8(c.Bytes), DecodeTextToUtf8(c.Bytes) == c.Bytes) << c.Bytes;
    }
    EXPECT_EQ(DecodeTextToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
}

// Every byte comes back from its character, so a Windows-1252 text is written back byte for byte.
TEST(DecodeTextTest, Windows1252EncodesEveryCharacterItDecodes) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::optional<unsigned char> back =
            UnicodeToWindows1252(Windows1252ToUnicode(static_cast<unsigned char>(byte)));
        ASSERT_TRUE(back.has_value()) << byte;
        EXPECT_EQ(*back, byte);
    }
    for (const char32_t lacking : {U'\u0100', U'\u65E5', U'\U0001F600', U'\uFFFD'})
        EXPECT_FALSE(UnicodeToWindows1252(lacking).has_value()) << static_cast<unsigned>(lacking);
}

}  // namespace
}  // namespace quorvel
