/*
 * Reads three texts by name, each with its setting's TextValue as default, in the struct's field
 * order, since they fill it by position.
 */
#include "settings/FeedSettings.h"

#include "settings/RegistryDef.h"
#include "settings/SettingsTable.h"

namespace quorvel {

TFeedListening ReadFeedListening(const TRegistryDef& store) {
    return {store.ReadStringDef(kFeedAddress.Name, kFeedAddress.TextValue),
            store.ReadStringDef(kFeedSenders.Name, kFeedSenders.TextValue),
            store.ReadStringDef(kFeedGroup.Name, kFeedGroup.TextValue)};
}

}  // namespace quorvel
