/*
 * Follows a scoreboard message from its JSON or plain text form to the feed that receives it. The
 * first tests call the building functions directly: BuildReportMessage writes comma text that
 * ParseReports must read back, and MessageDatagrams cuts a message into numbered pieces. The later
 * ones use a live loopback feed, at first with a sender on a second thread and then through the
 * quorvel-send program, run as a separate process. In those, FOwner.FEvents collects what arrived
 * as short strings such as "report:4", and it keeps growing within a test, so Run remembers its
 * length before each start. Waiting is done with the event loop running, because the feed reads
 * its socket there.
 */
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include "report/CommaText.h"
#include "report/ReportParser.h"
#include "tests/feed/FeedTestSupport.h"
#include "tests/support/ExpectThrow.h"
#include "tools/send/ReportJson.h"
#include "tools/send/TextEncoding.h"

namespace quorvel::testing {
namespace {

using Events = std::vector<std::string>;

// A token is quoted when it is empty or holds a space, a comma, a control character or a leading
// double quote. Quotes inside a quoted token are doubled, so "quoted" with its own quotes ends up
// with three on either side.
TEST(QuoteCommaToken, QuotesWhatTheSplittingWouldBreak) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Red", "Red"},
        {"$FFFFFF", "$FFFFFF"},
        {"a\"b", "a\"b"},  // a double quote inside a bare token is an ordinary character
        {"", "\"\""},
        {"Team scores", "\"Team scores\""},
        {"Team,Score", "\"Team,Score\""},
        {"tab\there", "\"tab\there\""},
        {"\x01", "\"\x01\""},
        {"\"quoted\"", "\"\"\"quoted\"\"\""},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& [token, written] : rows) {
        EXPECT_EQ(QuoteCommaToken(token), written);
        // The written form must also split back into exactly one item equal to the token, which
        // shows that the reader agrees with the expected text and not just the writer.
        EXPECT_EQ(TStringList(QuoteCommaToken(token)).Items(), std::vector<std::string>{token}) << written;
    }
}

TEST(BuildReportMessage, WritesTheWorkedExample) {
    const QByteArray json = R"({"panels": [{
        "headFontColor": "clWhite", "headColor": "clNavy", "color": "$FFFFFF", "altColor": "clSilver",
        "title": "Team scores",
        "columns": [{"heading": "Team", "align": "left"}, {"heading": "Score", "align": "right"}],
        "rows": [[{"text": "Red", "bar": 1}, {"text": "120", "bar": 1}],
                 [{"text": "Blue", "color": "clYellow", "bar": -1}, {"text": "95", "bar": 1}]]}]})";
    // Headings and alignments are each joined into a comma text of their own and then quoted as
    // one token, hence "Team,Score". Each cell becomes text, colour and bar, with clNone where the
    // JSON gives no colour: Red is written as Red,clNone,1. EOREOR ends a row, EOTEOT the table
    // and EOSEOS the message.
    EXPECT_EQ(BuildReportMessage(json, TTextEncoding::Utf8),
              "DISPLAYREPORTS,clWhite,clNavy,$FFFFFF,clSilver,\"Team scores\",\"Team,Score\",\"left,right\","
              "Red,clNone,1,120,clNone,1,EOREOR,Blue,clYellow,-1,95,clNone,1,EOREOR,EOTEOT,EOSEOS");
}

TEST(BuildReportMessage, ParsesBackIntoTheDescribedModel) {
    // The input mixes full and short forms: a column or cell may be a bare string, and colours may
    // be names, # notation or numbers. Texts with commas, quotes, outer spaces and a tab try the
    // quoting, and the second row has no cells at all.
    const QByteArray json = R"({"panels": [
        {"headColor": "#FF8000", "altColor": 4294967295, "title": "",
         "columns": [{"heading": "Team name", "align": "left"}, {"heading": "Pts, total", "align": "right"},
                     "\"Quoted\"", {"heading": "", "align": ""}],
         "rows": [["Smith, J.", {"text": "say \"hi\"", "color": "clAqua", "bar": 3}, "  spaced\t", "EOTEOT"],
                  []]},
        {"title": "Empty", "rows": [[{"text": "80", "bar": 0}]]}]})";
    TZoomReportss panels;
    ParseReports(TStringList(BuildReportMessage(json, TTextEncoding::Utf8)), panels);
    // ASSERT rather than EXPECT, since the lines after it index into the list and must not run
    // with a wrong count.
    ASSERT_EQ(panels.Count(), 2);
    const TZoomReports& first = *panels.Items(0);
    EXPECT_EQ(first.FHeadFontColor, clWhite);
    // The # notation puts red first, while the stored colour has red in its lowest byte: FF, 80,
    // 00 turns into 0x000080FF.
    EXPECT_EQ(first.FHeadColor, 0x000080FF);
    EXPECT_EQ(first.FColor, clWhite);
    // 4294967295 is 0xFFFFFFFF, which as a signed 32-bit colour reads as -1.
    EXPECT_EQ(first.FAltColor, -1);
    const TZoomReport& table = *first.Items(0);
    EXPECT_EQ(table.FTitle, "");
    // A column given as a bare string is centred by default, but an alignment given as an empty
    // string stays empty.
    const std::vector<std::pair<std::string, std::string>> columns = {
        {"Team name", "left"}, {"Pts, total", "right"}, {"\"Quoted\"", "center"}, {"", ""}};
    ASSERT_EQ(table.FColumns.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table.FColumns.Items(i)->FCaption, columns[i].first);
        EXPECT_EQ(table.FColumns.Items(i)->FAlign, columns[i].second);
    }
    ASSERT_EQ(table.FRows.Count(), 2);
    const TZRows& row = *table.FRows.Rows(0);
    ASSERT_EQ(row.Count(), 4);
    EXPECT_EQ(row.Cells(0)->FText, "Smith, J.");
    EXPECT_EQ(row.Cells(1)->FText, "say \"hi\"");
    EXPECT_EQ(row.Cells(1)->FColor, 0x00FFFF00);
    EXPECT_EQ(row.Cells(1)->FBarCell, 3);
    EXPECT_EQ(row.Cells(2)->FText, "  spaced\t");
    // A cell given as a bare string gets no colour and no bar, so clNone here and -1 for the bar.
    EXPECT_EQ(row.Cells(2)->FColor, clNone);
    EXPECT_EQ(row.Cells(2)->FBarCell, -1);
    // An end-of-table word is plain text in a later cell. It is refused only where a row would
    // begin, as the test of bad descriptions shows for the first cell of a row.
    EXPECT_EQ(row.Cells(3)->FText, "EOTEOT");
    EXPECT_EQ(table.FRows.Rows(1)->Count(), 0);
    // The bar names the cell that supplies its value by position, counted from 0: "bar": 0 points
    // at the cell's own text "80", which becomes the table's maximum.
    EXPECT_EQ(panels.Items(1)->Items(0)->FMaxValue, 80.0);
}

// Syntax errors are placed by line and column, errors of content by a path such as
// panels[0].rows[0][1].bar with indexes from 0. Columns count characters, not bytes: in the second
// case the stray string starts at column 28, although the two accented letters before it take two
// bytes each.
TEST(BuildReportMessage, RefusesBadDescriptionsNamingThePlace) {
    const std::vector<std::pair<QByteArray, std::string>> rows = {
        {"{\n  \"panels\": [\n    {\"title\": \"x\",}\n  ]\n}",
         "line 3, column 19: bad JSON: object is missing after a comma"},
        {"{\"panels\": [{\"title\": \"\xC3\xA9\xC3\xA9\" \"x\"}]}", "line 1, column 28: bad JSON: unterminated object"},
        {"[]", "document: expected an object with \"panels\""},
        {"{\"panel\": []}", "document.panel: unknown key (known: panels)"},
        {"{\"panels\": {}}", "panels: expected an array of panels"},
        {"{\"panels\": [{\"colour\": \"clRed\"}]}",
         "panels[0].colour: unknown key (known: headFontColor, headColor, color, altColor, title, columns, rows)"},
        {"{\"panels\": [{}, {\"color\": \"red\"}]}", "panels[1].color: 'red' is not a valid integer value"},
        {"{\"panels\": [{\"color\": 1.5}]}", "panels[0].color: expected a 32-bit integer colour"},
        {"{\"panels\": [{\"title\": 5}]}", "panels[0].title: expected a string"},
        {"{\"panels\": [{\"title\": \"a\\u0000b\"}]}", "panels[0].title: a NUL character would end the datagram"},
        {"{\"panels\": [{\"columns\": [7]}]}",
         "panels[0].columns[0]: expected a column: a heading string or {\"heading\": ..., \"align\": ...}"},
        {"{\"panels\": [{\"rows\": [[\"a\", {\"text\": \"b\", \"bar\": 1.5}]]}]}",
         "panels[0].rows[0][1].bar: expected an integer: -1 for no bar, else the position of the cell that gives "
         "the value"},
        {"{\"panels\": [{\"rows\": [[\"a\", \"EOREOR\"]]}]}",
         "panels[0].rows[0][1].text: EOREOR would be read as the end of the row"},
        {"{\"panels\": [{\"rows\": [[\"a\"], [\"EOTEOT\"]]}]}",
         "panels[0].rows[1][0].text: EOTEOT would be read as the end of the table"},
        {"{\"panels\": [{\"rows\": [{\"text\": \"a\"}]}]}", "panels[0].rows[0]: expected an array of cells"},
    };
    for (const auto& [json, text] : rows) {
        EXPECT_THROW_MSG(BuildReportMessage(json, TTextEncoding::Utf8), Exception, text);
    }
}

TEST(EncodeText, Windows1252GivesTheCodePagesBytesOrNamesWhatItLacks) {
    // The euro sign, the per mille sign and the Y with diaeresis have codes from 0x80 to 0x9F in
    // windows-1252, where Latin-1 has control characters, so a plain Latin-1 conversion would not
    // pass.
    EXPECT_EQ(EncodeText(QString::fromUtf8("café €‰Ÿ"), TTextEncoding::Windows1252, "t"), "caf\xE9 \x80\x89\x9F");
    EXPECT_EQ(EncodeText(QString::fromUtf8("café"), TTextEncoding::Utf8, "t"), "caf\xC3\xA9");
    // Every character the code page lacks is named once, in order of first appearance: Ł occurs
    // twice in the text but once in the message, and ó is left out because windows-1252 has it.
    // The last argument becomes the prefix that names the place.
    EXPECT_THROW_MSG(EncodeText(QString::fromUtf8("Łódź Łeba ☃"), TTextEncoding::Windows1252, "panels[0].title"),
                     Exception, "panels[0].title: windows-1252 has no Ł (U+0141), ź (U+017A), ☃ (U+2603).");
    EXPECT_EQ(TextEncodingFromName("Windows-1252"), TTextEncoding::Windows1252);
    EXPECT_THROW_MSG(TextEncodingFromName("latin-9"), Exception,
                     "Unknown encoding 'latin-9': use utf-8 or windows-1252.");

    // The encoding reaches the texts inside a report too, and parsing leaves the encoded bytes as
    // they are.
    TZoomReportss panels;
    ParseReports(TStringList(BuildReportMessage(R"({"panels": [{"title": "Zürich Œ"}]})", TTextEncoding::Windows1252)),
                 panels);
    EXPECT_EQ(panels.Items(0)->Items(0)->FTitle, "Z\xFCrich \x8C");
}

TEST(MessageDatagrams, CutsIntoNumberedFragmentsAndAnEndMarker) {
    // An empty message has no fragment, just the end marker: two digits with nothing after them.
    EXPECT_EQ(MessageDatagrams(""), std::vector<std::string>{"00"});
    EXPECT_EQ(MessageDatagrams("Hello"), (std::vector<std::string>{"00Hello", "00"}));
    // The lengths sit on the limits: 1997 bytes fill one fragment, 1998 need a second one, and
    // 199700 fill all 100, numbered 00 to 99.
    for (const std::size_t length : {1997u, 1998u, 199700u}) {
        std::string message;
        for (std::size_t i = 0; i < length; ++i)
            message += static_cast<char>('a' + i % 26);
        const std::vector<std::string> datagrams = MessageDatagrams(message);
        // Rounds the division up and adds one for the end marker: for 1998 bytes, 3994 / 1997 is
        // 2, so 3 datagrams.
        ASSERT_EQ(datagrams.size(), (length + 1996) / 1997 + 1);
        std::string joined;
        for (std::size_t i = 0; i + 1 < datagrams.size(); ++i) {
            // Two digits of number and at most 1997 bytes of the message.
            ASSERT_LE(datagrams[i].size(), 1999u);
            EXPECT_EQ(datagrams[i].substr(0, 2), (i < 10 ? "0" : "") + std::to_string(i));
            joined += datagrams[i].substr(2);
        }
        EXPECT_EQ(joined, message);
        EXPECT_EQ(ClassifyDatagram(datagrams.back()), TDatagramKind::EndMarker);
    }
    EXPECT_THROW_MSG(MessageDatagrams(std::string(199701, 'x')), Exception,
                     "The message is 199701 bytes long, but at most 199700 bytes fit into 100 fragments. Nothing "
                     "was sent.");
    // The length is passed explicitly, because a string built from the literal alone would stop at
    // the NUL.
    EXPECT_THROW_MSG(MessageDatagrams(std::string("ab\0c", 4)), Exception,
                     "The message holds a NUL byte at offset 2, which would cut its fragment short. Nothing was sent.");
    // Leading spaces do not hide the keyword.
    EXPECT_THROW_MSG(TextMessage("  DISPLAYREPORTS EOSEOS"), Exception,
                     "A text that begins with DISPLAYREPORTS would be read as a report message; send it with raw.");
}

TEST_F(LoopbackFeed, ReadsBackTheSendersLargestMessage) {
    const std::vector<std::string> datagrams = MessageDatagrams(MaximalReportMessage());
    ASSERT_EQ(datagrams.size(), 101u);
    // The sender paces its datagrams while this thread reads them.
    std::thread sending([&] { FSender->Send(datagrams, std::chrono::milliseconds(1)); });
    // qWaitFor processes events while it waits, which lets the feed read its socket on this
    // thread.
    const bool arrived = QTest::qWaitFor([&] { return !FOwner.FEvents.empty(); }, 10000);
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable would terminate the whole program.
    sending.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(FOwner.FEvents, Events{"report:120"});
    EXPECT_EQ(FOwner.FPanels.Items(0)->Items(0)->FMaxValue, 1439.0);
    EXPECT_EQ(FOwner.FPanels.Items(119)->Items(0)->FRows.Rows(11)->Cells(0)->FText, "Player 119-11");
}

// Runs build/quorvel-send against the feed and collects what the feed delivered.
class SendTool : public LoopbackFeed {
  protected:
    // What one run of the tool left behind; delivered holds only the events that arrived during
    // that run.
    struct Result {
        int exitCode = -1;
        std::string output;
        std::string errors;
        Events delivered;
    };

    Result Run(QStringList arguments) {
        // An index rather than an iterator, because events added during the run may make the
        // vector reallocate.
        const std::size_t start = FOwner.FEvents.size();
        // Prepended in reverse, so that the tool sees --port, the number, and then the caller's
        // arguments.
        arguments.prepend(QString::number(FFeed.LocalPort()));
        arguments.prepend("--port");
        QProcess process;
        process.start(QUORVEL_SEND_PATH, arguments);
        // A blocking wait for the process would stop the feed from reading meanwhile, so the state
        // is polled with the event loop running. EXPECT is used because ASSERT cannot return from
        // a function with a result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        Result result;
        result.exitCode = process.exitCode();
        result.output = process.readAllStandardOutput().toStdString();
        result.errors = process.readAllStandardError().toStdString();
        // Comes before the copy of the events, so that its marker is the last one and can be taken
        // off again.
        Deliver({});
        result.delivered.assign(FOwner.FEvents.begin() + static_cast<std::ptrdiff_t>(start), FOwner.FEvents.end());
        if (!result.delivered.empty())
            result.delivered.pop_back();  // Deliver's own marker
        return result;
    }
};

TEST_F(SendTool, SendsEachExampleReport) {
    const std::vector<std::pair<QString, std::string>> rows = {
        {"quiz-league.json", "report:4"}, {"match-bars.json", "report:2"}, {"tournament-12.json", "report:12"}};
    for (const auto& [file, delivered] : rows) {
        // The errors of the tool are printed with a wrong exit code, so a failure shows its
        // reason.
        const Result result = Run({"report", QDir(QUORVEL_EXAMPLES_DIR).filePath(file)});
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(result.delivered, Events{delivered}) << file.toStdString();
    }
}

TEST_F(SendTool, SendsTextRawAndTheHideCommand) {
    EXPECT_EQ(Run({"text", "Round 3 starts in 5 minutes"}).delivered, Events{"text:Round 3 starts in 5 minutes"});
    EXPECT_EQ(Run({"--encoding", "windows-1252", "text", "Café"}).delivered, Events{"text:Caf\xE9"});
    EXPECT_EQ(Run({"minimize"}).delivered, Events{"hide"});

    QTemporaryFile raw;
    ASSERT_TRUE(raw.open());
    raw.write("DISPLAYREPORTS EOSEOS");
    // Closing writes out the buffered bytes for the other process to read; the file itself stays
    // until the object is destroyed.
    raw.close();
    // raw sends the very kind of text that TextMessage refuses, and a report without panels is
    // still delivered, as report:0.
    EXPECT_EQ(Run({"raw", raw.fileName()}).delivered, Events{"report:0"});
}

// The default sends a whole message back to back, which the scoreboard holds.
TEST_F(SendTool, SendsTheLargestMessageAtOnceByDefault) {
    QTemporaryFile raw;
    ASSERT_TRUE(raw.open());
    raw.write(QByteArray::fromStdString(MaximalReportMessage()));
    raw.close();
    EXPECT_EQ(Run({"raw", raw.fileName()}).delivered, Events{"report:120"});
    EXPECT_NE(Run({"--help"}).output.find("(default 0: no pause)"), std::string::npos);
}

// Paced below the scoreboard's pause, a message arrives whole; paced at the pause, the scoreboard takes each
// gap for the end of an unfinished message and drops the fragments before it, so the message, which lacks its
// beginning, is not shown; the tool warns of it.
TEST_F(SendTool, PacingStaysBelowTheScoreboardsPause) {
    QTemporaryFile raw;
    ASSERT_TRUE(raw.open());
    // 2500 bytes make two fragments, of 1997 and 503 bytes, so the interval falls between them
    // once: 700 ms keeps the message whole, 1000 ms loses the first fragment.
    raw.write(QByteArray(2500, 'x'));
    raw.close();
    const struct {
        const char* interval;
        std::string delivered;
        const char* warning;
    } rows[] = {
        {"700", "text:" + std::string(2500, 'x'), ""},
        {"1000",
         "notice:A message from 127.0.0.1 was not shown: a pause of a second or more between its fragments dropped "
         "its beginning.",
         "quorvel-send: two fragments of one message go 1 s apart (--interval); the scoreboard takes a gap of "
         "1000 ms or more for the end of an unfinished message and drops the fragments before it.\n"},
    };
    for (const auto& row : rows) {
        const Result result = Run({"--interval", row.interval, "raw", raw.fileName()});
        // The warning goes to the error output but does not make the run fail.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.errors, row.warning);
        EXPECT_EQ(result.delivered, Events{row.delivered}) << row.interval;
    }
}

TEST_F(SendTool, RefusesBeforeSendingAnything) {
    QTemporaryFile tooLong;
    ASSERT_TRUE(tooLong.open());
    // One byte more than 100 fragments of 1997 bytes can hold.
    tooLong.write(QByteArray(199701, 'x'));
    tooLong.close();
    Result result = Run({"raw", tooLong.fileName()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors,
              "quorvel-send: The message is 199701 bytes long, but at most 199700 bytes fit into 100 fragments. "
              "Nothing was sent.\n");
    EXPECT_EQ(result.delivered, Events{});
    // An incomplete message causes no event at once, so the feed's stored fragments are checked
    // too: none may have arrived.
    EXPECT_EQ(FFeed.Fragments().Count(), 0);

    QTemporaryFile badJson;
    ASSERT_TRUE(badJson.open());
    badJson.write("{\"panels\": [\n  {\"title\": }\n]}");
    badJson.close();
    result = Run({"report", badJson.fileName()});
    EXPECT_EQ(result.exitCode, 1);
    // For a report read from a file, the file name precedes the place of the error; column 13 is
    // the closing brace where a value was due.
    EXPECT_EQ(result.errors, "quorvel-send: " + badJson.fileName().toStdString() +
                                 ": line 2, column 13: bad JSON: object is missing after a comma\n");
    EXPECT_EQ(result.delivered, Events{});
}

// The options for a multicast group are checked before anything is sent, and refused for a host that is no group.
TEST_F(SendTool, RefusesMulticastOptionsItCannotUse) {
    // The first two rows name no host and so fall on the default one, which is no group. 256 and
    // -1 lie just outside the TTL range, and a word instead of a number gets a message of its own.
    const std::pair<QStringList, std::string> rows[] = {
        {{"--ttl", "2"}, "--ttl and --interface go with a multicast group, which '127.0.0.1' is not."},
        {{"--interface", "lo"}, "--ttl and --interface go with a multicast group, which '127.0.0.1' is not."},
        {{"--host", "239.255.21.57", "--ttl", "256"}, "Invalid TTL 256: it is 0 to 255."},
        {{"--host", "239.255.21.57", "--ttl", "-1"}, "Invalid TTL -1: it is 0 to 255."},
        {{"--host", "ff15::2157", "--ttl", "one"}, "Invalid TTL 'one'."},
        {{"--host", "ff15::2157", "--interface", "no-such-hall0"}, "Unknown interface 'no-such-hall0'."},
    };
    for (const auto& [options, error] : rows) {
        // The options stand before the command, and the command itself is valid, so the refusal
        // comes from the options alone.
        const Result result = Run(options + QStringList{"text", "never sent"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, "quorvel-send: " + error + "\n");
        EXPECT_EQ(result.delivered, Events{});
    }
}

TEST_F(SendTool, HelpDocumentsTheJsonFormat) {
    const Result result = Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("--encoding <encoding>"), std::string::npos);
    // The help must contain the whole text of ReportJsonFormat, not a shortened copy of it.
    EXPECT_NE(result.output.find(ReportJsonFormat()), std::string::npos);
}

}  // namespace
}  // namespace quorvel::testing
