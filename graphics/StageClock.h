#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace quorvel {

// The parts of a drawing pass that are timed apart when a refresh is broken down.
enum class TDrawStage { ColumnMeasuring, Fitting, Filling, TextDrawing };

// Time summed per drawing stage while the clock is attached to a font cache; nothing is timed while none
// is, so the drawing pays one test of a null pointer per timed call.
class TStageClock {
  public:
    static constexpr std::size_t kStages = 4;

    // The time summed for a stage since the last Reset.
    std::chrono::nanoseconds Spent(TDrawStage stage) const { return FSpent[static_cast<std::size_t>(stage)]; }
    // Adds time to a stage.
    void Add(TDrawStage stage, std::chrono::nanoseconds time) { FSpent[static_cast<std::size_t>(stage)] += time; }
    // Sets every stage to zero.
    void Reset() { FSpent = {}; }

  private:
    std::array<std::chrono::nanoseconds, kStages> FSpent{};
};

// Adds the time of its scope to a stage of a clock, when there is a clock.
class TStageTimer {
  public:
    TStageTimer(TStageClock* clock, TDrawStage stage) : FClock(clock), FStage(stage) {
        if (FClock != nullptr)
            FStart = std::chrono::steady_clock::now();
    }
    ~TStageTimer() {
        if (FClock != nullptr)
            FClock->Add(FStage, std::chrono::steady_clock::now() - FStart);
    }
    TStageTimer(const TStageTimer&) = delete;
    TStageTimer& operator=(const TStageTimer&) = delete;

  private:
    TStageClock* FClock;
    TDrawStage FStage;
    std::chrono::steady_clock::time_point FStart;
};

}  // namespace quorvel
