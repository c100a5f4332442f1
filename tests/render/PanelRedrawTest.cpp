#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>

#include "core/FormatSettings.h"
#include "render/ImageHost.h"
#include "render/PanelLayout.h"
#include "render/PanelWorkers.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace quorvel {
namespace {

// Which thread ran each job, with which font cache.
struct TJobRecord {
    bool Ran = false;
    std::thread::id Thread;
    TFontCache* Fonts = nullptr;
};

// Each job runs once, on whichever thread is free; the caller's thread measures with the caller's fonts, the
// others with their own.
TEST(PanelWorkersTest, EachJobRunsOnceWithTheFontsOfItsThread) {
    for (const int threads : {1, 2, 3}) {
        TPanelWorkers workers;
        workers.SetThreads(threads);
        TFontCache callerFonts;
        std::mutex mutex;
        std::vector<int> runs(8);
        std::vector<TJobRecord> records(8);
        // Twice: the threads stay and take the next pass.
        for (int pass = 0; pass < 2; ++pass) {
            std::fill(runs.begin(), runs.end(), 0);
            workers.Run(8, callerFonts, [&](int i, TFontCache& fonts) {
                const std::lock_guard lock(mutex);
                ++runs[static_cast<std::size_t>(i)];
                records[static_cast<std::size_t>(i)] = {true, std::this_thread::get_id(), &fonts};
            });
            std::set<std::thread::id> used;
            for (int i = 0; i < 8; ++i) {
                const TJobRecord& record = records[static_cast<std::size_t>(i)];
                EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1) << threads << " #" << i;
                EXPECT_EQ(record.Fonts == &callerFonts, record.Thread == std::this_thread::get_id())
                    << threads << " #" << i;
                used.insert(record.Thread);
            }
            EXPECT_LE(used.size(), static_cast<std::size_t>(threads));
        }
    }
}

// A thread held up in a job leaves the jobs after it to the others: here the caller's thread waits in its first
// job until every other job is done, which the other threads do alone.
TEST(PanelWorkersTest, AThreadHeldUpLeavesTheRestToTheOthers) {
    for (const int threads : {2, 3}) {
        TPanelWorkers workers;
        workers.SetThreads(threads);
        TFontCache callerFonts;
        std::mutex mutex;
        std::condition_variable doneChanged;
        int done = 0;
        int byCaller = 0;
        const std::thread::id caller = std::this_thread::get_id();
        workers.Run(8, callerFonts, [&](int, TFontCache&) {
            std::unique_lock lock(mutex);
            if (std::this_thread::get_id() == caller) {
                ++byCaller;
                EXPECT_TRUE(doneChanged.wait_for(lock, std::chrono::seconds(30), [&] { return done == 7; }))
                    << threads << ": the other jobs waited for the caller's thread";
            }
            ++done;
            doneChanged.notify_all();
        });
        EXPECT_EQ(done, 8);
        EXPECT_LE(byCaller, 1) << threads;
    }
}

// The other threads run anywhere the program may run but on the caller's processor, where they would wait for the
// caller; a program held to one processor still runs every job on both threads.
TEST(PanelWorkersTest, OtherThreadsKeepOffTheCallersProcessor) {
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    const auto workerMask = [](TPanelWorkers& workers) {
        TFontCache callerFonts;
        cpu_set_t seen;
        CPU_ZERO(&seen);
        std::atomic<int> jobs = 0;
        // The caller's thread waits in its job until the other thread has run one, so that one of them does.
        const std::thread::id caller = std::this_thread::get_id();
        std::mutex mutex;
        std::condition_variable otherRan;
        bool other = false;
        workers.Run(2, callerFonts, [&](int, TFontCache&) {
            ++jobs;
            std::unique_lock lock(mutex);
            if (std::this_thread::get_id() == caller) {
                EXPECT_TRUE(otherRan.wait_for(lock, std::chrono::seconds(30), [&] { return other; }));
                return;
            }
            EXPECT_EQ(sched_getaffinity(0, sizeof seen, &seen), 0);
            other = true;
            otherRan.notify_all();
        });
        EXPECT_EQ(jobs, 2);
        EXPECT_TRUE(other);
        return seen;
    };
    if (CPU_COUNT(&process) >= 2) {
        TPanelWorkers workers;
        workers.SetThreads(2);
        const cpu_set_t worker = workerMask(workers);
        cpu_set_t outside;
        CPU_XOR(&outside, &worker, &process);
        // All of the program's processors but one, the one the caller was on.
        EXPECT_EQ(CPU_COUNT(&worker), CPU_COUNT(&process) - 1);
        EXPECT_EQ(CPU_COUNT(&outside), 1);
    }
    // Held to one processor on a thread of its own, whose workers inherit it.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &process)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        TPanelWorkers workers;
        workers.SetThreads(2);
        const cpu_set_t worker = workerMask(workers);
        EXPECT_TRUE(CPU_EQUAL(&worker, &one));
    }).join();
}

TEST(PanelWorkersTest, AnyOrderOfCallsRunsEachJobOnceAndReturns) {
    // Thread counts changed between passes, passes too small for the other threads, preparing passes that
    // are not waited for: each pass runs each of its jobs once, and every call returns. On a thread of its
    // own, so that a call that never returns fails the test instead of hanging it.
    auto result = std::make_shared<std::promise<std::vector<int>>>();
    std::thread([result] {
        TPanelWorkers workers;
        TFontCache fonts;
        std::atomic<int> runs{0};
        std::atomic<int> prepared{0};
        const auto job = [&](int, TFontCache&) { ++runs; };
        const auto prepare = [&](TFontCache&) { ++prepared; };
        std::vector<int> seen;
        const auto pass = [&](int count) {
            runs = 0;
            workers.Run(count, fonts, job);
            seen.push_back(runs);
        };
        workers.SetThreads(2);
        pass(2);
        workers.SetThreads(2);
        pass(1);
        pass(3);
        workers.Prepare(fonts, prepare);
        workers.SetThreads(3);
        pass(1);
        workers.Prepare(fonts, prepare);
        pass(5);
        workers.SetThreads(1);
        pass(2);
        workers.Prepare(fonts, prepare);
        workers.SetThreads(4);
        workers.Prepare(fonts, prepare);
        workers.Wait();
        seen.push_back(prepared);
        result->set_value(seen);
    }).detach();
    std::future<std::vector<int>> done = result->get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a call never returned";
    // Passes of 2, 1, 3, 1, 5 and 2 jobs; then the preparing passes: one thread with 2, two with 3, three with 4.
    EXPECT_EQ(done.get(), (std::vector<int>{2, 1, 3, 1, 5, 2, 6}));
}

TEST(PanelWorkersTest, TheLowestFailingJobsErrorIsRaisedAndNoJobAfterItBegins) {
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        TPanelWorkers workers;
        workers.SetThreads(threads);
        TFontCache fonts;
        std::mutex mutex;
        std::vector<int> ran;
        const auto job = [&](int i, TFontCache&) {
            {
                const std::lock_guard lock(mutex);
                ran.push_back(i);
            }
            if (i == 4 || i == 7)
                throw std::runtime_error("job " + std::to_string(i));
        };
        try {
            workers.Run(12, fonts, job);
            FAIL() << "no error raised";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "job 4");
        }
        // Every job below the failure ran, once; on one thread nothing after it began. On more, the jobs after it
        // that other threads had begun meanwhile ran once.
        for (const int i : {0, 1, 2, 3, 4})
            EXPECT_EQ(std::count(ran.begin(), ran.end(), i), 1) << i;
        for (int i = 5; i < 12; ++i)
            EXPECT_LE(std::count(ran.begin(), ran.end(), i), threads == 1 ? 0 : 1) << i;

        // Every thread is idle again: the next pass runs all its jobs.
        ran.clear();
        workers.Run(6, fonts, [&](int i, TFontCache&) {
            const std::lock_guard lock(mutex);
            ran.push_back(i);
        });
        std::sort(ran.begin(), ran.end());
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
}

// A report message of count panels; panel p has p + 1 columns, and the panels in broken get a row with
// one cell more than that, which the drawing refuses with the index of the cell.
std::string Message(int count, const std::vector<int>& broken = {}, const std::string& team = "Team") {
    std::string message = "DISPLAYREPORTS";
    for (int p = 0; p < count; ++p) {
        std::string headings, alignments;
        for (int k = 0; k <= p; ++k) {
            headings += (k == 0 ? "" : ",") + std::string("Column ") + std::to_string(k);
            alignments += k == 0 ? "left" : ",right";
        }
        message += ",clWhite,clNavy,clWhite,$02FFFFE0,\"" + team + " " + std::to_string(p) + "\",\"" + headings +
                   "\",\"" + alignments + "\"";
        // Names, and numbers that take thousands separators, one cell in yellow.
        for (int r = 0; r < 12; ++r) {
            message += ",\"Player " + std::to_string(p * 100 + r) + " of the club\",clNone,-1";
            for (int k = 1; k <= p; ++k)
                message += "," + std::to_string(997 * (r + 1) * k) + (r == k ? ",clYellow,-1" : ",clNone,-1");
            message += ",EOREOR";
        }
        if (std::find(broken.begin(), broken.end(), p) != broken.end()) {
            for (int k = 0; k <= p + 1; ++k)
                message += ",1,clNone,-1";
            message += ",EOREOR";
        }
        message += ",EOTEOT";
    }
    return message + ",EOSEOS";
}

TEST(PanelWorkersTest, PanelsDrawnSideBySideAreThoseDrawnOneByOne) {
    TImageHost alone(1600, 900);
    alone.PanelWorkers().SetThreads(1);
    ParseReports(TStringList(Message(7)), alone.Panels());
    RefreshPanels(alone, 0);
    for (const int threads : {2, 3, 4}) {
        TImageHost together(1600, 900);
        together.PanelWorkers().SetThreads(threads);
        ParseReports(TStringList(Message(7)), together.Panels());
        RefreshPanels(together, 0);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(together.Panels().Items(i)->FUsedHeight, alone.Panels().Items(i)->FUsedHeight) << i;
            EXPECT_EQ(together.Panels().Items(i)->FRowHeight, alone.Panels().Items(i)->FRowHeight) << i;
            EXPECT_TRUE(together.PanelImage(i).Visible) << i;
            EXPECT_EQ(together.PanelImage(i).Bitmap.ToImage(), alone.PanelImage(i).Bitmap.ToImage())
                << threads << " threads, panel " << i;
        }
    }
}

TEST(PanelWorkersTest, PreparingRunsOnTheOtherThreadsAndTheNextPassWaitsForIt) {
    TPanelWorkers workers;
    workers.SetThreads(3);
    TFontCache callerFonts;
    std::mutex mutex;
    std::vector<std::thread::id> prepared;
    std::atomic<bool> release{false};
    workers.Prepare(callerFonts, [&](TFontCache& fonts) {
        EXPECT_NE(&fonts, &callerFonts);
        // The threads hold on until released, which happens only once Prepare has returned.
        while (!release)
            std::this_thread::yield();
        const std::lock_guard lock(mutex);
        prepared.push_back(std::this_thread::get_id());
    });
    release = true;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> jobs{0};
    workers.Run(3, callerFonts, [&](int, TFontCache&) {
        // Every job found both other threads done with their preparing, which the caller's thread never ran.
        const std::lock_guard lock(mutex);
        EXPECT_EQ(std::set<std::thread::id>(prepared.begin(), prepared.end()).size(), 2u);
        EXPECT_EQ(std::count(prepared.begin(), prepared.end(), caller), 0);
        ++jobs;
    });
    EXPECT_EQ(jobs, 3);
}

TEST(PanelWorkersTest, ThreadsMadeReadyAtStartDrawTheSame) {
    TImageHost cold(1600, 900);
    TImageHost warm(1600, 900);
    warm.PanelWorkers().SetThreads(3);
    WarmUpDrawing(warm);
    for (TImageHost* host : {&cold, &warm}) {
        ParseReports(TStringList(Message(7)), host->Panels());
        RefreshPanels(*host, 0);
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(warm.PanelImage(i).Bitmap.ToImage(), cold.PanelImage(i).Bitmap.ToImage()) << i;
}

TEST(PanelWorkersTest, ARefreshRaisesTheErrorOfTheFirstBrokenPanelWhateverTheThreads) {
    for (const int threads : {1, 2, 3}) {
        TImageHost host(1600, 900);
        host.PanelWorkers().SetThreads(threads);
        ParseReports(TStringList(Message(6, {3, 4})), host.Panels());
        try {
            RefreshPanels(host, 0);
            FAIL() << threads << ": no error raised";
        } catch (const EListError& error) {
            // Panel 3 has 4 columns: its fifth cell is refused.
            EXPECT_STREQ(error.what(), "List index out of bounds (4)") << threads;
        }
        for (int i = 0; i < host.PanelImageCount(); ++i)
            EXPECT_FALSE(host.PanelImage(i).Visible) << threads << " #" << i;
    }
}

// The host's panels and images equal those of a new host that was given only this message.
void ExpectAsDrawnAfresh(TImageHost& host, const std::string& message, int rows, const std::string& step) {
    TImageHost fresh(host.HostWidth(), host.HostHeight());
    ParseReports(TStringList(message), fresh.Panels());
    RefreshPanels(fresh, rows);
    ASSERT_EQ(host.Panels().Count(), fresh.Panels().Count()) << step;
    for (int i = 0; i < fresh.Panels().Count(); ++i) {
        const TZoomReports& kept = *host.Panels().Items(i);
        const TZoomReports& drawn = *fresh.Panels().Items(i);
        EXPECT_EQ(kept.FRowHeight, drawn.FRowHeight) << step << " #" << i;
        EXPECT_EQ(kept.FUsedHeight, drawn.FUsedHeight) << step << " #" << i;
        for (int r = 0; r < drawn.Count(); ++r)
            EXPECT_EQ(kept.Items(r)->FMaxValue, drawn.Items(r)->FMaxValue) << step << " #" << i;
        EXPECT_EQ(host.PanelImage(i).Bitmap.ToImage(), fresh.PanelImage(i).Bitmap.ToImage()) << step << " #" << i;
    }
}

TEST(PanelRedrawTest, TheMemoKeyChangesWithEveryFieldTheDrawingReads) {
    const std::string message = Message(1);
    TZoomReportss panels;
    ParseReports(TStringList(message), panels);
    const TZoomReports& panel = *panels.Items(0);
    const TPanelPlace place{10, 20, 300, 400, 3, 3, 297, 390};
    const std::string key = PanelMemoKey(panel, place, 96, true);
    ASSERT_FALSE(key.empty());
    // Equal fields give equal keys, however the values were come by.
    TPanelPlace copy;
    copy.Left = 10, copy.Top = 20, copy.Width = 300, copy.Height = 400;
    copy.DrawLeft = 3, copy.DrawTop = 3, copy.DrawRight = 297, copy.DrawBottom = 390;
    EXPECT_EQ(PanelMemoKey(panel, copy, 96, true), key);

    const auto moved = [&](int TPanelPlace::*field) {
        TPanelPlace other = place;
        other.*field += 1;
        return PanelMemoKey(panel, other, 96, true);
    };
    const struct {
        const char* Name;
        std::string Key;
    } changes[] = {
        {"left", moved(&TPanelPlace::Left)},
        {"top", moved(&TPanelPlace::Top)},
        {"width", moved(&TPanelPlace::Width)},
        {"height", moved(&TPanelPlace::Height)},
        {"draw left", moved(&TPanelPlace::DrawLeft)},
        {"draw top", moved(&TPanelPlace::DrawTop)},
        {"draw right", moved(&TPanelPlace::DrawRight)},
        {"draw bottom", moved(&TPanelPlace::DrawBottom)},
        {"resolution", PanelMemoKey(panel, place, 120, true)},
        {"width tables", PanelMemoKey(panel, place, 96, false)},
    };
    for (const auto& change : changes)
        EXPECT_NE(change.Key, key) << change.Name;
}

// A window that takes each panel as soon as its drawing is complete: on its own thread, once per panel drawn
// anew, with the panel's final pixels, while the other threads may still be drawing.
class TEagerHost : public TImageHost {
  public:
    TEagerHost(int width, int height) : TImageHost(width, height) {}

    void PanelDrawn(int index) override {
        EXPECT_EQ(std::this_thread::get_id(), FOwner);
        Taken.push_back({index, PanelImage(index).Bitmap.ToImage()});
    }

    struct TTaken {
        int Index;
        QImage Pixels;
    };
    std::vector<TTaken> Taken;

  private:
    std::thread::id FOwner = std::this_thread::get_id();
};

TEST(PanelRedrawTest, EachPanelDrawnAnewIsHandedOverOnceWithItsFinalPixels) {
    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        TEagerHost host(1600, 900);
        host.PanelWorkers().SetThreads(threads);
        const auto show = [&](const std::string& message) {
            host.Taken.clear();
            ParseReports(TStringList(message), host.Panels());
            RefreshPanels(host, 0);
            std::vector<int> indexes;
            for (const TEagerHost::TTaken& taken : host.Taken) {
                indexes.push_back(taken.Index);
                EXPECT_EQ(taken.Pixels, host.PanelImage(taken.Index).Bitmap.ToImage()) << taken.Index;
            }
            std::sort(indexes.begin(), indexes.end());
            return indexes;
        };
        const std::string first = Message(6);
        EXPECT_EQ(show(first), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(show(first), std::vector<int>{}) << "nothing drawn anew";
        // New numbers in panels 2 and 4.
        std::string changed = first;
        for (const char* team : {"\"Team 2\"", "\"Team 4\""}) {
            const std::size_t number = changed.find(team);
            changed.replace(changed.find("997", number), 3, "998");
        }
        EXPECT_EQ(show(changed), (std::vector<int>{2, 4}));
        // A message that the drawing refuses hands over no panel after the broken one.
        host.Taken.clear();
        ParseReports(TStringList(Message(6, {3})), host.Panels());
        EXPECT_ANY_THROW(RefreshPanels(host, 0));
        for (const TEagerHost::TTaken& taken : host.Taken)
            EXPECT_LT(taken.Index, 3);
    }
}

TEST(PanelRedrawTest, UnchangedPanelsKeepTheirPixelsAndChangedOnesAreDrawnAfresh) {
    TImageHost host(1600, 900);
    const auto show = [&](const std::string& message, int rows) {
        ParseReports(TStringList(message), host.Panels());
        RefreshPanels(host, rows);
    };
    const auto keys = [&] {
        std::vector<qint64> result;
        for (int i = 0; i < host.PanelImageCount(); ++i)
            result.push_back(host.PanelImage(i).Bitmap.Key());
        return result;
    };
    const std::string first = Message(5);
    show(first, 0);
    const std::vector<qint64> drawn = keys();
    show(first, 0);
    EXPECT_EQ(keys(), drawn) << "the same message drew again";
    ExpectAsDrawnAfresh(host, first, 0, "same message");

    // One number of panel 3: only that panel is drawn again.
    std::string changed = first;
    const std::size_t number = changed.find("\"Team 3\"");
    changed.replace(changed.find("997", number), 3, "998");
    show(changed, 0);
    std::vector<qint64> now = keys();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(now[static_cast<std::size_t>(i)] != drawn[static_cast<std::size_t>(i)], i == 3) << i;
    ExpectAsDrawnAfresh(host, changed, 0, "one number");

    // Whatever else the drawing reads changes the pixels of every panel that it touches.
    struct TStep {
        std::string Name;
        std::string Message;
        int Rows;
    };
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string message = first;
        message.replace(message.find(from), from.size(), to);
        return message;
    };
    const TStep steps[] = {
        {"a title", Message(5, {}, "Side"), 0},
        {"a cell colour", edited("clYellow", "clRed"), 0},
        {"a panel colour", edited("clNavy", "clMaroon"), 0},
        {"an alignment", edited("left,right", "left,center"), 0},
        {"a bar", edited(",2991,clNone,-1", ",2991,clNone,1"), 0},
        {"the panel rows", first, 2},
    };
    for (const TStep& step : steps) {
        show(first, 0);
        show(step.Message, step.Rows);
        ExpectAsDrawnAfresh(host, step.Message, step.Rows, step.Name);
    }

    // Pixels drawn over the bitmap since: drawn again.
    {
        TFontCache noText;
        TCanvas canvas(host.PanelImage(1).Bitmap, noText, 96);
        canvas.Brush.Color = RGB(1, 2, 3);
        canvas.FillRect(40, 40, 41, 41);
    }
    show(first, 0);
    ExpectAsDrawnAfresh(host, first, 0, "pixels drawn over");

    // Other grouping symbols: the numbers are drawn with them.
    const FormatSettings symbols = CurrentFormatSettings();
    SetFormatSettings({symbols.DecimalSeparator, symbols.ThousandSeparator == "'" ? "_" : "'"});
    show(first, 0);
    ExpectAsDrawnAfresh(host, first, 0, "other number symbols");
    SetFormatSettings(symbols);
}

}  // namespace
}  // namespace quorvel
