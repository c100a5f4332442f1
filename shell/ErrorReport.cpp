#include "shell/ErrorReport.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include "core/ErrorText.h"
#include "core/TextDecoding.h"
#include "shell/ShellLogging.h"

namespace quorvel {

TErrorReport::TErrorReport(QWidget* parent, std::size_t capacity)
    : QObject(parent), FParent(parent), FCapacity(capacity > 0 ? capacity : 1) {}

void TErrorReport::Show(const std::exception& error) {
    Show(std::string(error.what()));
}

void TErrorReport::Keep(const std::string& message) {
    FLastMessage = message;
    FLastUnixMs = QDateTime::currentMSecsSinceEpoch();
    qCWarning(lcShell, "%s", message.c_str());
}

void TErrorReport::Count(const std::string& message) {
    ++FReported;
    Keep(message);
}

void TErrorReport::Note(const std::string& message) {
    ++FNoted;
    Keep(message);
}

void TErrorReport::Show(const std::string& message) {
    Count(message);
    FWaiting.push_back(message);
    // A stream of bad datagrams must not pile up boxes or memory: the oldest waiting errors give way.
    while (FWaiting.size() > FCapacity) {
        FWaiting.pop_front();
        ++FDropped;
    }
    if (FBox == nullptr)
        ShowNext();
}

void TErrorReport::ShowNext() {
    if (FBox != nullptr || FWaiting.empty())
        return;
    const std::string message = std::move(FWaiting.front());
    FWaiting.pop_front();

    auto* box =
        new QMessageBox(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                        QString::fromStdU16String(DecodeText(ErrorReportText(message))), QMessageBox::Ok, FParent);
    // A sender's text must never be read as markup.
    box->setTextFormat(Qt::PlainText);
    if (FDropped > 0) {
        box->setInformativeText(FDropped == 1 ? QStringLiteral("1 earlier error was not shown.")
                                              : QStringLiteral("%1 earlier errors were not shown.").arg(FDropped));
        FDropped = 0;
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    FBox = box;
    connect(box, &QMessageBox::finished, this, [this] {
        FBox = nullptr;
        // After the box has gone, so the next one is not opened from inside the closing one.
        QMetaObject::invokeMethod(this, &TErrorReport::ShowNext, Qt::QueuedConnection);
    });
    box->open();
}

}  // namespace quorvel
