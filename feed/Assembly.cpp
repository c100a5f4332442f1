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
    const std::size_t end = received.find('\0');
    return end == std::string_view::npos ? received : received.substr(0, end);
}

TDatagramKind ClassifyDatagram(std::string_view text) {
    if (text == "MINIMIZE")
        return TDatagramKind::HideCommand;
    if (text.size() < 2 || !IsAsciiDigit(text[0]) || !IsAsciiDigit(text[1]))
        return TDatagramKind::Ignored;
    return text.size() == 2 ? TDatagramKind::EndMarker : TDatagramKind::Fragment;
}

void AssembleMessage(TFragmentStore& fragments, TStringList& tokens, TZoomReportss& panels, IMessageSink& sink) {
    const TClearOnExit clear(fragments, tokens);
    const std::string& joined = fragments.Join();
    tokens.SetCommaText(joined);
    if (IsReportMessage(tokens)) {
        ParseReports(tokens, panels);
        sink.FeedReportMessage(joined);
    } else {
        sink.FeedTextMessage(joined);
    }
}

void HandleDatagram(std::string_view text, TFragmentStore& fragments, TStringList& tokens, TZoomReportss& panels,
                    IMessageSink& sink, TReceiveTime received) {
    switch (ClassifyDatagram(text)) {
        case TDatagramKind::HideCommand:
            sink.FeedHideCommand();
            break;
        case TDatagramKind::Fragment:
            fragments.Add(text, received);
            break;
        case TDatagramKind::EndMarker:
            AssembleMessage(fragments, tokens, panels, sink);
            break;
        case TDatagramKind::Ignored:
            break;
    }
}

}  // namespace quorvel
