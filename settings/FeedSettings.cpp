#include "settings/FeedSettings.h"

#include "settings/RegistryDef.h"

namespace quorvel {

TFeedListening ReadFeedListening() {
    TRegistryDef store;
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    // The window has made the key, or reported why it could not, just before.
    if (!store.OpenKey(kSettingsKey, false))
        return {};
    return {store.ReadStringDef("FeedAddress", ""), store.ReadStringDef("FeedSenders", ""),
            store.ReadStringDef("FeedGroup", "")};
}

}  // namespace quorvel
