#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include "services/Board.h"

namespace quorvel::testing {

// A board of the test's own: what it shows and counts is set by the test, and what the services ask of it is
// recorded.
class TFakeBoard : public IBoard {
  public:
    // A restore as the board was asked for it.
    struct TRestore {
        std::string Message;
        bool Minimized = false;
        std::int64_t HideLeftMs = -1;
    };

    TBoardEvents& Events() override { return FEvents; }
    TWindowState WindowState() const override { return State; }
    bool Minimized() const override { return IsMinimized; }
    int HideLeftMs() const override { return LeftMs; }
    int PanelsShown() const override { return Panels; }
    std::optional<QString> MessageLine() const override { return Line; }
    TFeedCounters FeedCounters() const override { return Counters; }
    TLastMessage LastMessage() const override { return Last; }
    std::int64_t LastDatagramUnixMs() const override { return LastDatagramMs; }
    std::optional<TFeedGroup> FeedGroup() const override { return Group; }
    TBoardErrors Errors() const override { return ErrorCounts; }
    bool ErrorBoxOpen() const override { return BoxOpen; }
    QImage Picture() override {
        ++Pictures;
        QImage image(Width, Height, QImage::Format_RGB32);
        image.fill(Colour);
        return image;
    }
    void ShowError(const std::exception& error) override { Shown.emplace_back(error.what()); }
    void Restore(const std::string& message, bool minimized, std::int64_t hideLeftMs) override {
        Restored.push_back({message, minimized, hideLeftMs});
        if (RestoreFails)
            throw std::runtime_error("the report cannot be shown");
    }

    TWindowState State = TWindowState::Shown;
    bool IsMinimized = false;
    int LeftMs = -1;
    int Panels = 0;
    std::optional<QString> Line;
    TFeedCounters Counters;
    TLastMessage Last;
    std::int64_t LastDatagramMs = 0;
    std::optional<TFeedGroup> Group;
    TBoardErrors ErrorCounts;
    bool BoxOpen = false;
    int Width = 64, Height = 48;
    QColor Colour = Qt::darkCyan;
    bool RestoreFails = false;

    // How many pictures were drawn, the errors shown, the restores asked for.
    int Pictures = 0;
    std::vector<std::string> Shown;
    std::vector<TRestore> Restored;

  private:
    TBoardEvents FEvents;
};

}  // namespace quorvel::testing
