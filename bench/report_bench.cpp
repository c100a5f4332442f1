// Comma-text splitting and ParseReports of a report message as large as the feed assembles:
// 100 fragments of 1997 payload bytes, 199,700 characters.
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/FormatSettings.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace {

constexpr std::size_t kLargestMessage = 100 * 1997;

// Panels of twenty rows, each row a name, three value cells with bars and a plain number.
std::string LargeMessage() {
    // Kept aside because both size checks below must reserve room for it, plus one character for
    // the comma that joins it: 14 in all.
    const std::string end = "EOTEOT,EOSEOS";
    std::string message = "DISPLAYREPORTS";
    std::string row;
    int rows = 0;
    for (int n = 0;; ++n) {
        if (rows % 20 == 0) {
            if (rows > 0)
                message += ",EOTEOT";
            std::string head =
                ",clWhite,clNavy,$FFFFFF,clSilver,\"Round " + std::to_string(n) +
                " scores\",\"Team,Points,\"\"Hit rate\"\",Bonus,Games\",\"left,right,right,right,center\"";
            // The ",EOTEOT" written just above took 7 of the 14 characters reserved when the last
            // row was added, so the closing ",EOSEOS" still fits if the loop stops here.
            if (message.size() + head.size() + end.size() + 1 > kLargestMessage)
                break;
            message += head;
        }
        // The numbers derive from n alone, so every run builds the same text: row 123 carries 1861
        // (1000 + 861 % 900), 23.3%, 23 and 6.
        row = ",\"Team " + std::to_string(n) + "\",clNone,1," + std::to_string(1000 + n * 7 % 900) + ",clNone,1," +
              std::to_string(n % 100) + "." + std::to_string(n % 10) + "%,clYellow,2," + std::to_string(n % 50) +
              ",$00C0FFC0,3," + std::to_string(n % 13) + ",clNone,-1,EOREOR";
        if (message.size() + row.size() + end.size() + 1 > kLargestMessage)
            break;
        message += row;
        ++rows;
    }
    // A stop at the head check comes after the full panel's EOTEOT was written, leaving only
    // EOSEOS to add; a stop partway through a panel's rows needs both.
    message += rows % 20 == 0 ? ",EOSEOS" : "," + end;
    return message;
}

// Built on the first call and shared by the benchmarks, which call this before their timed loops
// so that building is not measured.
const std::string& Message() {
    static const std::string message = LargeMessage();
    return message;
}

// Splitting as the feed does: one token list, refilled by every message.
void BM_TokenListSetCommaText(benchmark::State& state) {
    const std::string& message = Message();
    quorvel::TStringList tokens;
    for (auto _ : state) {
        tokens.SetCommaText(message);
        benchmark::DoNotOptimize(tokens.Count());
    }
    // Total bytes over all iterations, from which the library reports a throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
    state.counters["tokens"] = tokens.Count();
}
BENCHMARK(BM_TokenListSetCommaText)->Unit(benchmark::kMicrosecond);

void BM_ParseReports(benchmark::State& state) {
    // Fixes the full stop and comma as number symbols, so that cells such as "23.3%" are read
    // under the same settings whatever was set before.
    quorvel::SetFormatSettings(quorvel::FormatSettings{});
    const std::string& message = Message();
    // Split once outside the loop, so only the parsing is timed; panels is likewise reused from
    // one iteration to the next.
    const quorvel::TStringList tokens(message);
    quorvel::TZoomReportss panels;
    for (auto _ : state) {
        quorvel::ParseReports(tokens, panels);
        benchmark::DoNotOptimize(panels.Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
    state.counters["panels"] = panels.Count();
}
BENCHMARK(BM_ParseReports)->Unit(benchmark::kMicrosecond);

// What the feed does with a fresh token list for every message.
void BM_SplitAndParse(benchmark::State& state) {
    quorvel::SetFormatSettings(quorvel::FormatSettings{});
    const std::string& message = Message();
    quorvel::TZoomReportss panels;
    for (auto _ : state) {
        // Constructed inside the loop, so each iteration also pays for creating and destroying the
        // list, unlike the refilled one in BM_TokenListSetCommaText.
        const quorvel::TStringList tokens(message);
        quorvel::ParseReports(tokens, panels);
        benchmark::DoNotOptimize(panels.Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
    state.counters["bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_SplitAndParse)->Unit(benchmark::kMicrosecond);

}  // namespace
