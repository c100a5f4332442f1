#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "feed/ScoreFeed.h"
#include "platform/Application.h"
#include "platform/WindowPlace.h"
#include "render/PanelLayout.h"
#include "report/ZoomReport.h"
#include "services/Board.h"

class QAction;
class QMenu;

namespace quorvel {

class TErrorReport;
class TImage;
class TLabel;
class TPanelView;
class TRegistryDef;
class TTimer;

// The milliseconds of an auto-hide time in seconds, the largest interval when the product does not fit.
int AutoHideInterval(int seconds);

// The scoreboard: one borderless window over a stretched background picture, one image per report panel
// above it and a message line; it shows what the feed delivers and hides itself some time later.
class TMainForm : public QWidget, public IScoreFeedOwner, public IPanelHost, public IBoard {
    Q_OBJECT

  public:
    // Creates the window and runs FormCreate. The feed listens on the port (0: a free one, for tests);
    // the mode says how the window leaves the screen when minimized.
    explicit TMainForm(std::uint16_t port = DefaultFeedPort, TMinimizeMode mode = TMinimizeMode::Auto);
    // FormDestroy.
    ~TMainForm() override;

    // Reads the settings from the store and applies them to the window.
    void LoadSettings();
    // Lays the panels out in two passes, shows them, restores the window and starts the countdown.
    void RefreshDisplay();
    // Auto-hide countdown expired: stops the timer and minimizes.
    void Timer1Timer();
    // The restore notification: stops the countdown.
    void ApplicationRestore();
    // Menu item "Exit": closes the window, which ends the program.
    void Exit1Click();
    // A key released while the window has the focus: F5, whatever the shift state, opens the preferences.
    void FormKeyUp(int key, Qt::KeyboardModifiers shift);
    // Menu item "Preferences": opens the preferences and applies what they saved.
    void Preferences1Click();

    // IScoreFeedOwner
    void FeedHideCommand() override;
    void FeedTextMessage(const std::string& text) override;
    void FeedReportMessage(const std::string& message) override;
    void FeedError(const std::exception& error) override;
    void FeedShowMessage(const std::string& text) override;
    void FeedNotice(const std::string& text) override;

    // IPanelHost
    int HostWidth() const override { return width(); }
    int HostHeight() const override { return height(); }
    TZoomReportss& Panels() override { return *FPanels; }
    int PanelImageCount() const override { return static_cast<int>(FPanelImages.size()); }
    TPanelImage& PanelImage(int index) override;
    TPanelImage& CreatePanelImage() override;
    void PanelDrawn(int index) override;

    // IBoard
    TBoardEvents& Events() override { return FEvents; }
    TWindowState WindowState() const override;
    bool Minimized() const override;
    int HideLeftMs() const override;
    int PanelsShown() const override;
    std::optional<QString> MessageLine() const override;
    TFeedCounters FeedCounters() const override;
    TLastMessage LastMessage() const override;
    std::int64_t LastDatagramUnixMs() const override;
    std::optional<TFeedGroup> FeedGroup() const override;
    TBoardErrors Errors() const override;
    bool ErrorBoxOpen() const override;
    QImage Picture() override;
    void ShowError(const std::exception& error) override;
    void Restore(const std::string& message, bool minimized, std::int64_t hideLeftMs) override;

    // The application's minimized state over this window, and the window's place on the monitors.
    TApplication& App() { return Application; }
    TWindowPlace& Placement() { return Place; }
    // The standard error report.
    TErrorReport* ErrorReporter() const { return ErrorReport; }
    // The stretched background picture, the message line, the auto-hide countdown.
    TImage* Background() const { return BackgroundImage; }
    TLabel* MessageLabel() const { return Label1; }
    TTimer* HideTimer() const { return Timer1; }
    // The context menu and its entries.
    QMenu* PopupMenu() const { return PopupMenu1; }
    QAction* PreferencesAction() const { return Preferences1; }
    QMenu* ShowOnMenu() const { return ShowOn1; }
    QAction* ExitAction() const { return Exit1; }
    // The score feed.
    TScoreFeed* Feed() const { return FFeed.get(); }
    // The views of the panel images, in the order they were made.
    const std::vector<TPanelView*>& PanelViews() const { return FPanelImages; }
    // The rows and auto-hide seconds as loaded; tests set the latter without the store.
    int NumberRows() const { return FNumberRows; }
    int AutoHideTime() const { return FAutoHideTime; }
    void SetAutoHideTime(int seconds) { FAutoHideTime = seconds; }

  signals:
    // The window has closed (FormClose has run): the program ends.
    void FormClosed();

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // The application's minimized state over this window.
    TApplication Application;
    // The window's place on the monitors, kept as they change.
    TWindowPlace Place;
    // The standard error report.
    TErrorReport* ErrorReport;

    TImage* BackgroundImage;
    QMenu* PopupMenu1;
    QAction* Preferences1;
    // The monitors to show the board on, and the entry that leaves the place to the preferences.
    QMenu* ShowOn1;
    QAction* Exit1;
    TLabel* Label1;
    TTimer* Timer1;
    std::unique_ptr<TScoreFeed> FFeed;
    std::unique_ptr<TZoomReportss> FPanels;
    // Owned by the window as their parent; only ever grows.
    std::vector<TPanelView*> FPanelImages;
    int FNumberRows = 0;
    int FAutoHideTime = 0;
    // What the services learn of as it happens.
    TBoardEvents FEvents;

    void FormCreate(std::uint16_t port);
    // LoadSettings through the store, which keeps its settings key open for further reads.
    void LoadSettings(TRegistryDef& store);
    // Runs a fresh preferences dialog modally with the feed held back; returns its modal result.
    int ShowPreferences();
    void FormClose();
    // Keeps the background on the whole window and Label1 at its distance from the bottom edge; run at once
    // on every change of size, as a hidden window gets its resize events only when shown.
    void AnchorChildren();
    // Shows the views as the layout left the images.
    void SyncPanelViews();
    // Lays the panels out for the window's size and shows the views.
    void LayoutReport();
    // The size the shown report was laid out for; empty when none was, or when the panels may hold a message
    // that failed.
    QSize FLaidOutFor;
    // Runs an event handler; an error that escapes it goes to the standard error report.
    template <typename Handler>
    void Guarded(Handler&& handler);
};

}  // namespace quorvel
