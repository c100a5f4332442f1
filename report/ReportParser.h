#pragma once

#include <string_view>

#include "report/CommaText.h"
#include "report/ZoomReport.h"

namespace quorvel {

// The first token of a report message; every other message is a text message.
inline constexpr std::string_view kReportMessageToken = "DISPLAYREPORTS";

// Whether the tokens of a message make a report message: the first one is "DISPLAYREPORTS".
inline bool IsReportMessage(const TStringList& tokens) {
    return tokens.Count() > 0 && tokens.Strings(0) == kReportMessageToken;
}

// Empties the panel list and rebuilds it from the tokens of a report message (token 0 is
// "DISPLAYREPORTS"), then gives the first table of every panel the largest bar value of the
// message. The objects of the old panels serve again, each made exactly as a new one, so what a
// reader finds is what a fresh list would hold. Catches nothing: on an error the list holds what was
// built up to it.
void ParseReports(const TStringList& tokens, TZoomReportss& panels);

}  // namespace quorvel
