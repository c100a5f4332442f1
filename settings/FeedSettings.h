#pragma once

#include <string>

namespace quorvel {

// Where the feed listens and whom it takes datagrams from: the "FeedAddress" and "FeedSenders" values of the
// settings key, which the preferences dialog does not show. Empty texts keep the defaults, every address and
// every sender. "FeedGroup" names a multicast group to listen to; empty, none.
struct TFeedListening {
    std::string Address;
    std::string Senders;
    std::string Group;
};

class TRegistryDef;

// Reads them from the store's open settings key (the one the window reads), empty where the key or a value is
// missing or of another type.
TFeedListening ReadFeedListening(const TRegistryDef& store);

}  // namespace quorvel
