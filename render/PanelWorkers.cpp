#include "render/PanelWorkers.h"

#include <algorithm>
#include <climits>

namespace quorvel {

namespace {

int ProcessorThreads() {
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(processors), 1, TPanelWorkers::kMaxThreads);
}

}  // namespace

TPanelWorkers::TPanelWorkers() : FThreads(ProcessorThreads()) {}

TPanelWorkers::~TPanelWorkers() {
    Stop();
}

void TPanelWorkers::SetThreads(int count) {
    Stop();
    FThreads = std::clamp(count, 1, kMaxThreads);
}

void TPanelWorkers::Start() {
    FStopping = false;
    for (int thread = 1; thread < FThreads; ++thread)
        FWorkers.emplace_back([this, thread] { Work(thread); });
}

void TPanelWorkers::Stop() {
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    for (std::thread& worker : FWorkers)
        worker.join();
    FWorkers.clear();
}

void TPanelWorkers::Work(int thread) {
    // Made here, so that its fonts belong to this thread.
    TFontCache fonts;
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [&] { return FStopping || FPass != seen; });
            if (FStopping)
                return;
            seen = FPass;
        }
        if (fonts.UseTables() != FUseTables)
            fonts.SetUseTables(FUseTables);
        RunShare(thread, fonts);
        {
            const std::lock_guard lock(FMutex);
            --FBusy;
        }
        FDone.notify_one();
    }
}

void TPanelWorkers::RunShare(int thread, TFontCache& fonts) {
    for (int i = thread; i < FCount; i += FThreads) {
        if (i > FFirstFailed.load(std::memory_order_relaxed))
            return;
        try {
            (*FJob)(i, fonts);
        } catch (...) {
            FErrors[static_cast<std::size_t>(i)] = std::current_exception();
            int failed = FFirstFailed.load();
            while (i < failed && !FFirstFailed.compare_exchange_weak(failed, i)) {
            }
            return;
        }
    }
}

void TPanelWorkers::Wait() {
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return FBusy == 0; });
}

void TPanelWorkers::BeginPass(int count, const std::function<void(int, TFontCache&)>& job, bool useTables, bool wake) {
    if (FThreads > 1 && FWorkers.empty())
        Start();
    FErrors.assign(static_cast<std::size_t>(count), nullptr);
    FFirstFailed = INT_MAX;
    FJob = &job;
    FCount = count;
    FUseTables = useTables;
    if (!wake)
        return;
    {
        const std::lock_guard lock(FMutex);
        FBusy = FThreads - 1;
        ++FPass;
    }
    FWake.notify_all();
}

void TPanelWorkers::Prepare(const TFontCache& callerFonts, std::function<void(TFontCache&)> prepare) {
    Wait();
    if (FThreads == 1)
        return;
    FPrepareJob = [prepare = std::move(prepare)](int, TFontCache& fonts) { prepare(fonts); };
    BeginPass(FThreads, FPrepareJob, callerFonts.UseTables(), true);
}

void TPanelWorkers::Run(int count, TFontCache& callerFonts, const std::function<void(int, TFontCache&)>& job) {
    if (count <= 0)
        return;
    // A preparing pass may still be under way; its errors are of no interest.
    Wait();
    const bool helpers = std::min(FThreads, count) > 1;
    BeginPass(count, job, callerFonts.UseTables(), helpers);
    RunShare(0, callerFonts);
    if (helpers)
        Wait();
    FJob = nullptr;
    const int failed = FFirstFailed;
    if (failed != INT_MAX)
        std::rethrow_exception(FErrors[static_cast<std::size_t>(failed)]);
}

}  // namespace quorvel
