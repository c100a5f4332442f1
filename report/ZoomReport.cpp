#include "report/ZoomReport.h"

#include "report/CommaText.h"

namespace quorvel {

TZoomReport::TZoomReport(std::string_view title, std::string_view headings, std::string_view alignments) {
    Reset(title, headings, alignments);
}

void TZoomReport::Reset(std::string_view title, std::string_view headings, std::string_view alignments) {
    FTitle.assign(title);
    FColumns.ClearForReuse();
    TCommaScanner captions(headings);
    TCommaScanner aligns(alignments);
    TCommaToken caption;
    TCommaToken align;
    while (captions.Next(caption) && aligns.Next(align)) {
        TZColumn* column = FColumns.AddReused();
        AssignToken(column->FCaption, caption);
        AssignToken(column->FAlign, align);
    }
    FRows.ClearForReuse();
    FMaxValue = 0.0;
}

}  // namespace quorvel
