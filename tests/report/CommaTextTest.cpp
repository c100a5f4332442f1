#include "report/CommaText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel {
namespace {

using Tokens = std::vector<std::string>;

// The tokens of a text, as the token list cuts them.
Tokens Split(std::string_view text) {
    return TStringList(text).Items();
}

TEST(CommaTextTest, SeparatorsAndEmptyTokens) {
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

TEST(CommaTextTest, QuotedTokens) {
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

// Every separator is found after a plain token of any length, and code 0 and bytes above 127 are never
// taken for one.
TEST(CommaTextTest, SeparatorAtEveryOffsetOfLongTokens) {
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
