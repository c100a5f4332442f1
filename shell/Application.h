#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

class QWidget;

namespace quorvel {

// How the program's window leaves the screen when minimized.
enum class TMinimizeMode {
    // Iconify where a window manager runs, hide the window where none does.
    Auto,
    // Ask the window manager to iconify the window; the taskbar entry stays.
    Iconify,
    // Withdraw the window: on a bare X server a request to iconify would do nothing.
    Hide,
};

// Whether a window manager runs on the X display the program uses (false on other window systems).
bool WindowManagerRunning();

// The application's minimized state over its one window, with the restore notification: OnRestore runs when
// Restore brings the window back, and when the user does, but not for window-system reports that merely echo
// the program's own requests.
class TApplication : public QObject {
    Q_OBJECT

  public:
    TApplication(QWidget& window, TMinimizeMode mode = TMinimizeMode::Auto);

    bool Minimized() const { return FMinimized; }
    // Takes the window off the screen; nothing when minimized already.
    void Minimize();
    // When minimized: brings the window back, to the front, then runs OnRestore. Otherwise nothing.
    void Restore();

    // The restore notification.
    std::function<void()> OnRestore;

    // How long after a request of ours the window's state reports count as its echo (1000 ms at creation).
    void SetEchoTime(int milliseconds) { FEcho.setInterval(milliseconds); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Iconifies() const;
    void ExpectEcho();
    // Takes the window's state as the user's doing when it differs from ours.
    void FollowWindow();

    QWidget& FWindow;
    TMinimizeMode FMode;
    bool FMinimized = false;
    QTimer FEcho;
};

}  // namespace quorvel
