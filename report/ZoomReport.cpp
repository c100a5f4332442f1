#include "report/ZoomReport.h"

#include <algorithm>
#include <vector>

#include "report/CommaText.h"

namespace quorvel {

TZoomReport::TZoomReport(std::string title, std::string_view headings, std::string_view alignments)
    : FTitle(std::move(title)) {
    std::vector<std::string> captions;
    std::vector<std::string> aligns;
    SplitCommaText(headings, captions);
    SplitCommaText(alignments, aligns);
    const std::size_t n = std::min(captions.size(), aligns.size());
    for (std::size_t i = 0; i < n; ++i)
        FColumns.AddColumn(std::move(captions[i]), std::move(aligns[i]));
}

}  // namespace quorvel
