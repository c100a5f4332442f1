#include "report/ReportParser.h"

#include <string_view>

#include "report/Numbers.h"

namespace quorvel {

namespace {

constexpr std::string_view kEndOfMessage = "EOSEOS";
constexpr std::string_view kEndOfTable = "EOTEOT";
constexpr std::string_view kEndOfRow = "EOREOR";

// The first if it is greater, else the second: a -0.0 value can replace a 0.0 maximum.
inline double Max(double a, double b) {
    return a > b ? a : b;
}

}  // namespace

void ParseReports(const TStringList& tokens, TZoomReportss& panels) {
    panels.Clear();
    int p = 1;
    double maximum = 0.0;

    while (tokens.Strings(p) != kEndOfMessage) {
        // The panel joins the list before its tokens are converted, so an error leaves it there.
        TZoomReports* panel = panels.AddPanel();
        panel->FHeadFontColor = StringToColor(tokens.Strings(p));
        panel->FHeadColor = StringToColor(tokens.Strings(p + 1));
        panel->FColor = StringToColor(tokens.Strings(p + 2));
        panel->FAltColor = StringToColor(tokens.Strings(p + 3));
        // Alignments, headings, title: a message cut short reports the alignments' position first.
        const std::string_view alignments = tokens.Strings(p + 6);
        const std::string_view headings = tokens.Strings(p + 5);
        const std::string_view title = tokens.Strings(p + 4);
        TZoomReport* report = panel->AddReport(title, headings, alignments);
        p += 7;

        while (tokens.Strings(p) != kEndOfTable) {
            TZRows* row = report->FRows.AddRow();
            while (tokens.Strings(p) != kEndOfRow) {
                const TColor color = StringToColor(tokens.Strings(p + 1));
                // The cell is kept even when its bar source turns out not to be an integer.
                TZCell* cell = row->AddCell(tokens.Strings(p), color);
                const int bar = StrToInt(tokens.Strings(p + 2));
                cell->FBarCell = bar;
                if (bar == row->Count() - 1)
                    maximum = Max(maximum, SafeStrToFloat(cell->FText, 0.0));
                p += 3;
            }
            p += 1;
        }
        p += 1;
    }

    // One scale for the whole message: bars of every panel start from the same maximum.
    for (int i = 0; i < panels.Count(); ++i)
        panels.Items(i)->Items(0)->FMaxValue = maximum;
}

}  // namespace quorvel
