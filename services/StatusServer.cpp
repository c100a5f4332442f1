/*
 * Starts and stops the status server and supplies what it serves. The settings come from the
 * registry store. Start checks them, then moves a worker to a thread of its own and has it listen
 * there. The worker gets its answers through callbacks into this object, which build a fresh
 * snapshot of the board for each text. The last report is noted as the board shows it, since the
 * snapshot needs it later.
 */
#include "services/StatusServer.h"

#include <QHostAddress>

#include "core/Errors.h"
#include "feed/SenderFilter.h"
#include "services/StatusWorker.h"
#include "settings/RegistryDef.h"
#include "settings/SettingsTable.h"

namespace quorvel {

TStatusSettings ReadStatusSettings() {
    TStatusSettings settings;
    TRegistryDef store;
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    // Without the key the defaults stay: port 0, on which Start returns false without reporting an
    // error.
    if (!store.OpenKey(kSettingsKey, false))
        return settings;
    settings.Port = store.ReadIntegerDef(kStatusPort.Name, kStatusPort.WindowValue);
    settings.Address = store.ReadStringDef(kStatusAddress.Name, kStatusAddress.TextValue);
    settings.Clients = store.ReadStringDef(kStatusClients.Name, kStatusClients.TextValue);
    return settings;
}

TStatusServer::TStatusServer(IBoard& board, QObject* parent, TStatusLimits limits)
    : QObject(parent), FBoard(board), FLimits(limits), FFrames(board, this), FCalls(*this, limits.BoardWait) {
    FUptime.start();
    FThread.setObjectName(QStringLiteral("status server"));
    // Panels is the count as this report was shown; the snapshot reads the present count
    // separately, so the two may differ later.
    connect(&board.Events(), &TBoardEvents::ReportShown, this, [this] {
        const TLastMessage message = FBoard.LastMessage();
        FLastReport.ReceivedUnixMs = message.ReceivedUnixMs;
        FLastReport.Sender = message.Sender;
        FLastReport.Bytes = message.Bytes;
        FLastReport.Panels = FBoard.PanelsShown();
    });
}

TStatusServer::~TStatusServer() {
    // Closed before the wait below: the worker's calls need this thread, which stands still in
    // wait().
    FCalls.Close();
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
        FBoard.ShowError(error);
    }
    if (reason.isEmpty()) {
        // The worker runs the first three through FCalls, but calls the last, FFrames.Current,
        // directly on its own thread.
        TStatusSources sources{[this] { return StatusJson(); }, [this] { return Metrics(); },
                               [this] { return Frame(); }, [this] { return FFrames.Current(); }};
        // It has no parent, because Qt moves no object that has one to another thread; the
        // thread's finished signal deletes it instead.
        auto* worker = new TStatusWorker(std::move(sources), FCalls, FLimits);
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
            return true;
        }
        // Ending the thread also deletes the worker, through the finished connection above.
        FThread.quit();
        FThread.wait();
    }
    FBoard.ShowError(Exception("The status server cannot listen on " + where + ": " + reason.toStdString()));
    return false;
}

TBoardSnapshot TStatusServer::Snapshot() const {
    return TakeSnapshot(FBoard, FLastReport, FUptime.elapsed());
}

QByteArray TStatusServer::StatusJson() const {
    // The qualified name is needed: inside the class, the member StatusJson hides the free
    // function.
    return quorvel::StatusJson(Snapshot());
}

QByteArray TStatusServer::Metrics() const {
    return MetricsText(Snapshot());
}

}  // namespace quorvel
