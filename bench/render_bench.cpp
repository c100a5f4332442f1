// The display refresh of a maximal report message: splitting and parsing it, both layout passes and the
// drawing of every panel image, at 1920 x 1080 (--size=WxH for another), against the 16 ms of one frame at 60 Hz.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/MaximalReport.h"
#include "graphics/DrawingApplication.h"
#include "render/ImageHost.h"
#include "render/PanelLayout.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace {

using namespace quorvel;

using bench::MaximalReport;

// The window's size: 1920 x 1080 unless --size=WxH is given.
int gWidth = 1920;
int gHeight = 1080;

// Messages of live operation: the same teams and titles, new numbers in each.
constexpr int kVariants = 64;
std::vector<std::string> NewScoreMessages() {
    std::vector<std::string> messages;
    for (int variant = 0; variant < kVariants; ++variant)
        messages.push_back(MaximalReport(variant));
    return messages;
}

// What the scoreboard does for one message: split into the token list that the feed keeps, parse, lay out
// twice and draw.
void Refresh(TImageHost& host, const std::string& message) {
    static TStringList tokens;
    tokens.SetCommaText(message);
    ParseReports(tokens, host.Panels());
    RefreshPanels(host, 0);
}

// Threads of a window of the benchmarks below: their argument, or all that the window would use for 0.
void UseThreads(TImageHost& host, const benchmark::State& state) {
    if (state.range(0) > 0)
        host.PanelWorkers().SetThreads(static_cast<int>(state.range(0)));
}

// The scoreboard's steady state: the window and its font cache live from message to message.
void BM_RefreshMaximalReport(benchmark::State& state) {
    const std::string message = MaximalReport();
    TImageHost host(gWidth, gHeight);
    UseThreads(host, state);
    Refresh(host, message);
    for (auto _ : state) {
        Refresh(host, message);
        benchmark::DoNotOptimize(host.PanelImage(11).Bitmap.Key());
    }
}
BENCHMARK(BM_RefreshMaximalReport)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Live operation: the window lives on and every message brings new numbers (names and titles stay), so
// the texts that changed are measured afresh. idle 0: one message after the other; idle 300: the program idles
// 300 ms (paused) before each, as a scoreboard between messages, so each one finds its threads asleep and its
// caches cold.
void BM_RefreshNewScores(benchmark::State& state) {
    const std::vector<std::string> messages = NewScoreMessages();
    TImageHost host(gWidth, gHeight);
    UseThreads(host, state);
    Refresh(host, messages[0]);
    int next = 1;
    for (auto _ : state) {
        if (state.range(1) > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
            state.ResumeTiming();
        }
        Refresh(host, messages[static_cast<std::size_t>(next)]);
        next = next + 1 == kVariants ? 1 : next + 1;
        benchmark::DoNotOptimize(host.PanelImage(11).Bitmap.Key());
    }
}
BENCHMARK(BM_RefreshNewScores)
    ->ArgNames({"threads", "idle"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(63);
BENCHMARK(BM_RefreshNewScores)
    ->ArgNames({"threads", "idle"})
    ->Args({0, 300})
    ->Args({1, 300})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();

// The first message after start: a new window, whose drawing was made ready at start as the program does
// (warm 1), or not (warm 0); every text is measured afresh and every bitmap is new.
void BM_RefreshMaximalReportFirstMessage(benchmark::State& state) {
    const std::string message = MaximalReport();
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<TImageHost>(gWidth, gHeight);
        if (state.range(0) != 0) {
            WarmUpDrawing(*host);
            host->PanelWorkers().Wait();
        }
        state.ResumeTiming();
        Refresh(*host, message);
        benchmark::DoNotOptimize(host->PanelImage(11).Bitmap.Key());
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshMaximalReportFirstMessage)->ArgName("warm")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Live operation broken down by stage, in milliseconds per refresh: split, parse, the measuring pass, the
// drawing pass, then the composition of the window over a stretched background; and the area the drawing
// changed.
void BM_RefreshStages(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<std::string> messages = NewScoreMessages();
    TImageHost host(gWidth, gHeight);
    // On one thread, so that the stages add up to the refresh.
    host.PanelWorkers().SetThreads(1);
    Refresh(host, messages[0]);
    QImage background(800, 600, QImage::Format_RGB32);
    background.fill(Qt::darkCyan);
    std::chrono::duration<double, std::milli> split{}, parse{}, measuringPass{}, drawingPass{}, composition{};
    double changedPixels = 0.0;
    int next = 1;
    TStringList tokens;
    for (auto _ : state) {
        const auto start = Clock::now();
        tokens.SetCommaText(messages[static_cast<std::size_t>(next)]);
        const auto splitDone = Clock::now();
        ParseReports(tokens, host.Panels());
        const auto parseDone = Clock::now();
        for (int i = 0; i < host.PanelImageCount(); ++i)
            host.PanelImage(i).Changed = QRegion();
        const int usedHeight = LayoutPanels(host, 0, host.HostHeight() - 20, false);
        const auto measured = Clock::now();
        LayoutPanels(host, 0, usedHeight);
        for (int i = 0; i < host.Panels().Count(); ++i)
            host.PanelImage(i).Visible = true;
        const auto drawn = Clock::now();
        for (int i = 0; i < host.Panels().Count(); ++i) {
            for (const QRect& area : host.PanelImage(i).Changed)
                changedPixels += static_cast<double>(area.width()) * area.height();
        }
        const QImage window = host.Compose(background);
        const auto composed = Clock::now();
        benchmark::DoNotOptimize(window.constBits());
        split += splitDone - start;
        parse += parseDone - splitDone;
        measuringPass += measured - parseDone;
        drawingPass += drawn - measured;
        composition += composed - drawn;
        next = next + 1 == kVariants ? 1 : next + 1;
    }
    const auto perRefresh = [&](double ms) { return benchmark::Counter(ms, benchmark::Counter::kAvgIterations); };
    state.counters["1_split"] = perRefresh(split.count());
    state.counters["2_parse"] = perRefresh(parse.count());
    state.counters["3_measuring_pass"] = perRefresh(measuringPass.count());
    state.counters["4_drawing_pass"] = perRefresh(drawingPass.count());
    state.counters["5_composition"] = perRefresh(composition.count());
    // The area the drawing pass changed, in windows.
    state.counters["6_changed_windows"] = perRefresh(changedPixels / (static_cast<double>(gWidth) * gHeight));
}
BENCHMARK(BM_RefreshStages)->Unit(benchmark::kMillisecond)->Iterations(63);

// What the program does once at start to have its drawing threads ready.
void BM_WarmUpDrawing(benchmark::State& state) {
    for (auto _ : state) {
        TImageHost host(gWidth, gHeight);
        WarmUpDrawing(host);
        host.PanelWorkers().Wait();
    }
}
BENCHMARK(BM_WarmUpDrawing)->Unit(benchmark::kMillisecond);

// Only the splitting and parsing, for the share of the refresh they take.
void BM_ParseMaximalReport(benchmark::State& state) {
    const std::string message = MaximalReport();
    TZoomReportss panels;
    TStringList tokens;
    for (auto _ : state) {
        tokens.SetCommaText(message);
        ParseReports(tokens, panels);
        benchmark::DoNotOptimize(panels.Count());
    }
}
BENCHMARK(BM_ParseMaximalReport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::sscanf(argv[i], "--size=%dx%d", &gWidth, &gHeight) == 2) {
            for (int k = i; k + 1 < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            break;
        }
    }
    const quorvel::TDrawingApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
