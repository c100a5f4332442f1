#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include <QObject>

namespace quorvel {

class TZoomReportss;

// What the feed delivers to the window that owns it.
class IScoreFeedOwner {
public:
    virtual ~IScoreFeedOwner() = default;
    // A "MINIMIZE" datagram arrived.
    virtual void FeedHideCommand() = 0;
    // An assembled message that is no report message, with its joined text.
    virtual void FeedTextMessage(const std::string& text) = 0;
    // A report message has been parsed into the owner's panel list.
    virtual void FeedReportMessage() = 0;
    // An error ended the handling of a datagram (parsing, or the owner's own reaction): report it.
    virtual void FeedError(const std::exception& error) = 0;
    // A plain message box, for the socket error at start-up.
    virtual void FeedShowMessage(const std::string& text) = 0;
};

}  // namespace quorvel
