#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "feed/Fragments.h"
#include "report/CommaText.h"
#include "report/ZoomReport.h"

namespace quorvel {

// The kinds of datagram, decided on the datagram text.
enum class TDatagramKind {
    HideCommand,  // exactly "MINIMIZE"
    Fragment,     // two ASCII digits and a payload
    EndMarker,    // exactly two ASCII digits
    Ignored,      // anything else
};

// The UDP port the scoring host sends to.
inline constexpr std::uint16_t DefaultFeedPort = 21570;

// The most bytes of one datagram that are read; the rest of a longer one is lost.
inline constexpr int MaxDatagramLength = 1999;

// The text of a received datagram: its bytes up to the first NUL.
std::string_view DatagramText(std::string_view received);

// Sorts a datagram text into its kind.
TDatagramKind ClassifyDatagram(std::string_view text);

// Receives the three outcomes of the feed.
class IMessageSink {
  public:
    virtual ~IMessageSink() = default;
    // A "MINIMIZE" datagram arrived.
    virtual void FeedHideCommand() = 0;
    // An assembled message that is no report message, with its joined text.
    virtual void FeedTextMessage(const std::string& text) = 0;
    // A report message has been parsed into the panel list.
    virtual void FeedReportMessage() = 0;
    // A message ended whose beginning a pause had dropped: it is not delivered, as it is neither the report nor
    // the text that was sent. Ignored unless overridden.
    virtual void FeedIncompleteMessage() {}
};

// Joins the stored fragments into one message and delivers it: a message whose first token is
// "DISPLAYREPORTS" is parsed into the panels, any other goes out as a text message; one that lacks its beginning
// goes out as an incomplete message, neither joined nor parsed. The token list is
// the working list of the split; it is emptied, and then the store, whatever happens, also when the
// parse or the sink raises an error. Passing the same list each time lets its storage be reused.
void AssembleMessage(TFragmentStore& fragments, TStringList& tokens, TZoomReportss& panels, IMessageSink& sink);

// Handles the text of one datagram, received from the sender at the given time: a hide command, a fragment to
// store with the sender's, or an end marker that assembles the sender's message. Errors of the assembly travel on.
void HandleDatagram(std::string_view text, TSenderFragments& fragments, TStringList& tokens, TZoomReportss& panels,
                    IMessageSink& sink, TReceiveTime received = {}, const TIpAddress& sender = {});

}  // namespace quorvel
