#pragma once

#include <functional>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
struct xcb_connection_t;

namespace quorvel {

// How the program's window leaves the screen when minimized.
enum class TMinimizeMode {
    // Iconify where a window manager runs, hide the window where none does or where it cannot iconify (sway).
    Auto,
    // Ask the window manager to iconify the window; the taskbar entry stays.
    Iconify,
    // Withdraw the window: on a bare X server a request to iconify would do nothing.
    Hide,
};

// The connection to the X display the program uses; null on other window systems.
xcb_connection_t* X11Connection();

// Whether a window manager runs on the X display the program uses (false on other window systems).
bool WindowManagerRunning();

// Whether the window manager on the X display the program uses lists the hint among those it supports.
bool WindowManagerSupports(const char* hint);

// Whether the window is mapped and viewable on the X display and not iconic (false on other window systems).
bool WindowViewable(const QWidget& window);

// The application's minimized state over its one window, with the restore notification: OnRestore runs when
// Restore brings the window back, and when the user does, but not for window-system reports that merely echo
// the program's own requests. Where a window manager iconifies, the program's other windows (the preferences
// dialog, message boxes) go and come back with the window; everywhere, the window's own message boxes come back
// above it.
class TApplication : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT

  public:
    TApplication(QWidget& window, TMinimizeMode mode = TMinimizeMode::Auto);

    bool Minimized() const { return FMinimized; }
    // Takes the window off the screen; nothing when it is off the screen already.
    void Minimize();
    // When the window is off the screen: brings it back, to the front, then runs OnRestore. Otherwise nothing.
    void Restore();

    // The restore notification.
    std::function<void()> OnRestore;

    // How long after a request of ours the window's state reports count as its echo (1000 ms at creation).
    void SetEchoTime(int milliseconds) { FEcho.setInterval(milliseconds); }
    // How long a window manager has to carry out an iconify before the window is hidden instead (500 ms).
    void SetIconifyWait(int milliseconds) { FIconifyCheck.setInterval(milliseconds); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    bool Iconifies() const;
    // The window's own state, whatever our last request was: the user may have changed it meanwhile.
    bool OffScreen() const;
    void ExpectEcho();
    // Takes the window's state as the user's doing when it differs from ours.
    void FollowWindow();
    // Hides the window when the window manager left it on the screen (tiling ones ignore iconify requests).
    void CheckIconified();
    void RestoreCompanions();
    // Raises the windows that belong to the window (its message boxes) above it; false when there are none.
    bool RaiseOwnWindows();
    // Gives the focus to the window's open modal box, if any, while the window has it.
    void FocusModalBox();

    QWidget& FWindow;
    TMinimizeMode FMode;
    bool FMinimized = false;
    QTimer FEcho;
    QTimer FIconifyCheck;
    // The window left the screen after our last iconify request: the window manager carries them out, and a
    // window on the screen when the check comes was brought back by the user.
    bool FIconifySeen = false;
    // The other windows iconified together with the window.
    std::vector<QPointer<QWidget>> FCompanions;
};

}  // namespace quorvel
