#pragma once

#include <string>
#include <string_view>

#include <QByteArray>

#include "tools/send/TextEncoding.h"

namespace quorvel {

// A token as the comma-text splitting reads it back: enclosed in double quotes, with inner double
// quotes doubled, when it is empty, holds a blank (codes 1 to 32) or a comma, or begins with a
// double quote; otherwise as it stands.
std::string QuoteCommaToken(std::string_view token);

// The report message described by a JSON document (format in ReportJsonFormat). Raises an Exception
// for bad JSON ("line L, column C: ..."), for a value of the wrong kind or an unknown key (naming its
// place, such as panels[0].rows[1][2].bar), for a colour that is no colour, for a text that the
// scoreboard would read as an end word, and for characters the encoding lacks.
std::string BuildReportMessage(const QByteArray& json, TTextEncoding encoding);

// The description of the JSON format, with an example, for --help.
const char* ReportJsonFormat();

}  // namespace quorvel
