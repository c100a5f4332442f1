/*
 * Tests the status server over real loopback connections, and the picture capture and the JSON and
 * metrics texts directly. A request normally goes through Exchange: a client in a second thread
 * sends it and reads until the server closes, while the test's thread runs the event loop in which
 * the board answers. Parse then splits the reply for the checks. The tests of the texts need no
 * server or connection; they build a snapshot of the board and read the result back.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include "services/FrameCapture.h"
#include "services/StatusServer.h"
#include "services/StatusTexts.h"
#include "tests/services/FakeBoard.h"

namespace quorvel {
namespace {

using testing::TFakeBoard;

// A client's connection to the server on loopback; reads wait at most 20 s, so a server that never closes fails the
// test rather than hanging it.
class TClient {
  public:
    explicit TClient(std::uint16_t port) : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const timeval wait{20, 0};
        setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~TClient() { ::close(FSocket); }
    // A copy would close the same descriptor a second time.
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    // Without MSG_NOSIGNAL, sending to a connection the server has already closed could end the
    // whole test program with SIGPIPE.
    void Send(const std::string& bytes) { ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Everything until the server closes the connection; "timeout" when it does not.
    std::string ReadToEnd() {
        std::string got;
        char buffer[65536];
        for (;;) {
            const ssize_t size = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (size > 0) {
                got.append(buffer, static_cast<std::size_t>(size));
                continue;
            }
            // A receive that runs into the socket's time limit reports EAGAIN. The word is added
            // after what was read, so a reply on a connection left open still shows. Other errors,
            // such as a reset, end the text as a normal close does.
            if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return got + "timeout";
            return got;
        }
    }
    // Whether the connection is still open, without waiting.
    bool Open() {
        char byte;
        // Peeking leaves the byte for a later read. Just the "nothing there yet" error counts as
        // open: a closed connection gives 0 and waiting data gives 1, and both return false.
        const ssize_t size = ::recv(FSocket, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

  private:
    int FSocket;
};

// Header names are kept in lower case, so look them up that way. Status stays 0 when the text was
// no complete HTTP/1.1 reply.
struct TResponse {
    int Status = 0;
    std::map<std::string, std::string> Headers;
    std::string Body;
};

TResponse Parse(const std::string& raw) {
    TResponse response;
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos)
        return response;
    // The prefix "HTTP/1.1 " has nine characters, so the three digits of the status start at index
    // 9.
    response.Status = std::stoi(raw.substr(9, 3));
    std::size_t line = raw.find("\r\n") + 2;
    // The end found above is also where the last header's own line break begins. The last turn
    // therefore finds its break exactly there, moves two past it and stops.
    while (line < end) {
        const std::size_t next = raw.find("\r\n", line);
        const std::string header = raw.substr(line, next - line);
        const std::size_t colon = header.find(':');
        std::string name = header.substr(0, colon);
        // HTTP header names may come in either case. tolower needs a value in the range of
        // unsigned char, hence the inner cast.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The value starts at the first character after the colon that is no space. A repeated
        // header replaces the one before it.
        response.Headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
        line = next + 2;
    }
    response.Body = raw.substr(end + 4);
    return response;
}

// Sends one request from another thread while this one runs the board's events, as the window's thread would.
std::string Exchange(std::uint16_t port, const std::string& request, bool boardAnswers = true) {
    auto reply = std::async(std::launch::async, [port, request] {
        TClient client(port);
        client.Send(request);
        return client.ReadToEnd();
    });
    if (boardAnswers) {
        // The 30 s here are longer than the 20 s after which a silent read gives up, so a server
        // that does not answer shows as "timeout" in the reply.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    }
    // When the board is not to answer, this call blocks the thread at once and no event runs until
    // the client is done.
    return reply.get();
}

std::string Get(const std::string& path, const char* method = "GET") {
    // "Connection: close" asks the server to close after its reply, and ReadToEnd relies on that
    // to know where the reply ends.
    return std::string(method) + " " + path + " HTTP/1.1\r\nHost: board\r\nConnection: close\r\n\r\n";
}

// A server on a free loopback port over a fake board.
class StatusServerTest : public ::testing::Test {
  protected:
    bool Start(TStatusLimits limits = {}, const std::string& clients = "") {
        FServer = std::make_unique<TStatusServer>(FBoard, nullptr, limits);
        return FServer->Start({FreePort(), "127.0.0.1", clients});
    }
    // Port 0 in the settings means no server, so a real number is needed. The system picks a free
    // one for the probe, which gives it up again on return.
    static int FreePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // The server keeps using the board, so the board is declared first and is destroyed last.
    TFakeBoard FBoard;
    std::unique_ptr<TStatusServer> FServer;
};

TEST_F(StatusServerTest, EachRouteServesItsTypeAndOnlyGetIsServed) {
    FBoard.Panels = 3;
    FBoard.Counters.Datagrams = 7;
    ASSERT_TRUE(Start());
    ASSERT_GT(FServer->Port(), 0);
    // An empty type leaves the content type unchecked. A known path with another method gives 405,
    // while an unknown path gives 404, and so does a longer one that begins with a known path.
    const struct {
        std::string Request;
        int Status;
        std::string Type;
    } cases[] = {
        {Get("/status"), 200, "application/json"},
        {Get("/metrics"), 200, "text/plain; version=0.0.4; charset=utf-8"},
        {Get("/frame.png"), 200, "image/png"},
        {Get("/status", "POST"), 405, "text/plain"},
        {Get("/frame.png", "DELETE"), 405, "text/plain"},
        {Get("/"), 404, ""},
        {Get("/status/more"), 404, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Request.substr(0, row.Request.find('\r')));
        TResponse response = Parse(Exchange(FServer->Port(), row.Request));
        EXPECT_EQ(response.Status, row.Status);
        if (!row.Type.empty()) {
            EXPECT_EQ(response.Headers["content-type"], row.Type);
        }
        if (row.Status == 405) {
            EXPECT_EQ(response.Headers["allow"], "GET");
        }
    }

    const QJsonObject status =
        QJsonDocument::fromJson(QByteArray::fromStdString(Parse(Exchange(FServer->Port(), Get("/status"))).Body))
            .object();
    EXPECT_EQ(status.value("panels_shown").toInt(), 3);
    EXPECT_EQ(status.value("window").toString(), "shown");
    EXPECT_EQ(status.value("counters").toObject().value("datagrams").toInt(), 7);
    // The line breaks around the sample pin down the whole line: a value of 70, or a HELP line
    // with the same name, would not match.
    EXPECT_NE(Parse(Exchange(FServer->Port(), Get("/metrics"))).Body.find("\nquorvel_datagrams_total 7\n"),
              std::string::npos);

    TResponse png = Parse(Exchange(FServer->Port(), Get("/frame.png")));
    // PNG loses nothing, so the pixel must have exactly the colour the board was filled with.
    const QImage image = QImage::fromData(QByteArray::fromStdString(png.Body), "PNG");
    ASSERT_EQ(image.size(), QSize(FBoard.Width, FBoard.Height));
    EXPECT_EQ(image.pixelColor(10, 10), FBoard.Colour);
    EXPECT_EQ(png.Headers["cache-control"], "no-store");
}

TEST_F(StatusServerTest, ABoardThatDoesNotAnswerGets503AndTheServerGoesOn) {
    TStatusLimits limits;
    limits.BoardWait = std::chrono::milliseconds(100);
    ASSERT_TRUE(Start(limits));
    // This thread, the board's, does not run its events while the request waits.
    for (const char* path : {"/status", "/metrics", "/frame.png"}) {
        SCOPED_TRACE(path);
        // This thread is blocked in Exchange, so the 503 has to come from a thread of the server's
        // own, once its 100 ms of waiting for the board are over.
        const TResponse response = Parse(Exchange(FServer->Port(), Get(path), false));
        EXPECT_EQ(response.Status, 503);
        EXPECT_EQ(response.Body, "The board does not answer.\n");
    }
    // Now the events run again, and the same server answers normally: the requests given up before
    // have left it usable.
    EXPECT_EQ(Parse(Exchange(FServer->Port(), Get("/status"))).Status, 200);
}

TEST_F(StatusServerTest, AnOversizedRequestIsRefusedWith413) {
    TStatusLimits limits;
    limits.MaxRequestBytes = 512;
    ASSERT_TRUE(Start(limits));
    // This request has 637 bytes: 22 for the first line, 11 for the header's name, 600 of padding
    // and 4 for the line breaks. The next one has 356 and stays below 512.
    const std::string big = "GET /status HTTP/1.1\r\nX-Padding: " + std::string(600, 'x') + "\r\n\r\n";
    EXPECT_EQ(Parse(Exchange(FServer->Port(), big)).Status, 413);
    const std::string fits =
        "GET /status HTTP/1.1\r\nX-Padding: " + std::string(300, 'x') + "\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(Parse(Exchange(FServer->Port(), fits)).Status, 200);
}

TEST_F(StatusServerTest, ConnectionsBeyondTheClientsShareAreClosedAndTheOthersKept) {
    TStatusLimits limits;
    limits.MaxPerClient = 2;
    // No deadline closes anything during the test: only the limit can.
    limits.HeaderTimeout = std::chrono::minutes(5);
    limits.IdleTimeout = std::chrono::minutes(5);
    ASSERT_TRUE(Start(limits));
    // The three connect in this order and from one address, so they count as one client and the
    // third is over its limit of two.
    TClient first(FServer->Port()), second(FServer->Port()), third(FServer->Port());
    // An empty text means the connection was closed without an HTTP reply. Waiting for that first
    // also lets the server deal with all three before the other two are looked at.
    EXPECT_EQ(third.ReadToEnd(), "");
    EXPECT_TRUE(first.Open());
    EXPECT_TRUE(second.Open());
}

TEST_F(StatusServerTest, AHeadNotCompleteByTheDeadlineIsCut) {
    TStatusLimits limits;
    limits.HeaderTimeout = std::chrono::milliseconds(200);
    ASSERT_TRUE(Start(limits));
    TClient slow(FServer->Port());
    // The empty line that ends a head is left out, so the request stays incomplete. After 200 ms
    // the connection is closed without a reply.
    slow.Send("GET /status HTTP/1.1\r\nHost: board\r\n");
    EXPECT_EQ(slow.ReadToEnd(), "");
}

TEST_F(StatusServerTest, OnlyListedClientsAreServed) {
    ASSERT_TRUE(Start({}, "192.0.2.1"));
    EXPECT_EQ(Exchange(FServer->Port(), Get("/status")), "");
    FServer.reset();
    ASSERT_TRUE(Start({}, "127.0.0.1"));
    EXPECT_EQ(Parse(Exchange(FServer->Port(), Get("/status"))).Status, 200);
    // Turning a client away is no error for the board to show.
    EXPECT_TRUE(FBoard.Shown.empty());
}

TEST_F(StatusServerTest, AServerThatCannotListenIsReportedOnceWithTheReason) {
    // Keeps listening to the end of the test, so its port is in use when the last row's server
    // asks for it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const std::string takenPort = std::to_string(taken.serverPort());
    // The first two rows are refused for the settings themselves: 70000 is beyond the 16 bits of a
    // port, and a host name is not accepted for an address. In the last row the text after the
    // colon comes from the system, so just the beginning is compared.
    const struct {
        TStatusSettings Settings;
        std::string Error;
    } cases[] = {
        {{70000, "127.0.0.1", ""}, "The status server cannot listen on 127.0.0.1 port 70000: there is no such port"},
        {{8080, "board.local", ""},
         "The status server cannot listen on board.local port 8080: 'board.local' is no IP address"},
        {{taken.serverPort(), "127.0.0.1", ""},
         "The status server cannot listen on 127.0.0.1 port " + takenPort + ": "},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Error);
        // A new board for each row, so that one error in Shown means this row's server reported
        // once.
        TFakeBoard board;
        TStatusServer server(board, nullptr);
        EXPECT_FALSE(server.Start(row.Settings));
        EXPECT_EQ(server.Port(), 0);
        ASSERT_EQ(board.Shown.size(), 1u);
        EXPECT_EQ(board.Shown[0].substr(0, row.Error.size()), row.Error);
        EXPECT_GT(board.Shown[0].size(), row.Error.size() - 1) << "the reason is given";
    }
    // No port: no server, and nothing to report.
    TFakeBoard board;
    TStatusServer server(board, nullptr);
    EXPECT_FALSE(server.Start({0, "127.0.0.1", ""}));
    EXPECT_TRUE(board.Shown.empty());
}

TEST(FrameCaptureTest, APictureIsTakenAgainOnlyOnceTheWindowWasPaintedOnTheScreen) {
    TFakeBoard board;
    TFrameCapture frames(board, nullptr);
    EXPECT_FALSE(frames.Current());
    const TFrame first = frames.Frame();
    EXPECT_EQ(board.Pictures, 1);
    // An equal generation and an unchanged count show that the second call returned the kept
    // picture without drawing.
    EXPECT_EQ(frames.Frame().Generation, first.Generation);
    ASSERT_TRUE(frames.Current());
    EXPECT_EQ(frames.Current()->Generation, first.Generation);

    // A repaint drops the kept picture but draws no new one. That waits until Frame is called, so
    // many repaints in a row need not cost a picture each.
    emit board.Events().Repainted();
    EXPECT_FALSE(frames.Current()) << "the picture is no longer what the window shows";
    board.Colour = Qt::red;
    const TFrame second = frames.Frame();
    EXPECT_EQ(board.Pictures, 2);
    EXPECT_GT(second.Generation, first.Generation);
    EXPECT_EQ(second.Image.pixelColor(0, 0), QColor(Qt::red));

    // Painted, then off the screen: the last picture is taken as it leaves and kept while it is away.
    emit board.Events().Repainted();
    board.State = TWindowState::Minimized;
    // The picture is taken during this event, while the board is still red. A request for a frame
    // would come too late, with the window already away.
    emit board.Events().StateChanged();
    EXPECT_EQ(board.Pictures, 3);
    // With the window off the screen, a repaint no longer drops the picture. The new blue is
    // therefore not seen, and the count stays at 3.
    emit board.Events().Repainted();
    board.Colour = Qt::blue;
    EXPECT_EQ(frames.Frame().Image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(board.Pictures, 3);
}

// Nearly every field gets a value of its own, so a text that mixes up two fields is noticed. The
// other feed counters keep their defaults.
TBoardSnapshot FullSnapshot() {
    TBoardSnapshot board;
    board.UptimeMs = 12345;
    board.Window = TWindowState::Minimized;
    board.PanelsShown = 2;
    board.LastReport = {1700000000123, "192.0.2.7", 2, 4321};
    board.MessageLine = QStringLiteral("Half time & tea");
    board.Errors = {3, 1, "Socket error 10048 occurred.", 1700000001000};
    board.Feed.Datagrams = 11;
    board.Feed.Reports = 4;
    board.Feed.SendersRefused = 5;
    board.LastDatagramUnixMs = 1700000002500;
    board.ErrorBoxOpen = true;
    board.Group = TFeedGroup{*TIpAddress::Parse("239.1.2.3"), {"eth0", "wlan0"}};
    return board;
}

TEST(StatusTextsTest, TheJsonTellsTheBoardsStateAndNullForWhatNeverHappened) {
    const QJsonObject full = QJsonDocument::fromJson(StatusJson(FullSnapshot())).object();
    EXPECT_EQ(full.value("version").toString(), QUORVEL_VERSION);
    EXPECT_DOUBLE_EQ(full.value("uptime_seconds").toDouble(), 12.345);
    EXPECT_EQ(full.value("window").toString(), "minimized");
    EXPECT_EQ(full.value("panels_shown").toInt(), 2);
    const QJsonObject report = full.value("last_report").toObject();
    // Times are held in milliseconds since 1970 and written in UTC with all three decimals: the
    // 123 at the end of 1700000000123 becomes ".123Z".
    EXPECT_EQ(report.value("received").toString(), "2023-11-14T22:13:20.123Z");
    EXPECT_EQ(report.value("sender").toString(), "192.0.2.7");
    EXPECT_EQ(report.value("panels").toInt(), 2);
    EXPECT_EQ(report.value("bytes").toInt(), 4321);
    EXPECT_EQ(full.value("last_text").toString(), "Half time & tea");
    EXPECT_EQ(full.value("last_error").toObject().value("text").toString(), "Socket error 10048 occurred.");
    EXPECT_EQ(full.value("last_error").toObject().value("time").toString(), "2023-11-14T22:13:21.000Z");
    const QJsonObject counters = full.value("counters").toObject();
    // The two error counts stand among the feed's counters, which makes 14. A new counter changes
    // this number and the totals in the metrics test.
    EXPECT_EQ(counters.size(), 14);
    EXPECT_EQ(counters.value("datagrams").toInt(), 11);
    EXPECT_EQ(counters.value("reports").toInt(), 4);
    EXPECT_EQ(counters.value("senders_refused").toInt(), 5);
    EXPECT_EQ(counters.value("errors_shown").toInt(), 3);
    EXPECT_EQ(counters.value("errors_noted").toInt(), 1);

    const struct {
        TWindowState Window;
        const char* Text;
    } windows[] = {
        {TWindowState::Hidden, "hidden"}, {TWindowState::Minimized, "minimized"}, {TWindowState::Shown, "shown"}};
    for (const auto& [window, text] : windows) {
        TBoardSnapshot fresh;
        fresh.Window = window;
        const QJsonObject status = QJsonDocument::fromJson(StatusJson(fresh)).object();
        EXPECT_EQ(status.value("window").toString(), text);
        for (const char* never : {"last_report", "last_text", "last_error"}) {
            // A missing key gives an undefined value, which is not null. Checking for the key
            // first tells a missing entry from one with a wrong value.
            EXPECT_TRUE(status.contains(never)) << never;
            EXPECT_TRUE(status.value(never).isNull()) << never;
        }
    }
}

// Each sample line's metric, by name, with its value; also checks that every metric has one HELP and one TYPE
// line before its samples.
std::multimap<std::string, std::string> Samples(const QByteArray& text) {
    // A multimap keeps a series that was written twice, so the count in the test below can catch
    // it; a map would hide it.
    std::multimap<std::string, std::string> samples;
    std::set<std::string> helped, typed;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const std::string s = line.toStdString();
        if (s.rfind("# HELP ", 0) == 0) {
            // The name starts after the seven characters of "# HELP " and runs to the next space.
            // Inserting it a second time fails, which reports a repeated line.
            EXPECT_TRUE(helped.insert(s.substr(7, s.find(' ', 7) - 7)).second) << s;
        } else if (s.rfind("# TYPE ", 0) == 0) {
            EXPECT_TRUE(typed.insert(s.substr(7, s.find(' ', 7) - 7)).second) << s;
        } else {
            // The value follows the last space, so spaces inside labels do no harm. The series
            // keeps its labels, while the name that needs HELP and TYPE lines ends at the brace.
            const std::string series = s.substr(0, s.rfind(' '));
            const std::string name = series.substr(0, series.find('{'));
            EXPECT_TRUE(helped.count(name) && typed.count(name)) << s;
            samples.emplace(series, s.substr(s.rfind(' ') + 1));
        }
    }
    return samples;
}

TEST(StatusTextsTest, TheMetricsAreWellFormedPrometheusTextWithEveryValue) {
    const std::multimap<std::string, std::string> full = Samples(MetricsText(FullSnapshot()));
    // A counter that was not set is still written, as 0. Milliseconds become seconds with three
    // decimals, and the feed group gives one line with the value 1 for each of its interfaces.
    const std::map<std::string, std::string> expected = {
        {"quorvel_datagrams_total", "11"},
        {"quorvel_reports_total", "4"},
        {"quorvel_senders_refused_total", "5"},
        {"quorvel_errors_shown_total", "3"},
        {"quorvel_errors_noted_total", "1"},
        {"quorvel_messages_total", "0"},
        {"quorvel_uptime_seconds", "12.345"},
        {"quorvel_window_shown", "0"},
        {"quorvel_last_report_timestamp_seconds", "1700000000.123"},
        {"quorvel_last_datagram_timestamp_seconds", "1700000002.500"},
        {"quorvel_error_box_open", "1"},
        {"quorvel_feed_group_info{group=\"239.1.2.3\",interface=\"eth0\"}", "1"},
        {"quorvel_feed_group_info{group=\"239.1.2.3\",interface=\"wlan0\"}", "1"},
        {"quorvel_feed_group_interfaces", "2"},
    };
    for (const auto& [series, value] : expected) {
        ASSERT_EQ(full.count(series), 1u) << series;
        EXPECT_EQ(full.find(series)->second, value) << series;
    }
    // The 14 counters, then eight more: uptime, window shown, two timestamps, error box, one line
    // for each of the two interfaces and their number. Without a group the last three fall away,
    // which leaves five.
    EXPECT_EQ(full.size(), 14u + 8u);

    TBoardSnapshot shown;
    shown.Window = TWindowState::Shown;
    const std::multimap<std::string, std::string> plain = Samples(MetricsText(shown));
    EXPECT_EQ(plain.find("quorvel_window_shown")->second, "1");
    // A report that has not come yet is time 0 here, where the JSON has null.
    EXPECT_EQ(plain.find("quorvel_last_report_timestamp_seconds")->second, "0.000");
    EXPECT_EQ(plain.count("quorvel_feed_group_interfaces"), 0u) << "no group, no group series";
    EXPECT_EQ(plain.size(), 14u + 5u);
}

TEST_F(StatusServerTest, TheLastReportIsTakenFromTheBoardWhenItIsShown) {
    FBoard.Last = {"192.0.2.9", 900, 2, 1700000000000};
    FBoard.Panels = 4;
    FServer = std::make_unique<TStatusServer>(FBoard, nullptr);
    // The board already has a last message, but the server takes it over only at ReportShown.
    // StatusJson is called directly, so the server need not be started.
    EXPECT_TRUE(QJsonDocument::fromJson(FServer->StatusJson()).object().value("last_report").isNull());
    emit FBoard.Events().ReportShown("DISPLAYREPORTS");
    FBoard.Last.Sender = "192.0.2.10";
    const QJsonObject report = QJsonDocument::fromJson(FServer->StatusJson()).object().value("last_report").toObject();
    EXPECT_EQ(report.value("sender").toString(), "192.0.2.9") << "as it was when shown";
    // The number of panels is the board's count of panels shown, 4, and not the 2 inside its last
    // message.
    EXPECT_EQ(report.value("panels").toInt(), 4);
    EXPECT_EQ(report.value("bytes").toInt(), 900);
}

}  // namespace
}  // namespace quorvel
