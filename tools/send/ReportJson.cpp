/*
 * Turns a JSON description of panels into one comma-separated line of tokens. BuildReportMessage
 * parses the bytes and passes the document to a TReportWriter, which walks panels, columns and
 * rows in document order and appends to a single growing string. Values are checked and encoded on
 * the way, and Token then quotes and appends them. A place such as panels[0].rows[1][2] is handed
 * down with the value, so an error can name it. The first error throws, so a caller gets a whole
 * message or none.
 */
#include "tools/send/ReportJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>

#include "core/Errors.h"
#include "report/Numbers.h"
#include "report/ReportParser.h"

namespace quorvel {

namespace {

// Builds the message of one document; every error names the place of the value it is about.
class TReportWriter {
  public:
    explicit TReportWriter(TTextEncoding encoding) : FEncoding(encoding) {}

    // Serves one document per writer, because the finished message is moved out at the end. The
    // order is the start token, the panels, then EOSEOS.
    std::string Write(const QJsonDocument& document) {
        if (!document.isObject())
            Fail("document", "expected an object with \"panels\"");
        const QJsonObject root = document.object();
        CheckKeys(root, "document", {"panels"});
        const QJsonValue panels = root.value("panels");
        // A missing "panels" yields an undefined value and fails here too. An empty array passes
        // and gives a message of just the start token and EOSEOS.
        if (!panels.isArray())
            Fail("panels", "expected an array of panels");
        // Assigned directly, not through Token, which would put a comma in front of the first
        // token.
        FMessage = kReportMessageToken;
        const QJsonArray list = panels.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            WritePanel(list.at(i), QStringLiteral("panels[%1]").arg(i));
        Token("EOSEOS");
        return std::move(FMessage);
    }

  private:
    // Being noreturn, it lets callers go on after a failed check without an else branch or a dummy
    // return value.
    [[noreturn]] static void Fail(const QString& where, const QString& what) {
        throw Exception((where + ": " + what).toStdString());
    }

    // Without this check a misspelt optional key would go unnoticed, since its value would count
    // as absent and the default would be sent.
    static void CheckKeys(const QJsonObject& object, const QString& where, const QStringList& known) {
        for (const QString& key : object.keys()) {
            if (!known.contains(key)) {
                Fail(where + "." + key, "unknown key (known: " + known.join(", ") + ")");
            }
        }
    }

    // The comma goes before the token, so the message never ends in one. An empty token still
    // takes its place, as ,"" and the tokens after it keep their positions.
    void Token(std::string_view token) {
        FMessage += ',';
        FMessage += QuoteCommaToken(token);
    }

    // Gives encoded bytes that are not yet quoted. The fallback stands in for an absent key alone:
    // a JSON null is not undefined and fails as a non-string.
    std::string Text(const QJsonValue& value, const QString& where, const QString& fallback) {
        if (value.isUndefined())
            return EncodeText(fallback, FEncoding, where);
        if (!value.isString())
            Fail(where, "expected a string");
        const QString text = value.toString();
        if (text.contains(QChar(0)))
            Fail(where, "a NUL character would end the datagram");
        return EncodeText(text, FEncoding, where);
    }

    // A colour name, the integer notation, a JSON integer, or #RRGGBB.
    std::string Color(const QJsonValue& value, const QString& where, const char* fallback) {
        // Each branch leaves a textual colour in token, and the fallback takes the same final
        // check as a given value.
        std::string token;
        if (value.isUndefined()) {
            token = fallback;
        } else if (value.isDouble()) {
            const double number = value.toDouble();
            // The round trip through an integer refuses fractions: 1.5 becomes 1 and no longer
            // matches. The limits span both the signed and the unsigned 32-bit range, so either
            // way of writing a colour is accepted.
            if (number != static_cast<double>(static_cast<qint64>(number)) || number < -2147483648.0 ||
                number > 4294967295.0) {
                Fail(where, "expected a 32-bit integer colour");
            }
            // Going through quint32 folds the upper half of the unsigned range onto negative
            // numbers with the same bits: 4278190080 is FF000000 in hex and is sent as -16777216.
            // Smaller and negative values stay as they are.
            token = std::to_string(static_cast<qint32>(static_cast<quint32>(static_cast<qint64>(number))));
        } else if (value.isString()) {
            const QString text = value.toString();
            static const QRegularExpression web("^#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})$");
            // The groups are red, green and blue, and are put together in reverse because the $
            // notation has blue first: #0080FF gives 00, 80 and FF, hence $00FF8000.
            if (const QRegularExpressionMatch match = web.match(text); match.hasMatch()) {
                token = ("$00" + match.captured(3) + match.captured(2) + match.captured(1)).toUpper().toStdString();
            } else {
                // Covers names, $ notation and integers written as strings. The empty fallback is
                // never used here, since the value is known to be a string.
                token = Text(value, where, {});
            }
        } else {
            Fail(where, "expected a colour: a name such as \"clNavy\", \"$00FF8000\", \"#0080FF\" or an integer");
        }
        // The converted colour is dropped, as the message carries the text. The call is there to
        // reject what StringToColor cannot read, and the catch adds the place to its message.
        try {
            StringToColor(token);
        } catch (const Exception& error) {
            Fail(where, QString::fromStdString(error.what()));
        }
        return token;
    }

    // Tokens carry no names, so their order is the format: four colours, title, headings,
    // alignments, rows, then EOTEOT. An absent key must still send its default, or what follows
    // would shift by one place.
    void WritePanel(const QJsonValue& value, const QString& where) {
        if (!value.isObject())
            Fail(where, "expected a panel object");
        const QJsonObject panel = value.toObject();
        CheckKeys(panel, where, {"headFontColor", "headColor", "color", "altColor", "title", "columns", "rows"});
        Token(Color(panel.value("headFontColor"), where + ".headFontColor", "clWhite"));
        Token(Color(panel.value("headColor"), where + ".headColor", "clGray"));
        Token(Color(panel.value("color"), where + ".color", "clWhite"));
        Token(Color(panel.value("altColor"), where + ".altColor", "$02FFFFE0"));
        Token(Text(panel.value("title"), where + ".title", {}));
        WriteColumns(panel.value("columns"), where + ".columns");
        const QJsonValue rows = panel.value("rows");
        // Absent rows turn into an empty array below, and the panel then goes straight from the
        // alignments to EOTEOT. A null or any other kind is refused.
        if (!rows.isUndefined() && !rows.isArray())
            Fail(where + ".rows", "expected an array of rows");
        const QJsonArray list = rows.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            WriteRow(list.at(i), QStringLiteral("%1.rows[%2]").arg(where).arg(i));
        Token("EOTEOT");
    }

    // Headings and alignments each travel as one token holding a comma-text: two levels of quoting.
    void WriteColumns(const QJsonValue& value, const QString& where) {
        // For the headings Team and Total score the inner list is Team,"Total score" and Token
        // makes it "Team,""Total score""". Quoting once would let the list's commas split it into
        // separate tokens. With no columns, both lists are sent as empty tokens.
        if (!value.isUndefined() && !value.isArray())
            Fail(where, "expected an array of columns");
        std::string headings;
        std::string alignments;
        const QJsonArray columns = value.toArray();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
            // Starts from the short form, where the element itself is the heading and the
            // alignment is absent. An object replaces both, and a key it lacks gets its default in
            // Text.
            QJsonValue heading = columns.at(i);
            QJsonValue align(QJsonValue::Undefined);
            if (columns.at(i).isObject()) {
                const QJsonObject column = columns.at(i).toObject();
                CheckKeys(column, at, {"heading", "align"});
                heading = column.value("heading");
                align = column.value("align");
            } else if (!heading.isString()) {
                Fail(at, "expected a column: a heading string or {\"heading\": ..., \"align\": ...}");
            }
            if (i > 0) {
                headings += ',';
                alignments += ',';
            }
            // An empty heading becomes "" in the list, so headings and alignments keep the same
            // number of entries and match by position.
            headings += QuoteCommaToken(Text(heading, at + ".heading", {}));
            alignments += QuoteCommaToken(Text(align, at + ".align", "center"));
        }
        Token(headings);
        Token(alignments);
    }

    // Each cell gives three tokens, text, colour and bar, so {"text": "Red", "bar": 1} becomes
    // Red,clNone,1. EOREOR closes the row, and an empty row consists of that word alone.
    void WriteRow(const QJsonValue& value, const QString& where) {
        if (!value.isArray())
            Fail(where, "expected an array of cells");
        const QJsonArray cells = value.toArray();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
            QJsonValue text = cells.at(i);
            QJsonValue color(QJsonValue::Undefined);
            QJsonValue bar(QJsonValue::Undefined);
            if (cells.at(i).isObject()) {
                const QJsonObject cell = cells.at(i).toObject();
                CheckKeys(cell, at, {"text", "color", "bar"});
                text = cell.value("text");
                color = cell.value("color");
                bar = cell.value("bar");
            } else if (!text.isString()) {
                Fail(at, "expected a cell: a text string or {\"text\": ..., \"color\": ..., \"bar\": ...}");
            }
            // Kept in a variable so that the encoded bytes, before quoting, can be compared with
            // the end words ahead of being appended.
            const std::string cellText = Text(text, at + ".text", {});
            // Where the scoreboard looks for an end word, such a text would end the row or the table.
            if (cellText == "EOREOR" || (i == 0 && cellText == "EOTEOT")) {
                Fail(at + ".text", QString::fromStdString(cellText) + " would be read as the end of the " +
                                       (cellText == "EOREOR" ? "row" : "table"));
            }
            Token(cellText);
            Token(Color(color, at + ".color", "clNone"));
            Token(std::to_string(BarSource(bar, at + ".bar")));
        }
        Token("EOREOR");
    }

    // An absent bar gives -1, no bar. A value that is not a number reads as 0.5, which fails the
    // whole-number test as well as the type test.
    static int BarSource(const QJsonValue& value, const QString& where) {
        if (value.isUndefined())
            return -1;
        const double number = value.toDouble(0.5);
        if (!value.isDouble() || number != static_cast<double>(static_cast<int>(number)) || number < -2147483648.0 ||
            number > 2147483647.0) {
            Fail(where, "expected an integer: -1 for no bar, else the position of the cell that gives the value");
        }
        return static_cast<int>(number);
    }

    TTextEncoding FEncoding;
    // The message so far. Token appends to it, and Write sets its start and moves it out.
    std::string FMessage;
};

}  // namespace

std::string QuoteCommaToken(std::string_view token) {
    // The emptiness test has to come first, because front() may not be called on an empty view.
    bool quote = token.empty() || token.front() == '"';
    for (const char c : token) {
        // Where char is signed, bytes from 128 up would be negative and count as blanks, so
        // accented text would be quoted for no reason.
        const auto code = static_cast<unsigned char>(c);
        if (code <= 32 || c == ',')
            quote = true;
    }
    // A double quote further inside does not force quoting: a"b stays as it is, while a "b has a
    // blank and becomes "a ""b".
    if (!quote)
        return std::string(token);
    std::string quoted = "\"";
    for (const char c : token) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string BuildReportMessage(const QByteArray& json, TTextEncoding encoding) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        // The offset counts bytes of the UTF-8 text and lies just past the character the parser stopped
        // at; the column counts characters.
        const QByteArray before = json.left(error.offset > 0 ? error.offset - 1 : 0);
        // With no line break before the error, lastIndexOf gives -1 and the line starts at 0.
        const qsizetype lineStart = before.lastIndexOf('\n') + 1;
        const int line = static_cast<int>(before.count('\n')) + 1;
        const int column = static_cast<int>(QString::fromUtf8(before.mid(lineStart)).size()) + 1;
        throw Exception("line " + std::to_string(line) + ", column " + std::to_string(column) +
                        ": bad JSON: " + error.errorString().toStdString());
    }
    return TReportWriter(encoding).Write(document);
}

// Repeats the defaults and limits that WritePanel, WriteColumns, WriteRow and BarSource hold in
// code, so a change there needs the same change in this text.
const char* ReportJsonFormat() {
    return R"(The JSON description of a report message:

  {
    "panels": [                          one panel per team, in display order
      {
        "headFontColor": "clWhite",      title and heading texts    (default clWhite)
        "headColor": "clNavy",           heading band               (default clGray)
        "color": "clWhite",              background and even rows   (default clWhite)
        "altColor": "clSilver",          odd rows                   (default $02FFFFE0)
        "title": "Team scores",
        "columns": [
          {"heading": "Team", "align": "left"},
          {"heading": "Score", "align": "right"}    align: left, right or center (default)
        ],
        "rows": [
          [{"text": "Red", "bar": 1}, {"text": "120", "bar": 1}],
          [{"text": "Blue", "color": "clYellow"}, {"text": "95", "bar": 1}]
        ]
      }
    ]
  }

A column may be just its heading ("Score"), a cell just its text ("Red").
Cell keys: "text"; "color" (default clNone, the row's stripe shows); "bar": -1 for
no bar (default), else the position in the row of the cell whose text gives the
bar's value; a cell whose bar is its own position is a value cell, and the longest
bar of the message belongs to the largest value.
Colours: a name (clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal,
clGray, clSilver, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite,
the system colours clWindow, clBtnFace, ..., and clNone), "$00BBGGRR" or another
integer (note the byte order: blue, green, red), or "#RRGGBB".
A cell text may not be EOREOR, nor the first cell of a row EOTEOT: the scoreboard
would read them as the end of the row or of the table.
)";
}

}  // namespace quorvel
