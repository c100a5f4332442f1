// Splits arbitrary bytes as a message and parses the tokens, once as they come and once behind a
// forced "DISPLAYREPORTS". Checks that splitting round-trips through the writer's quoting, and that
// the parse raises nothing but the list, conversion and overflow errors, leaving a consistent model,
// the same in a fresh panel list and in one that earlier inputs have filled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.h"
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
    Check(TStringList(text).Items() == tokens);
}

// Parses into the list; false when the parse raised one of its errors. Other exceptions escape and
// crash the run.
bool ParseInto(const TStringList& tokens, TZoomReportss& panels) {
    try {
        ParseReports(tokens, panels);
        return true;
    } catch (const EListError&) {
    } catch (const EConvertError&) {
    } catch (const EOverflow&) {
    }
    return false;
}

bool SameRows(const TZRows& a, const TZRows& b) {
    if (a.Count() != b.Count())
        return false;
    for (int r = 0; r < a.Count(); ++r) {
        const TZRows& rowA = *a.Rows(r);
        const TZRows& rowB = *b.Rows(r);
        if (rowA.Count() != rowB.Count())
            return false;
        for (int c = 0; c < rowA.Count(); ++c) {
            const TZCell& cellA = *rowA.Cells(c);
            const TZCell& cellB = *rowB.Cells(c);
            if (cellA.FText != cellB.FText || cellA.FColor != cellB.FColor || cellA.FBarCell != cellB.FBarCell)
                return false;
        }
    }
    return true;
}

bool SameTable(const TZoomReport& a, const TZoomReport& b) {
    if (a.FTitle != b.FTitle || a.FMaxValue != b.FMaxValue || a.FColumns.Count() != b.FColumns.Count())
        return false;
    for (int c = 0; c < a.FColumns.Count(); ++c) {
        if (a.FColumns.Items(c)->FCaption != b.FColumns.Items(c)->FCaption ||
            a.FColumns.Items(c)->FAlign != b.FColumns.Items(c)->FAlign)
            return false;
    }
    return SameRows(a.FRows, b.FRows);
}

bool SamePanels(const TZoomReportss& a, const TZoomReportss& b) {
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TZoomReports& panelA = *a.Items(i);
        const TZoomReports& panelB = *b.Items(i);
        if (panelA.FHeadFontColor != panelB.FHeadFontColor || panelA.FHeadColor != panelB.FHeadColor ||
            panelA.FFontColor != panelB.FFontColor || panelA.FColor != panelB.FColor ||
            panelA.FAltColor != panelB.FAltColor || panelA.FRowHeight != panelB.FRowHeight ||
            panelA.FUsedHeight != panelB.FUsedHeight || panelA.Count() != panelB.Count())
            return false;
        for (int t = 0; t < panelA.Count(); ++t) {
            if (!SameTable(*panelA.Items(t), *panelB.Items(t)))
                return false;
        }
    }
    return true;
}

// What the drawing writes into the model after a message.
void DrawOver(TZoomReportss& panels) {
    for (int i = 0; i < panels.Count(); ++i) {
        TZoomReports& panel = *panels.Items(i);
        panel.FRowHeight = 9;
        panel.FUsedHeight = 99;
        for (int t = 0; t < panel.Count(); ++t)
            panel.Items(t)->FMaxValue += 7.0;
    }
}

void Parse(const TStringList& tokens) {
    TZoomReportss panels;
    const bool completed = ParseInto(tokens, panels);
    // The list that lives from input to input, as the main window's does, must end up as the fresh list.
    static TZoomReportss reused;
    Check(ParseInto(tokens, reused) == completed);
    Check(SamePanels(reused, panels));
    DrawOver(reused);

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
