#pragma once

#include <QGuiApplication>

namespace quorvel {

// The application object of a program that draws as the scoreboard does without being it (the tests, the
// benchmarks, quorvel-render): the offscreen platform unless QT_QPA_PLATFORM names another, device pixels,
// the scoreboard's fonts and the number symbols of the user's locale.
class TDrawingApplication {
  public:
    TDrawingApplication(int& argc, char** argv);
    TDrawingApplication(const TDrawingApplication&) = delete;
    TDrawingApplication& operator=(const TDrawingApplication&) = delete;

  private:
    // Sets what must be set before the application object is made; returns argc.
    static int& BeforeApplication(int& argc);

    QGuiApplication FApplication;
};

}  // namespace quorvel
