/*
 * Defines the settings log category; messages below critical stay off unless logging rules enable
 * them.
 */
#include "settings/SettingsLogging.h"

namespace quorvel {

Q_LOGGING_CATEGORY(lcSettings, "quorvel.settings", QtCriticalMsg)

}  // namespace quorvel
