// The input is a sequence of datagrams separated by the byte $1E; each is read as the feed reads one
// (cut to 1999 bytes, text up to the first NUL) and handled. The only errors allowed are the parser's
// four, and after each the fragments must be gone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Errors.h"
#include "feed/Assembly.h"

namespace {

using namespace quorvel;

// Checks what the assembly delivers against what must hold of it.
class TCheckingSink : public IMessageSink {
  public:
    explicit TCheckingSink(const TZoomReportss& panels) : FPanels(panels) {}
    void FeedHideCommand() override {}
    void FeedTextMessage(const std::string&) override {}
    // Every panel's first table carries the one message maximum.
    void FeedReportMessage() override {
        for (int i = 1; i < FPanels.Count(); ++i) {
            if (FPanels.Items(i)->Items(0)->FMaxValue != FPanels.Items(0)->Items(0)->FMaxValue)
                std::abort();
        }
    }

  private:
    const TZoomReportss& FPanels;
};

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsSpecifiedError(std::string_view text) {
    return (text.starts_with("List index out of bounds (") && EndsWith(text, ")")) ||
           (text.starts_with("'") && EndsWith(text, "' is not a valid integer value")) ||
           text == "Floating point overflow";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TSenderFragments fragments;  // made once, as the feed keeps its store
    TStringList tokens;
    TZoomReportss panels;
    TCheckingSink sink(panels);
    fragments.Clear();

    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const std::size_t end = input.find('\x1E');
        std::string_view received = input.substr(0, end);
        if (received.size() > MaxDatagramLength)
            received = received.substr(0, MaxDatagramLength);
        try {
            HandleDatagram(DatagramText(received), fragments, tokens, panels, sink);
        } catch (const Exception& error) {
            if (!IsSpecifiedError(error.what()) || fragments.Count() != 0)
                std::abort();
        }
        if (fragments.Count() > TFragmentStore::MaxFragments)
            std::abort();
        if (end == std::string_view::npos)
            break;
        input.remove_prefix(end + 1);
    }
    return 0;
}
