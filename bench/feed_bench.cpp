// The feed's handling of the largest report message, and its memory under a flood of fragments whose
// end marker never comes.
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "bench/ResidentMemory.h"
#include "feed/Assembly.h"
#include "feed/ScoreFeed.h"
#include "tools/send/Datagrams.h"

namespace {

using namespace quorvel;
using quorvel::bench::CurrentRssKiB;

constexpr std::size_t kLargestMessage = 199700;

void AppendPanel(std::string& message, int number, const std::string& title) {
    message +=
        ",clWhite,clNavy,clWhite,clSilver," + title + ",\"Player,Round,Total,Share\",\"left,center,right,right\"";
    for (int row = 0; row < 12; ++row) {
        const int total = (number * 37 + row * 11) % 500;
        message += ",Player" + std::to_string(number) + "-" + std::to_string(row) + ",clNone,-1," +
                   std::to_string(row % 10) + ",clNone,-1," + std::to_string(total) + ",clYellow,2," +
                   std::to_string(total / 5) + "%,clNone,3,EOREOR";
    }
    message += ",EOTEOT";
}

// A report of many panels and cells, exactly as long as a message can be: the last title fills it up.
std::string LargestReportMessage() {
    std::string message = "DISPLAYREPORTS";
    int panel = 0;
    for (; message.size() < kLargestMessage - 4000; ++panel) {
        AppendPanel(message, panel, "Team" + std::to_string(panel));
    }
    std::string last;
    AppendPanel(last, panel, "");
    last += ",EOSEOS";
    const std::size_t title = kLargestMessage - message.size() - last.size();
    AppendPanel(message, panel, "Team" + std::string(title - 4, 'x'));
    message += ",EOSEOS";
    return message;
}

class TCountingSink : public IMessageSink {
  public:
    void FeedHideCommand() override {}
    void FeedTextMessage(const std::string&) override { ++FTexts; }
    void FeedReportMessage(const std::string&) override { ++FReports; }
    int FTexts = 0;
    int FReports = 0;
};

// The whole handling of the 101 datagrams of the largest message: storing its 100 fragments, then
// joining, splitting and parsing at the end marker.
void BM_LargestReportMessage(benchmark::State& state) {
    const std::string message = LargestReportMessage();
    const std::vector<std::string> datagrams = MessageDatagrams(message);
    TSenderFragments fragments;
    TStringList tokens;
    TZoomReportss panels;
    TCountingSink sink;
    for (auto _ : state) {
        for (const std::string& datagram : datagrams)
            HandleDatagram(datagram, fragments, tokens, panels, sink);
    }
    if (message.size() != kLargestMessage || datagrams.size() != 101 || sink.FTexts != 0) {
        state.SkipWithError("the message is not the largest report message");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
    state.counters["panels"] = panels.Count();
    state.counters["cells"] = panels.Count() * 12 * 4;
}
BENCHMARK(BM_LargestReportMessage)->Unit(benchmark::kMicrosecond);

// The same without the parse: storing, joining and splitting, to tell the feed's share from the parser's.
void BM_LargestMessageWithoutParse(benchmark::State& state) {
    const std::string message = LargestReportMessage();
    const std::vector<std::string> datagrams = MessageDatagrams(message);
    TFragmentStore fragments;
    TStringList tokens;
    for (auto _ : state) {
        for (std::size_t i = 0; i + 1 < datagrams.size(); ++i)
            fragments.Add(datagrams[i]);
        tokens.SetCommaText(fragments.Join());
        benchmark::DoNotOptimize(tokens.Count());
        tokens.Clear();
        fragments.Clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_LargestMessageWithoutParse)->Unit(benchmark::kMicrosecond);

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class TSilentOwner : public IScoreFeedOwner {
  public:
    void FeedHideCommand() override {}
    void FeedTextMessage(const std::string&) override { ++FMessages; }
    void FeedReportMessage(const std::string&) override { ++FMessages; }
    void FeedError(const std::exception&) override { ++FMessages; }
    void FeedShowMessage(const std::string&) override { ++FMessages; }
    void FeedNotice(const std::string&) override { ++FMessages; }
    int FMessages = 0;
};

// A million full-size fragments over a real loopback socket, none followed by an end marker, so every one
// replaces the one kept for its number. The peak RSS must not grow after the first fragments have filled
// the store and the reader's queue.
void BM_MillionFragmentsWithoutEndMarker(benchmark::State& state) {
    constexpr int kFragments = 1000000;
    constexpr int kBatch = 32;  // well below what the socket's receive queue holds
    TSilentOwner owner;
    TZoomReportss panels;
    TScoreFeed feed(owner, panels, 0);
    feed.Open();
    const TUdpSender sender("127.0.0.1", feed.LocalPort(), false);
    std::vector<std::string> batch(kBatch);
    long peakAtStart = 0;
    long currentAtStart = 0;
    for (auto _ : state) {
        for (int sent = 0; sent < kFragments; sent += kBatch) {
            for (int i = 0; i < kBatch; ++i) {
                const int n = sent + i;
                char head[16];
                std::snprintf(head, sizeof head, "%02d%07d", n % 100, kFragments - n);
                batch[i].assign(head);
                batch[i].resize(1999, static_cast<char>('a' + n % 26));
            }
            sender.Send(batch, {});
            while (feed.Waiting())
                QCoreApplication::processEvents();
            if (peakAtStart == 0 && sent >= 10000) {
                peakAtStart = PeakRssKiB();
                currentAtStart = CurrentRssKiB();
            }
        }
    }
    if (feed.Fragments().Count() != 100 || owner.FMessages != 0)
        state.SkipWithError("fragments were lost");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFragments);
    state.counters["peak_rss_kib_after_10k"] = static_cast<double>(peakAtStart);
    state.counters["peak_rss_kib_at_end"] = static_cast<double>(PeakRssKiB());
    state.counters["rss_kib_after_10k"] = static_cast<double>(currentAtStart);
    state.counters["rss_kib_at_end"] = static_cast<double>(CurrentRssKiB());
}
BENCHMARK(BM_MillionFragmentsWithoutEndMarker)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);  // the socket notifier needs its event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
