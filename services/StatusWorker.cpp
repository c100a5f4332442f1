#include "services/StatusWorker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

#include "services/ServicesLogging.h"
#include "services/StatusListener.h"

namespace quorvel {

namespace {

using TStatus = QHttpServerResponse::StatusCode;

// Qt's PNG quality, from 0 (the most compression) to 100 (none): 80 encodes a full-HD board in some 60 per cent of
// the default's time (50 ms), for a file some 18 per cent larger; 90 and above hardly compress at all.
constexpr int kPngQuality = 80;

// The niceness of the server's thread.
constexpr int kServerNice = 10;

std::optional<QHttpServerResponse> Refused(const QHttpServerRequest& request) {
    if (request.method() == QHttpServerRequest::Method::Get)
        return std::nullopt;
    QHttpServerResponse response(QByteArray("text/plain"), QByteArray("Only GET is served.\n"),
                                 TStatus::MethodNotAllowed);
    response.addHeader("Allow", "GET");
    return response;
}

QHttpServerResponse NoAnswer() {
    return QHttpServerResponse(QByteArray("text/plain"), QByteArray("The board does not answer.\n"),
                               TStatus::ServiceUnavailable);
}

}  // namespace

TStatusWorker::TStatusWorker(TStatusSources sources, TBoardCalls calls, const TStatusLimits& limits)
    : FSources(std::move(sources)), FCalls(std::move(calls)), FLimits(limits) {}

QString TStatusWorker::Listen(const QHostAddress& address, quint16 port, const TSenderFilter& clients, quint16& bound) {
    // At a low priority (nice 10, a tenth of the window's thread's share where the two want a processor): however
    // fast clients ask, the window's thread and the feed's reader come first. Not idle priority, which other
    // programs on a busy machine could starve for seconds: the desk must be answered all the same.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kServerNice);
    auto* listener = new TStatusListener(FLimits, clients, this);
    if (!listener->listen(address, port)) {
        const QString reason = listener->errorString();
        delete listener;
        return reason;
    }
    bound = listener->serverPort();
    FHttp = new QHttpServer(this);
    FHttp->route("/status", [this](const QHttpServerRequest& request) {
        return Get(request, "application/json", FSources.Status);
    });
    FHttp->route("/metrics", [this](const QHttpServerRequest& request) {
        return Get(request, "text/plain; version=0.0.4; charset=utf-8", FSources.Metrics);
    });
    FHttp->route("/frame.png", [this](const QHttpServerRequest& request) { return FramePng(request); });
    FHttp->bind(listener);
    return {};
}

template <typename Make>
QHttpServerResponse TStatusWorker::Get(const QHttpServerRequest& request, const char* mimeType, const Make& make) {
    if (auto refused = Refused(request))
        return std::move(*refused);
    std::optional<QByteArray> body = FCalls.Run<QByteArray>(make);
    if (!body)
        return NoAnswer();
    return QHttpServerResponse(QByteArray(mimeType), std::move(*body));
}

QHttpServerResponse TStatusWorker::FramePng(const QHttpServerRequest& request) {
    if (auto refused = Refused(request))
        return std::move(*refused);
    std::optional<TFrame> frame = FSources.CurrentFrame();
    if (!frame)
        frame = FCalls.Run<TFrame>(FSources.Frame);
    if (!frame || frame->Image.isNull())
        return NoAnswer();
    if (frame->Generation != FPngGeneration || FPng.isEmpty()) {
        QElapsedTimer took;
        took.start();
        FPng.clear();
        QBuffer buffer(&FPng);
        buffer.open(QIODevice::WriteOnly);
        frame->Image.save(&buffer, "PNG", kPngQuality);
        FPngGeneration = frame->Generation;
        qCDebug(lcServices, "picture %llu encoded in %lld us, %lld bytes",
                static_cast<unsigned long long>(frame->Generation), took.nsecsElapsed() / 1000,
                static_cast<long long>(FPng.size()));
    }
    QHttpServerResponse response(QByteArray("image/png"), FPng);
    response.addHeader("Cache-Control", "no-store");
    return response;
}

}  // namespace quorvel
