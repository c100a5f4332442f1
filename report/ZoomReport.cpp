/*
 * Turns a table's heading and alignment texts into columns, stepping one scanner over each text
 * and taking a token from both per column; ParseReports fills the rows and the bar scale
 * afterwards.
 */
#include "report/ZoomReport.h"

#include "report/CommaText.h"

namespace quorvel {

TZoomReport::TZoomReport(std::string_view title, std::string_view headings, std::string_view alignments)
    : FTitle(title) {
    TCommaScanner captions(headings);
    TCommaScanner aligns(alignments);
    TCommaToken caption;
    TCommaToken align;
    while (captions.Next(caption) && aligns.Next(align)) {
        std::string captionText;
        std::string alignText;
        AssignToken(captionText, caption);
        AssignToken(alignText, align);
        FColumns.AddColumn(std::move(captionText), std::move(alignText));
    }
}

}  // namespace quorvel
