#pragma once

#include "report/CommaText.h"
#include "report/ZoomReport.h"

namespace quorvel {

// Clears the panel list and rebuilds it from the tokens of a report message (token 0 is
// "DISPLAYREPORTS"), then gives the first table of every panel the largest bar value of the
// message. Catches nothing: on an error the list holds what was built up to it.
void ParseReports(const TStringList& tokens, TZoomReportss& panels);

}  // namespace quorvel
