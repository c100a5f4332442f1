#include "render/PanelWorkers.h"

#include <algorithm>
#include <climits>

#include <pthread.h>
#include <sched.h>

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

void TPanelWorkers::Stop() {
    Wait();
    FStopping = true;
    for (const auto& worker : FWorkers)
        worker->Go.release();
    for (const auto& worker : FWorkers)
        worker->Thread.join();
    FWorkers.clear();
    FKeptOff = -1;
    FStopping = false;
}

void TPanelWorkers::Work(int thread, TWorker& worker) {
    // Made here, so that its fonts belong to this thread.
    TFontCache fonts;
    for (;;) {
        worker.Go.acquire();
        if (FStopping)
            return;
        if (fonts.UseTables() != FUseTables)
            fonts.SetUseTables(FUseTables);
        RunShare(thread, fonts);
        FDone.release();
    }
}

int TPanelWorkers::NextJob(int thread, int last) {
    if (FShared)
        return FNext.fetch_add(1, std::memory_order_relaxed);
    return last < 0 ? thread : last + FThreads;
}

void TPanelWorkers::RunShare(int thread, TFontCache& fonts) {
    for (int i = NextJob(thread, -1); i < FCount; i = NextJob(thread, i)) {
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
    for (; FPending > 0; --FPending)
        FDone.acquire();
}

void TPanelWorkers::SetPass(int count, const std::function<void(int, TFontCache&)>& job, bool useTables,
                            bool shared) {
    FErrors.assign(static_cast<std::size_t>(count), nullptr);
    FFirstFailed = INT_MAX;
    FShared = shared;
    FNext = 0;
    FJob = &job;
    FCount = count;
    FUseTables = useTables;
}

void TPanelWorkers::ReleaseWorkers() {
    if (FWorkers.empty()) {
        for (int thread = 1; thread < FThreads; ++thread) {
            TWorker& worker = *FWorkers.emplace_back(std::make_unique<TWorker>());
            worker.Thread = std::thread([this, thread, &worker] { Work(thread, worker); });
        }
    }
    FPending = static_cast<int>(FWorkers.size());
    KeepOffCallersProcessor();
    for (const auto& worker : FWorkers)
        worker->Go.release();
}

void TPanelWorkers::KeepOffCallersProcessor() {
    // After the program has idled, a woken worker may be queued on the processor of the thread that woke it, and
    // wait there until that thread is done: the pass then takes as long as on one thread. So the workers may run
    // on any processor the program may use except the caller's; with only one, they share it.
    // Set again only when the caller has moved: each change may move the workers.
    const int caller = sched_getcpu();
    if (caller == FKeptOff)
        return;
    FKeptOff = caller;
    cpu_set_t allowed;
    if (caller < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(caller, &allowed) ||
        CPU_COUNT(&allowed) < 2)
        return;
    CPU_CLR(caller, &allowed);
    for (const auto& worker : FWorkers)
        pthread_setaffinity_np(worker->Thread.native_handle(), sizeof allowed, &allowed);
}

void TPanelWorkers::Prepare(const TFontCache& callerFonts, std::function<void(TFontCache&)> prepare) {
    Wait();
    if (FThreads == 1)
        return;
    FPrepareJob = [prepare = std::move(prepare)](int, TFontCache& fonts) { prepare(fonts); };
    SetPass(FThreads, FPrepareJob, callerFonts.UseTables(), false);
    ReleaseWorkers();
}

void TPanelWorkers::Run(int count, TFontCache& callerFonts, const std::function<void(int, TFontCache&)>& job) {
    if (count <= 0)
        return;
    // A preparing pass may still be under way; its errors are of no interest.
    Wait();
    SetPass(count, job, callerFonts.UseTables(), true);
    if (std::min(FThreads, count) > 1)
        ReleaseWorkers();
    RunShare(0, callerFonts);
    Wait();
    FJob = nullptr;
    const int failed = FFirstFailed;
    if (failed != INT_MAX)
        std::rethrow_exception(FErrors[static_cast<std::size_t>(failed)]);
}

}  // namespace quorvel
