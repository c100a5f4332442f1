/*
 * Defines the feed's logging category, which by default passes only critical messages and worse.
 */
#include "feed/FeedLogging.h"

namespace quorvel {

Q_LOGGING_CATEGORY(lcFeed, "quorvel.feed", QtCriticalMsg)

}  // namespace quorvel
