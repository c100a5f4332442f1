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

void TZRows::ReleaseKept() noexcept {
    for (int i = 0; i < FRowItems.Count(); ++i)
        FRowItems.Items(i)->ReleaseKept();
    FRowItems.ReleaseKept();
    FCellItems.erase(FCellItems.begin() + static_cast<std::ptrdiff_t>(FCellCount), FCellItems.end());
    if (FCellItems.capacity() > 2 * FCellCount + kInitialCells)
        FCellItems.shrink_to_fit();
}

void TZoomReport::ReleaseKept() noexcept {
    FColumns.ReleaseKept();
    FRows.ReleaseKept();
}

void TZoomReports::ReleaseKept() noexcept {
    for (int i = 0; i < Count(); ++i)
        Items(i)->ReleaseKept();
    TOwningList<TZoomReport>::ReleaseKept();
}

void TZoomReportss::ReleaseKept() noexcept {
    for (int i = 0; i < Count(); ++i)
        Items(i)->ReleaseKept();
    TOwningList<TZoomReports>::ReleaseKept();
}

}  // namespace quorvel
