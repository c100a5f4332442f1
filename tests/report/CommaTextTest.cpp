#include "report/CommaText.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "core/Errors.h"

namespace quorvel {
namespace {

using Tokens = std::vector<std::string>;

// The tokens of a text; the token list, which cuts them from its own copy, must find the same.
Tokens Split(std::string_view text) {
    Tokens tokens;
    SplitCommaText(text, tokens);
    EXPECT_EQ(TStringList(text).Items(), tokens) << "text: " << text;
    return tokens;
}

TEST(SplitCommaText, SeparatorsAndEmptyTokens) {
    struct Case {
        std::string text;
        Tokens expected;
    };
    const Case cases[] = {
        {"a b", {"a", "b"}},
        {"a,b", {"a", "b"}},
        {"a , b", {"a", "b"}},
        {"  a   b  ", {"a", "b"}},
        {"a\tb\r\nc", {"a", "b", "c"}},
        {"a\x01"
         "b\x1f"
         "c",
         {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a, \t,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {" ,a", {"", "a"}},
        {",", {""}},
        {"a,", {"a"}},
        {"a , ", {"a"}},
        {"a,,", {"a", ""}},
        {"", {}},
        {" \t\r\n ", {}},
        // Code 0 and bytes above 127 are ordinary characters; nothing is decoded.
        {std::string("a\0b,c", 5), {std::string("a\0b", 3), "c"}},
        {"\xE9t\xE9,\xA0", {"\xE9t\xE9", "\xA0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.text), c.expected) << "text: " << c.text;
    }
}

TEST(SplitCommaText, QuotedTokens) {
    struct Case {
        std::string text;
        Tokens expected;
    };
    const Case cases[] = {
        {R"("a b,c")", {"a b,c"}},
        {R"("Team scores","Team,Score",x)", {"Team scores", "Team,Score", "x"}},
        {R"("say ""hi""")", {R"(say "hi")"}},
        {R"("""")", {R"(")"}},
        {R"("")", {""}},
        {R"("",a)", {"", "a"}},
        {R"(a,"",b)", {"a", "", "b"}},
        {R"( "x" , "y" )", {"x", "y"}},
        // Text straight after a closing quote starts a new token.
        {R"("ab"cd)", {"ab", "cd"}},
        {R"("ab""cd"ef,g)", {R"(ab"cd)", "ef", "g"}},
        {R"("a""b")", {R"(a"b)"}},
        // A quote inside a bare token is an ordinary character.
        {R"(ab"cd,e)", {R"(ab"cd)", "e"}},
        {R"(ab""")", {R"(ab""")"}},
        // An unclosed quote runs to the end of the text, blanks and commas included.
        {R"("ab, cd  )", {"ab, cd  "}},
        {R"(x,"ab"")", {"x", R"(ab")"}},
        {R"(")", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.text), c.expected) << "text: " << c.text;
    }
}

// Long plain tokens and long texts are scanned in blocks: every separator must be found at every offset
// in a block, and code 0 and bytes above 127 must never be taken for one.
TEST(SplitCommaText, SeparatorAtEveryOffsetOfLongTokens) {
    const std::string separators[] = {",", " ", "\x01", "\x1f", "\t", " , "};
    for (const std::string& separator : separators) {
        for (std::size_t length = 1; length <= 140; ++length) {
            std::string first;
            for (std::size_t i = 0; i < length; ++i)
                first += "a\0\x80\xff!"[i % 5];
            const std::string second(length + 3, 'b');
            const std::string text = first + separator + second;
            EXPECT_EQ(Split(text), (Tokens{first, second}))
                << "length " << length << ", separator code " << static_cast<int>(separator[0]);
        }
    }
}

TEST(SplitCommaText, ReplacesEarlierContents) {
    Tokens tokens = {"a token longer than the small-string buffer", "b", "c", "d"};
    SplitCommaText("x,\"long enough to need its own heap block\"", tokens);
    EXPECT_EQ(tokens, (Tokens{"x", "long enough to need its own heap block"}));
    SplitCommaText("", tokens);
    EXPECT_TRUE(tokens.empty());
}

// Texts of every mix of separators, quotes and ordinary bytes, long enough to cross several blocks:
// the token list must cut them exactly as the token-by-token scan does.
TEST(TStringList, SplitsAsTheScanDoes) {
    const char alphabet[] = {'a', 'b', ',', ',', ' ', '\t', '"', '\0', '\x80', '\xff'};
    std::mt19937 random(2024);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> run(1, 24);
    for (int round = 0; round < 3000; ++round) {
        // Runs of one character, so long plain tokens and long gaps occur as well as short ones.
        std::string text;
        const std::size_t length = static_cast<std::size_t>(round % 300);
        while (text.size() < length)
            text.append(static_cast<std::size_t>(run(random) % (round % 3 == 0 ? 24 : 3) + 1), alphabet[pick(random)]);
        Split(text);
    }
}

TEST(TStringList, ReplacesAndAppends) {
    TStringList list(std::string(100, 'x') + ",\"a \"\"quoted\"\" one\"," + std::string(90, 'y'));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(1), "a \"quoted\" one");
    list.SetCommaText("p q");
    list.Add("added, as it stands");
    EXPECT_EQ(list.Items(), (Tokens{"p", "q", "added, as it stands"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.Add("");
    EXPECT_EQ(list.Items(), Tokens{""});
}

TEST(TStringList, StringsChecksTheIndex) {
    const TStringList list("DISPLAYREPORTS,a,b");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(0), "DISPLAYREPORTS");
    EXPECT_EQ(list.Strings(2), "b");
    EXPECT_THROW_MSG(list.Strings(3), EListError, "List index out of bounds (3)");
    EXPECT_THROW_MSG(list.Strings(-1), EListError, "List index out of bounds (-1)");
    EXPECT_THROW_MSG(TStringList().Strings(0), EListError, "List index out of bounds (0)");
}

}  // namespace
}  // namespace quorvel
