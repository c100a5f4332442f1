#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "feed/Assembly.h"
#include "feed/DatagramReader.h"
#include "feed/FeedCounters.h"
#include "feed/Fragments.h"
#include "feed/GroupMembership.h"

class QSocketNotifier;

namespace quorvel {

class TAddressWatch;

// What the feed delivers to the window that owns it: the three outcomes, and what went wrong.
class IScoreFeedOwner : public IMessageSink {
  public:
    // An error ended the handling of a datagram (parsing, or the owner's own reaction): report it.
    virtual void FeedError(const std::exception& error) = 0;
    // A plain message box, for the socket error at start-up.
    virtual void FeedShowMessage(const std::string& text) = 0;
    // Something went wrong that the desk must learn of and the audience must not see.
    virtual void FeedNotice(const std::string& text) = 0;
};

// The WinSock number of a socket failure, given as the system's errno; an errno without a
// WinSock counterpart is given unchanged.
int WinSockErrorCode(int error);

// The score feed: a UDP socket whose datagrams are handled one per event on the GUI thread, in arrival
// order, fragments collected until their end marker, and the assembled messages passed to the owner.
// A reader thread drains the socket into a bounded queue, so that whole messages sent in one burst
// survive while the GUI thread is busy or the feed is suspended.
class TScoreFeed : public QObject {
    Q_OBJECT

  public:
    // The port 0 binds to any free port (see LocalPort).
    TScoreFeed(IScoreFeedOwner& owner, TZoomReportss& panels, std::uint16_t port = DefaultFeedPort,
               QObject* parent = nullptr);
    ~TScoreFeed() override;

    // Chooses, for the next Open, the local address to listen on and the senders to take datagrams from: the
    // texts of the "FeedAddress" and "FeedSenders" settings. Empty texts keep the defaults: every IPv4
    // address, every sender.
    void SetListening(const std::string& address, const std::string& senders);
    // Chooses, for the next Open, the multicast group to listen to: the text of the "FeedGroup" setting; empty
    // listens as without one.
    void SetGroup(const std::string& group) { FGroupSetting = group; }
    // Makes the socket and binds it to the port, on all IPv4 addresses unless SetListening chose otherwise; a
    // failed bind is shown through the owner as "Socket error N occurred." and leaves a feed that receives
    // nothing. A listening text that cannot be read is reported through FeedError, quoting it, and its
    // default is used. Raises an Exception when the reader thread cannot be started.
    void Open();
    // Stops handling datagrams; they wait in the queue and the socket meanwhile.
    void Suspend();
    // Handles datagrams again, beginning with those that waited.
    void Resume();
    // Closes the socket.
    void Close();
    // The port the socket is bound to, or 0 when it is not bound.
    std::uint16_t LocalPort() const;
    // The bytes the socket's receive buffer may hold, as the system reports them; 0 without a socket.
    int ReceiveBufferBytes() const;
    // Whether a received datagram waits to be handled.
    bool Waiting() const;
    // What the feed has received and handled so far.
    const TFeedCounters& Counters() const;
    // The last message assembled; empty before the first.
    const TLastMessage& LastMessage() const { return FLastMessage; }
    // When the last datagram taken was received, in milliseconds since 1970; 0 before the first.
    std::int64_t LastDatagramUnixMs() const { return FLastDatagramUnixMs; }
    // The group listened to and the interfaces it is joined on; nothing without a group.
    std::optional<TIpAddress> Group() const;
    std::vector<std::string> GroupInterfaceNames() const;

    // Handles exactly one received datagram, the oldest; does nothing when none waits.
    void WMScoreFeed();
    // Joins the fragments of the sender heard last and delivers the message.
    void AssembleMessage();

    // The socket's descriptor, -1 when there is none.
    int Socket() const { return FSocket; }
    // The fragments held, per sender.
    const TSenderFragments& Fragments() const { return FFragments; }

  private:
    int FSocket = -1;
    TSenderFragments FFragments;

    // Counts the assembly's outcomes on their way to the owner.
    class TCountingSink : public IMessageSink {
      public:
        TCountingSink(IScoreFeedOwner& owner, TFeedCounters& counters, const TLastMessage& message)
            : FOwner(owner), FCounters(counters), FMessage(message) {}
        void FeedHideCommand() override {
            ++FCounters.HideCommands;
            FOwner.FeedHideCommand();
        }
        void FeedTextMessage(const std::string& text) override {
            ++FCounters.TextMessages;
            FOwner.FeedTextMessage(text);
        }
        void FeedReportMessage(const std::string& message) override {
            ++FCounters.Reports;
            FOwner.FeedReportMessage(message);
        }
        void FeedIncompleteMessage() override;

      private:
        IScoreFeedOwner& FOwner;
        TFeedCounters& FCounters;
        const TLastMessage& FMessage;
    };

    // A datagram waits: handle one; no error may cross the event loop.
    void DatagramWaiting();
    // Starts the reader thread on the bound socket.
    void StartReading(TSenderFilter senders);
    // Follows the system's interfaces and addresses from now on.
    void WatchNetwork();
    // The interfaces or their addresses changed: bind if the address is there now, join where the group is wanted.
    void NetworkChanged();

    IScoreFeedOwner& FOwner;
    TZoomReportss& FPanels;
    // The token list of the message being assembled: emptied after each message but kept, so that
    // large messages do not pay for growing it again.
    TStringList FTokens;
    std::uint16_t FPort;
    std::string FAddressSetting;
    std::string FSendersSetting;
    // Brought up to date from the store and the reader when read.
    mutable TFeedCounters FCounters;
    TLastMessage FLastMessage;
    TCountingSink FSink;
    TDatagramReader FReader;
    // The datagram being handled; its storage is reused.
    TDatagram FDatagram;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::int64_t FLastDatagramUnixMs = 0;

    // The group, and a board that starts before its network: what the bind waits for and whom it will take.
    std::string FGroupSetting;
    std::unique_ptr<TGroupMembership> FMembership;
    std::unique_ptr<TAddressWatch> FAddressWatch;
    sockaddr_storage FAwaitedAddress{};
    socklen_t FAwaitedLength = 0;
    TSenderFilter FAwaitedSenders;
    bool FSuspended = false;
};

}  // namespace quorvel
