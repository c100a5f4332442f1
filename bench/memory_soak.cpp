// A long event in fast motion: report messages with new titles and new numbers, each sent over a real
// loopback socket to a feed whose owner lays out and draws the panels as the window does, with one font
// cache living from the first message to the last. Prints the resident memory at intervals; it must stay
// flat once the first messages have been drawn.
//
//   memory_soak [REPORTS [INTERVAL]]     (defaults 100000 and 10000)
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QElapsedTimer>

#include "bench/ResidentMemory.h"
#include "feed/ScoreFeed.h"
#include "graphics/DrawingApplication.h"
#include "render/ImageHost.h"
#include "tools/send/Datagrams.h"

namespace {

using namespace quorvel;

// Four panels of six rows: every message has new titles, new points (large numbers get separators) and
// new shares for the bars; team names stay.
std::string Report(int n) {
    std::string message = "DISPLAYREPORTS";
    for (int panel = 0; panel < 4; ++panel) {
        message += ",clWhite,clNavy,clWhite,clSilver,\"Heat ";
        message += std::to_string(n);
        message += " Pool ";
        message += std::to_string(panel + 1);
        message += " after ";
        message += std::to_string(n % 90 + 1);
        message += " minutes\",\"Team,Played,Points,Share,\"\"Share bar\"\"\",\"left,right,right,right,left\"";
        for (int row = 0; row < 6; ++row) {
            const long long seed = static_cast<long long>(n) * 7919 + panel * 131 + row * 31;
            message += ",\"Team ";
            message += std::to_string(panel * 10 + row);
            message += " United\",clNone,-1,";
            message += std::to_string(seed % 40);
            message += ",clNone,-1,";
            message += std::to_string(1000 + seed % 9000000);
            message += ",clNone,-1,";
            message += std::to_string(seed % 100);
            message += ".";
            message += std::to_string(seed % 7);
            message += "%,clNone,3,\"\",clNone,3,EOREOR";
        }
        message += ",EOTEOT";
    }
    return message + ",EOSEOS";
}

// The window's part: each report is laid out and drawn on an in-memory window of 1024 x 768.
class TDrawingOwner : public IScoreFeedOwner {
  public:
    void FeedHideCommand() override {}
    void FeedTextMessage(const std::string& text) override { Fail("a text message: " + text.substr(0, 80)); }
    void FeedReportMessage() override {
        RefreshPanels(FHost, 0);
        ++FReports;
    }
    void FeedError(const std::exception& error) override { Fail(error.what()); }
    void FeedShowMessage(const std::string& text) override { Fail(text); }
    void FeedNotice(const std::string& text) override { Fail(text); }

    static void Fail(const std::string& what) {
        std::fprintf(stderr, "memory_soak: %s\n", what.c_str());
        std::exit(1);
    }

    TImageHost FHost{1024, 768};
    int FReports = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const TDrawingApplication application(argc, argv);
    const int reports = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int interval = argc > 2 ? std::atoi(argv[2]) : 10000;

    TDrawingOwner owner;
    TScoreFeed feed(owner, owner.FHost.Panels(), 0);
    feed.Open();
    const TUdpSender sender("127.0.0.1", feed.LocalPort(), false);
    QElapsedTimer clock;
    clock.start();
    std::printf("%10s %10s %8s\n", "reports", "rss_kib", "seconds");
    std::printf("%10d %10ld %8.1f\n", 0, quorvel::bench::CurrentRssKiB(), 0.0);
    for (int n = 1; n <= reports; ++n) {
        sender.Send(MessageDatagrams(Report(n)), {});
        QElapsedTimer waited;
        waited.start();
        while (owner.FReports < n) {
            QCoreApplication::processEvents();
            if (waited.elapsed() > 10000)
                TDrawingOwner::Fail("report " + std::to_string(n) + " did not arrive");
        }
        if (n % interval == 0 || n == 1000)
            std::printf("%10d %10ld %8.1f\n", n, quorvel::bench::CurrentRssKiB(), clock.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    return 0;
}
