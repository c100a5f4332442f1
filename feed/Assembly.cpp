/*
 * Sorts each datagram text by its form and acts on it: a hide command goes straight to the sink, a
 * fragment is stored under its sender, and an end marker assembles what that sender has stored.
 * Assembly splits the joined text into tokens only to recognise and parse a report; other text
 * reaches the sink unsplit. The token list is shared working space, emptied after each assembly.
 */
#include "feed/Assembly.h"

#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace quorvel {

namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Empties the token list and then the store when the assembly ends, by return or by error.
class TClearOnExit {
  public:
    // Keeps references only, so the store and the list must outlive this object.
    TClearOnExit(TFragmentStore& fragments, TStringList& tokens) : FFragments(fragments), FTokens(tokens) {}
    ~TClearOnExit() {
        FTokens.Clear();
        FFragments.Clear();
    }
    TClearOnExit(const TClearOnExit&) = delete;
    TClearOnExit& operator=(const TClearOnExit&) = delete;

  private:
    TFragmentStore& FFragments;
    TStringList& FTokens;
};

}  // namespace

std::string_view DatagramText(std::string_view received) {
    // The result views the same bytes, so they must outlive it. "12", a NUL and more bytes give
    // "12", which then counts as an end marker.
    const std::size_t end = received.find('\0');
    return end == std::string_view::npos ? received : received.substr(0, end);
}

TDatagramKind ClassifyDatagram(std::string_view text) {
    if (text == "MINIMIZE")
        return TDatagramKind::HideCommand;
    // The length test comes first, as it guards the two index reads.
    if (text.size() < 2 || !IsAsciiDigit(text[0]) || !IsAsciiDigit(text[1]))
        return TDatagramKind::Ignored;
    return text.size() == 2 ? TDatagramKind::EndMarker : TDatagramKind::Fragment;
}

void AssembleMessage(TFragmentStore& fragments, TStringList& tokens, TZoomReportss& panels, IMessageSink& sink) {
    // Declared before anything else so that the early return is covered too; the clearing runs
    // after the sink has returned.
    const TClearOnExit clear(fragments, tokens);
    if (fragments.Incomplete()) {
        sink.FeedIncompleteMessage();
        return;
    }
    const std::string& joined = fragments.Join();
    tokens.SetCommaText(joined);
    if (tokens.Count() > 0 && tokens.Strings(0) == "DISPLAYREPORTS") {
        // The panels are filled before the sink is told, so it can read them during the call.
        ParseReports(tokens, panels);
        sink.FeedReportMessage();
    } else {
        sink.FeedTextMessage(joined);
    }
}

void HandleDatagram(std::string_view text, TSenderFragments& fragments, TStringList& tokens, TZoomReportss& panels,
                    IMessageSink& sink, TReceiveTime received, const TIpAddress& sender) {
    switch (ClassifyDatagram(text)) {
        case TDatagramKind::HideCommand:
            sink.FeedHideCommand();
            break;
        case TDatagramKind::Fragment:
            fragments.Add(text, received, sender);
            break;
        case TDatagramKind::EndMarker: {
            // A sender that holds nothing ends an empty message; it takes no other sender's place for that.
            TFragmentStore none;
            TFragmentStore* message = fragments.Find(sender);
            // The empty store lives until the end of this case, so it outlasts the assembly that
            // reads and clears it.
            if (message == nullptr)
                message = &none;
            message->End(received);
            AssembleMessage(*message, tokens, panels, sink);
            break;
        }
        case TDatagramKind::Ignored:
            break;
    }
}

}  // namespace quorvel
