#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "graphics/Canvas.h"

namespace quorvel {

// Threads that draw the panels of one layout pass side by side: each panel is an image of its own, so
// they never touch the same pixels. Every thread keeps a font cache of its own, made and used on that
// thread only (Qt keeps its font engines per thread); the caller's thread works too, with the host's cache.
// The threads start at the first pass that can use them and live as long as this object. All members are
// called from one thread, the owner's, in any order.
class TPanelWorkers {
  public:
    TPanelWorkers();
    ~TPanelWorkers();
    TPanelWorkers(const TPanelWorkers&) = delete;
    TPanelWorkers& operator=(const TPanelWorkers&) = delete;

    // The threads a pass uses, the caller's included: the processor count, at most kMaxThreads.
    int Threads() const { return FThreads; }
    // Sets the thread count (1 draws everything on the caller's thread); stops the threads made so far.
    void SetThreads(int count);
    static constexpr int kMaxThreads = 4;

    // Calls job(i, fonts) for each i in [0, count), and returns when all are done. The jobs are taken in
    // rising order, each by the first thread free for it, the caller's included: a thread slowed by other
    // work (the caller showing what is done) leaves more to the others. fonts is the caller's cache on the
    // caller's thread and the thread's own elsewhere (using tables as the caller's does). A job that raises
    // stops its thread, and every job of a higher number not yet begun; the error of the lowest number is
    // raised again here once every thread is idle.
    void Run(int count, TFontCache& callerFonts, const std::function<void(int, TFontCache&)>& job);

    // Starts the threads other than the caller's and has each of them run prepare on its own font cache
    // (using tables as callerFonts does), without waiting for them. The next pass waits until they are done.
    void Prepare(const TFontCache& callerFonts, std::function<void(TFontCache&)> prepare);
    // Waits until no thread works on a pass.
    void Wait();

  private:
    // A thread other than the caller's: it runs one pass each time Go is released.
    struct TWorker {
        std::binary_semaphore Go{0};
        std::thread Thread;
    };
    // Sets up a pass of count jobs: shared, taken by whichever thread is free; otherwise job i on thread
    // i % FThreads, in rising order on each (so that a preparing pass reaches every thread).
    void SetPass(int count, const std::function<void(int, TFontCache&)>& job, bool useTables, bool shared);
    // The job a thread takes after the job last (-1 at the start of its share).
    int NextJob(int thread, int last);
    // Has every other thread, started if need be, run the pass set up.
    void ReleaseWorkers();
    // Lets the workers run on every processor allowed but the caller's current one.
    void KeepOffCallersProcessor();
    void Stop();
    void Work(int thread, TWorker& worker);
    // Runs the jobs of one thread; records the first error.
    void RunShare(int thread, TFontCache& fonts);

    int FThreads;
    std::vector<std::unique_ptr<TWorker>> FWorkers;
    // The processor the workers were last kept off, -1 for none.
    int FKeptOff = -1;
    // Released by each worker at the end of a pass; FPending workers have yet to release it.
    std::counting_semaphore<kMaxThreads> FDone{0};
    int FPending = 0;
    // The pass: written before the workers are released, read by them until they release FDone.
    bool FStopping = false;
    int FCount = 0;
    bool FUseTables = true;
    const std::function<void(int, TFontCache&)>* FJob = nullptr;
    // The job of a preparing pass, kept while the threads run it.
    std::function<void(int, TFontCache&)> FPrepareJob;
    // Per job: the error it raised; and the lowest job number that failed so far.
    std::vector<std::exception_ptr> FErrors;
    std::atomic<int> FFirstFailed{0};
    // Whether the pass's jobs are shared, and the next one to take.
    bool FShared = true;
    std::atomic<int> FNext{0};
};

}  // namespace quorvel
