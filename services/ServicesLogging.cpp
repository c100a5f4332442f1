/*
 * Defines the log category that the header declares, with critical as its default threshold.
 */
#include "services/ServicesLogging.h"

namespace quorvel {

Q_LOGGING_CATEGORY(lcServices, "quorvel.services", QtCriticalMsg)

}  // namespace quorvel
