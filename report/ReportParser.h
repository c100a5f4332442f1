#pragma once

#include "report/CommaText.h"
#include "report/ZoomReport.h"

namespace quorvel {

// Empties the panel list and rebuilds it from the tokens of a report message (token 0 is
// "DISPLAYREPORTS"), then gives the first table of every panel the largest bar value of the
// message. The objects of the old panels serve again, each made exactly as a new one, so what a
// reader finds is what a fresh list would hold. Catches nothing: on an error the list holds what was
// built up to it.
void ParseReports(const TStringList& tokens, TZoomReportss& panels);

}  // namespace quorvel
