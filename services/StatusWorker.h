#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include "feed/SenderFilter.h"
#include "services/BoardCalls.h"
#include "services/FrameCapture.h"
#include "services/StatusLimits.h"

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace quorvel {

// What the status server's routes serve: made on the window's thread, except the current picture.
struct TStatusSources {
    std::function<QByteArray()> Status;
    std::function<QByteArray()> Metrics;
    std::function<TFrame()> Frame;
    // The last picture while it is still current, from any thread.
    std::function<std::optional<TFrame>()> CurrentFrame;
};

// Lives on the status server's thread: the HTTP server on its listener, the routes GET /status, /metrics and
// /frame.png, and the PNG of the last picture, encoded here once per picture however many clients ask.
class TStatusWorker : public QObject {
  public:
    TStatusWorker(TStatusSources sources, TBoardCalls calls, const TStatusLimits& limits);

    // Listens at a low priority; the reason of a failure, empty on success. The port bound goes to bound.
    QString Listen(const QHostAddress& address, quint16 port, const TSenderFilter& clients, quint16& bound);

  private:
    template <typename Make>
    QHttpServerResponse Get(const QHttpServerRequest& request, const char* mimeType, const Make& make);
    QHttpServerResponse FramePng(const QHttpServerRequest& request);

    TStatusSources FSources;
    TBoardCalls FCalls;
    TStatusLimits FLimits;
    QHttpServer* FHttp = nullptr;
    QByteArray FPng;
    std::uint64_t FPngGeneration = 0;
};

}  // namespace quorvel
