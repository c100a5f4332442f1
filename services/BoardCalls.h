#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QMetaObject>
#include <QObject>

namespace quorvel {

// Runs calls from another thread on the window's thread and waits for their results, no longer than a limit and
// never once closed: a hung or ending window answers nothing. Copies share one state, so the calling thread's copy
// may outlive the window's.
class TBoardCalls {
  public:
    // The calls run in the context's thread, and not at all once the context is gone.
    TBoardCalls(QObject& context, std::chrono::milliseconds wait)
        : FContext(&context), FWait(wait), FShared(std::make_shared<TShared>()) {}

    // Runs the function on the context's thread; its result, or nothing when the wait ran out or calls are closed.
    template <typename Result, typename Function>
    std::optional<Result> Run(Function function) const {
        struct TCall {
            std::optional<Result> Value;
        };
        auto call = std::make_shared<TCall>();
        std::unique_lock lock(FShared->Mutex);
        if (FShared->Closing)
            return std::nullopt;
        QMetaObject::invokeMethod(
            FContext,
            [shared = FShared, call, function] {
                Result value = function();
                const std::lock_guard done(shared->Mutex);
                call->Value = std::move(value);
                shared->Done.notify_all();
            },
            Qt::QueuedConnection);
        FShared->Done.wait_for(lock, FWait, [&] { return call->Value.has_value() || FShared->Closing; });
        return std::move(call->Value);
    }

    // From now on no call waits or starts; a call waiting now returns nothing at once.
    void Close() {
        const std::lock_guard lock(FShared->Mutex);
        FShared->Closing = true;
        FShared->Done.notify_all();
    }

  private:
    struct TShared {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Closing = false;
    };

    QObject* FContext;
    std::chrono::milliseconds FWait;
    std::shared_ptr<TShared> FShared;
};

}  // namespace quorvel
