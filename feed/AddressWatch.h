#pragma once

#include <memory>

#include <QObject>

class QSocketNotifier;

namespace quorvel {

// Tells when the system's network interfaces or their addresses change: a link comes or goes, goes up or down, an
// address is added or removed. It listens to the kernel's routing messages (rtnetlink), so it costs nothing while
// nothing changes.
class TAddressWatch : public QObject {
    Q_OBJECT

  public:
    // Starts listening; Watching() says whether that worked.
    explicit TAddressWatch(QObject* parent = nullptr);
    ~TAddressWatch() override;

    // Whether changes are reported.
    bool Watching() const { return FSocket >= 0; }

  signals:
    // One or more changes came: the interfaces are to be listed again.
    void Changed();

  private:
    void Drain();

    int FSocket = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace quorvel
