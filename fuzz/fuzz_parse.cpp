// Splits arbitrary bytes as a message and parses the tokens, once as they come and once behind a
// forced "DISPLAYREPORTS". Checks that splitting round-trips through the writer's quoting, and that
// the parse raises nothing but the list, conversion and overflow errors, leaving a consistent model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

using namespace quorvel;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// A token as the host writes it: quoted when empty, holding a blank or comma, or starting with a quote.
std::string Quote(const std::string& token) {
    bool quote = token.empty() || token[0] == '"';
    for (char c : token) {
        const auto code = static_cast<unsigned char>(c);
        if (c == ',' || (code >= 1 && code <= 32))
            quote = true;
    }
    if (!quote)
        return token;
    std::string result = "\"";
    for (char c : token) {
        if (c == '"')
            result += '"';
        result += c;
    }
    return result + '"';
}

void CheckRoundTrip(const std::vector<std::string>& tokens) {
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0)
            text += ',';
        text += Quote(tokens[i]);
    }
    std::vector<std::string> again;
    SplitCommaText(text, again);
    Check(again == tokens);
}

void Parse(const TStringList& tokens) {
    TZoomReportss panels;
    bool completed = false;
    try {
        ParseReports(tokens, panels);
        completed = true;
    } catch (const EListError&) {
    } catch (const EConvertError&) {
    } catch (const EOverflow&) {
    }
    // Other exceptions escape and crash the run.
    double maximum = 0.0;
    for (int i = 0; i < panels.Count(); ++i) {
        TZoomReports* panel = panels.Items(i);
        Check(panel->Count() <= 1);
        if (panel->Count() == 0) {
            Check(!completed && i == panels.Count() - 1);
            continue;
        }
        const TZoomReport* table = panel->Items(0);
        if (!completed)
            Check(table->FMaxValue == 0.0);
        if (i == 0)
            maximum = table->FMaxValue;
        Check(table->FMaxValue == maximum);
        Check(maximum >= 0.0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TStringList tokens(text);
    Check(static_cast<std::size_t>(tokens.Count()) <= size);
    CheckRoundTrip(tokens.Items());
    Parse(tokens);

    TStringList forced;
    forced.Add("DISPLAYREPORTS");
    for (const std::string& token : tokens.Items())
        forced.Add(token);
    Parse(forced);
    return 0;
}
