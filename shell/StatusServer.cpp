#include "shell/StatusServer.h"

#include <sys/resource.h>
#include <unistd.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "core/Errors.h"
#include "feed/FeedCounters.h"
#include "feed/SenderFilter.h"
#include "settings/RegistryDef.h"
#include "shell/ErrorReport.h"
#include "shell/Label.h"
#include "shell/MainFrm.h"
#include "shell/ShellLogging.h"
#include "shell/StatusListener.h"

namespace quorvel {

namespace {

using TStatus = QHttpServerResponse::StatusCode;

// Qt's PNG quality, from 0 (the most compression) to 100 (none): 80 encodes a full-HD board in some 60 per cent of
// the default's time (50 ms), for a file some 18 per cent larger; 90 and above hardly compress at all.
constexpr int kPngQuality = 80;

// The niceness of the server's thread.
constexpr int kServerNice = 10;

QString IsoTime(qint64 unixMs) {
    return QDateTime::fromMSecsSinceEpoch(unixMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

struct TBoardCounter {
    const char* Name;
    const char* Help;
    std::uint64_t Value;
};

// The board's counters, by their names in /status and, with a prefix and suffix, in /metrics.
std::vector<TBoardCounter> BoardCounters(const TMainForm& form) {
    const TFeedCounters& feed = form.FFeed->Counters();
    return {
        {"datagrams", "Datagrams the feed handled.", feed.Datagrams},
        {"messages", "Messages assembled from fragments.", feed.Messages},
        {"reports", "Report messages.", feed.Reports},
        {"text_messages", "Text messages.", feed.TextMessages},
        {"hide_commands", "Hide commands (MINIMIZE).", feed.HideCommands},
        {"errors_shown", "Errors shown in the standard error report.", form.ErrorReport->Reported()},
        {"dropped_queue_full", "Datagrams the system dropped because the receive queue was full.",
         feed.DroppedQueueFull},
        {"fragments_discarded", "Held fragments discarded before their message ended.", feed.FragmentsDiscarded},
        {"duplicates_dropped", "Duplicated fragments dropped.", feed.DuplicatesDropped},
        {"senders_refused", "Datagrams refused because their sender is not listed.", feed.SendersRefused},
        {"messages_incomplete", "Messages not shown because a pause had dropped their beginning.",
         feed.IncompleteMessages},
        {"datagrams_cut", "Datagrams longer than the 1999 bytes read, cut.", feed.DatagramsCut},
        {"fragments_evicted", "Held fragments dropped to make room for another sender's.", feed.FragmentsEvicted},
        {"errors_noted", "Errors kept for the desk and not shown.", form.ErrorReport->Noted()},
    };
}

}  // namespace

TStatusSettings ReadStatusSettings() {
    TStatusSettings settings;
    TRegistryDef store;
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!store.OpenKey(kSettingsKey, false))
        return settings;
    settings.Port = store.ReadIntegerDef("StatusPort", 0);
    settings.Address = store.ReadStringDef("StatusAddress", settings.Address);
    settings.Clients = store.ReadStringDef("StatusClients", settings.Clients);
    return settings;
}

// What the window's thread and the server's thread share: a request waits here for its snapshot, and the
// window's thread says here that the server is going.
struct TStatusServer::TBridge {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Closing = false;
    // The last picture taken, and whether it is still what the window shows: while it is, a request for it
    // costs the window's thread nothing.
    TFrame Frame;
    bool FrameCurrent = false;
};

// Lives on the server's thread: the HTTP server, its routes and the PNG of the last picture.
class TStatusServer::TWorker : public QObject {
  public:
    TWorker(TStatusServer& owner, std::shared_ptr<TBridge> bridge)
        : FOwner(owner), FBridge(std::move(bridge)), FLimits(owner.FLimits) {}

    // Listens; the reason of a failure, empty on success.
    QString Listen(const QHostAddress& address, quint16 port, const TSenderFilter& clients, quint16& bound) {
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
            return Get(request, "application/json", [](TStatusServer& owner) { return owner.StatusJson(); });
        });
        FHttp->route("/metrics", [this](const QHttpServerRequest& request) {
            return Get(request, "text/plain; version=0.0.4; charset=utf-8",
                       [](TStatusServer& owner) { return owner.Metrics(); });
        });
        FHttp->route("/frame.png", [this](const QHttpServerRequest& request) { return FramePng(request); });
        FHttp->bind(listener);
        return {};
    }

  private:
    // Runs the function on the window's thread and waits for its result, no longer than the limit and never
    // once the server is going: a hung or ending window answers nothing.
    template <typename Result, typename Function>
    std::optional<Result> OnBoard(Function function) {
        struct TCall {
            std::optional<Result> Value;
        };
        auto call = std::make_shared<TCall>();
        std::unique_lock lock(FBridge->Mutex);
        if (FBridge->Closing)
            return std::nullopt;
        TStatusServer* owner = &FOwner;
        QMetaObject::invokeMethod(
            owner,
            [owner, bridge = FBridge, call, function] {
                Result value = function(*owner);
                const std::lock_guard done(bridge->Mutex);
                call->Value = std::move(value);
                bridge->Done.notify_all();
            },
            Qt::QueuedConnection);
        FBridge->Done.wait_for(lock, FLimits.BoardWait, [&] { return call->Value.has_value() || FBridge->Closing; });
        return std::move(call->Value);
    }

    static std::optional<QHttpServerResponse> Refused(const QHttpServerRequest& request) {
        if (request.method() == QHttpServerRequest::Method::Get)
            return std::nullopt;
        QHttpServerResponse response(QByteArray("text/plain"), QByteArray("Only GET is served.\n"),
                                     TStatus::MethodNotAllowed);
        response.addHeader("Allow", "GET");
        return response;
    }

    static QHttpServerResponse NoAnswer() {
        return QHttpServerResponse(QByteArray("text/plain"), QByteArray("The board does not answer.\n"),
                                   TStatus::ServiceUnavailable);
    }

    template <typename Make>
    QHttpServerResponse Get(const QHttpServerRequest& request, const char* mimeType, Make make) {
        if (auto refused = Refused(request))
            return std::move(*refused);
        std::optional<QByteArray> body = OnBoard<QByteArray>(make);
        if (!body)
            return NoAnswer();
        return QHttpServerResponse(QByteArray(mimeType), std::move(*body));
    }

    QHttpServerResponse FramePng(const QHttpServerRequest& request) {
        if (auto refused = Refused(request))
            return std::move(*refused);
        std::optional<TFrame> frame;
        {
            const std::lock_guard lock(FBridge->Mutex);
            if (FBridge->FrameCurrent)
                frame = FBridge->Frame;
        }
        if (!frame)
            frame = OnBoard<TFrame>([](TStatusServer& owner) { return owner.Frame(); });
        if (!frame || frame->Image.isNull())
            return NoAnswer();
        // Encoded here, once per picture, however many clients ask for it.
        if (frame->Generation != FPngGeneration || FPng.isEmpty()) {
            QElapsedTimer took;
            took.start();
            FPng.clear();
            QBuffer buffer(&FPng);
            buffer.open(QIODevice::WriteOnly);
            frame->Image.save(&buffer, "PNG", kPngQuality);
            FPngGeneration = frame->Generation;
            qCDebug(lcShell, "picture %llu encoded in %lld us, %lld bytes",
                    static_cast<unsigned long long>(frame->Generation), took.nsecsElapsed() / 1000,
                    static_cast<long long>(FPng.size()));
        }
        QHttpServerResponse response(QByteArray("image/png"), FPng);
        response.addHeader("Cache-Control", "no-store");
        return response;
    }

    TStatusServer& FOwner;
    std::shared_ptr<TBridge> FBridge;
    TStatusLimits FLimits;
    QHttpServer* FHttp = nullptr;
    QByteArray FPng;
    std::uint64_t FPngGeneration = 0;
};

TStatusServer::TStatusServer(TMainForm& form, TStatusLimits limits)
    : QObject(&form), FForm(form), FLimits(limits), FBridge(std::make_shared<TBridge>()) {
    FUptime.start();
    FThread.setObjectName(QStringLiteral("status server"));
    connect(&FForm, &TMainForm::ReportShown, this, [this] {
        const TLastMessage& message = FForm.FFeed->LastMessage();
        FLastReport.ReceivedUnixMs = message.ReceivedUnixMs;
        FLastReport.Sender = message.Sender;
        FLastReport.Bytes = message.Bytes;
        FLastReport.Panels = FForm.FPanels->Count();
    });
}

TStatusServer::~TStatusServer() {
    {
        const std::lock_guard lock(FBridge->Mutex);
        FBridge->Closing = true;
        FBridge->Done.notify_all();
    }
    FThread.quit();
    FThread.wait();
}

bool TStatusServer::Start(const TStatusSettings& settings) {
    if (settings.Port <= 0)
        return false;
    const QString text = QString::fromStdString(settings.Address);
    const std::string where = settings.Address + " port " + std::to_string(settings.Port);
    QHostAddress address;
    QString reason;
    if (settings.Port > 65535)
        reason = QStringLiteral("there is no such port");
    else if (!address.setAddress(text))
        reason = QStringLiteral("'%1' is no IP address").arg(text);
    TSenderFilter clients;
    try {
        TSenderFilter::ParseSetting(settings.Clients, "StatusClients", "the status server serves", clients);
    } catch (const Exception& error) {
        FForm.ErrorReport->Show(error);
    }
    if (reason.isEmpty()) {
        auto* worker = new TWorker(*this, FBridge);
        worker->moveToThread(&FThread);
        connect(&FThread, &QThread::finished, worker, &QObject::deleteLater);
        FThread.start();
        quint16 bound = 0;
        // The server's thread has nothing else to do yet, so waiting for it here cannot deadlock.
        QMetaObject::invokeMethod(
            worker, [&] { reason = worker->Listen(address, static_cast<quint16>(settings.Port), clients, bound); },
            Qt::BlockingQueuedConnection);
        if (reason.isEmpty()) {
            FPort = bound;
            FForm.installEventFilter(this);
            return true;
        }
        FThread.quit();
        FThread.wait();
    }
    FForm.ErrorReport->Show("The status server cannot listen on " + where + ": " + reason.toStdString());
    return false;
}

bool TStatusServer::OnScreen() const {
    return FForm.isVisible() && !FForm.isMinimized();
}

void TStatusServer::Capture() {
    QElapsedTimer took;
    took.start();
    // Drawn straight into an image of the screen's format, by the window's own painting: some milliseconds of
    // this thread's time for a full-HD window. A grab would go through a pixmap with an alpha channel and two
    // conversions.
    QImage image(FForm.size(), QImage::Format_RGB32);
    FForm.render(&image);
    FFrame.Image = std::move(image);
    ++FFrame.Generation;
    FChanged = false;
    qCDebug(lcShell, "the window's picture taken in %lld us", took.nsecsElapsed() / 1000);
    const std::lock_guard lock(FBridge->Mutex);
    FBridge->Frame = FFrame;
    FBridge->FrameCurrent = true;
}

TFrame TStatusServer::Frame() {
    if (FFrame.Image.isNull() || (FChanged && OnScreen()))
        Capture();
    return FFrame;
}

bool TStatusServer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &FForm) {
        switch (event->type()) {
            case QEvent::UpdateRequest:
                // Every repaint of the window or a child comes through here.
                if (OnScreen() && !FChanged) {
                    FChanged = true;
                    const std::lock_guard lock(FBridge->Mutex);
                    FBridge->FrameCurrent = false;
                }
                break;
            case QEvent::Hide:
            case QEvent::WindowStateChange:
                // Leaving the screen: the picture it showed last is kept for the time it is away.
                if (FChanged && !OnScreen())
                    Capture();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QByteArray TStatusServer::StatusJson() const {
    const std::vector<TBoardCounter> counters = BoardCounters(FForm);
    QJsonObject status;
    status.insert(QStringLiteral("version"), QStringLiteral(QUORVEL_VERSION));
    status.insert(QStringLiteral("uptime_seconds"), static_cast<double>(FUptime.elapsed()) / 1000.0);
    status.insert(QStringLiteral("window"), !FForm.isVisible()    ? QStringLiteral("hidden")
                                            : FForm.isMinimized() ? QStringLiteral("minimized")
                                                                  : QStringLiteral("shown"));
    // Also after a restart, when the panels came from the service manager's store and no report from the feed.
    status.insert(QStringLiteral("panels_shown"), FForm.FPanels->Count());
    const TLastReport& report = FLastReport;
    if (report.ReceivedUnixMs > 0) {
        QJsonObject last;
        last.insert(QStringLiteral("received"), IsoTime(report.ReceivedUnixMs));
        last.insert(QStringLiteral("sender"), QString::fromStdString(report.Sender));
        last.insert(QStringLiteral("panels"), report.Panels);
        last.insert(QStringLiteral("bytes"), static_cast<qint64>(report.Bytes));
        status.insert(QStringLiteral("last_report"), last);
    } else {
        status.insert(QStringLiteral("last_report"), QJsonValue::Null);
    }
    status.insert(QStringLiteral("last_text"), FForm.Label1->isVisibleTo(&FForm) ? QJsonValue(FForm.Label1->Caption())
                                                                                 : QJsonValue(QJsonValue::Null));
    const TErrorReport& errors = *FForm.ErrorReport;
    if (errors.LastUnixMs() > 0) {
        QJsonObject last;
        last.insert(QStringLiteral("text"), QString::fromStdString(errors.LastMessage()));
        last.insert(QStringLiteral("time"), IsoTime(errors.LastUnixMs()));
        status.insert(QStringLiteral("last_error"), last);
    } else {
        status.insert(QStringLiteral("last_error"), QJsonValue::Null);
    }
    QJsonObject counts;
    for (const TBoardCounter& counter : counters)
        counts.insert(QLatin1String(counter.Name), static_cast<qint64>(counter.Value));
    status.insert(QStringLiteral("counters"), counts);
    return QJsonDocument(status).toJson(QJsonDocument::Indented);
}

QByteArray TStatusServer::Metrics() const {
    QByteArray text;
    for (const TBoardCounter& counter : BoardCounters(FForm)) {
        const QByteArray name = QByteArray("quorvel_") + counter.Name + "_total";
        text += "# HELP " + name + " " + counter.Help + "\n# TYPE " + name + " counter\n" + name + " " +
                QByteArray::number(static_cast<qulonglong>(counter.Value)) + "\n";
    }
    text += "# HELP quorvel_uptime_seconds Seconds since the board started.\n# TYPE quorvel_uptime_seconds gauge\n"
            "quorvel_uptime_seconds " +
            QByteArray::number(static_cast<double>(FUptime.elapsed()) / 1000.0, 'f', 3) + "\n";
    text += "# HELP quorvel_window_shown Whether the window is on the screen.\n# TYPE quorvel_window_shown gauge\n"
            "quorvel_window_shown " +
            QByteArray(OnScreen() ? "1" : "0") + "\n";
    text += FeedMetrics();
    return text;
}

QByteArray TStatusServer::FeedMetrics() const {
    const auto seconds = [](std::int64_t unixMs) {
        return QByteArray::number(static_cast<double>(unixMs) / 1000.0, 'f', 3);
    };
    QByteArray text =
        "# HELP quorvel_last_report_timestamp_seconds When the last report shown was received (Unix time), 0 before "
        "the first.\n# TYPE quorvel_last_report_timestamp_seconds gauge\nquorvel_last_report_timestamp_seconds " +
        seconds(FLastReport.ReceivedUnixMs) +
        "\n# HELP quorvel_last_datagram_timestamp_seconds When the last datagram was received (Unix time), 0 before "
        "the first.\n# TYPE quorvel_last_datagram_timestamp_seconds gauge\nquorvel_last_datagram_timestamp_seconds " +
        seconds(FForm.FFeed->LastDatagramUnixMs()) + "\n";
    // Any box on the window: the standard error report's, or the socket error's at start-up.
    bool boxOpen = false;
    for (const QMessageBox* box : FForm.findChildren<QMessageBox*>())
        boxOpen = boxOpen || box->isVisible();
    text +=
        "# HELP quorvel_error_box_open Whether a message box waits on the window for someone to close it.\n"
        "# TYPE quorvel_error_box_open gauge\nquorvel_error_box_open " +
        QByteArray(boxOpen ? "1" : "0") + "\n";
    if (const std::optional<TIpAddress> group = FForm.FFeed->Group()) {
        text +=
            "# HELP quorvel_feed_group_info The multicast group the feed listens to, one series for each interface "
            "it is joined on.\n# TYPE quorvel_feed_group_info gauge\n";
        const QByteArray groupText = QByteArray::fromStdString(group->ToString());
        for (const std::string& name : FForm.FFeed->GroupInterfaceNames())
            text += "quorvel_feed_group_info{group=\"" + groupText + "\",interface=\"" +
                    QByteArray::fromStdString(name) + "\"} 1\n";
        text +=
            "# HELP quorvel_feed_group_interfaces Interfaces the feed is a member of its group on.\n"
            "# TYPE quorvel_feed_group_interfaces gauge\nquorvel_feed_group_interfaces " +
            QByteArray::number(static_cast<qulonglong>(FForm.FFeed->GroupInterfaceNames().size())) + "\n";
    }
    return text;
}

}  // namespace quorvel
