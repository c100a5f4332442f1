#pragma once

#include <QLoggingCategory>

namespace quorvel {

// The log of services/, "quorvel.services": off below critical unless QT_LOGGING_RULES turns it on, so that a board
// run as always writes nothing.
Q_DECLARE_LOGGING_CATEGORY(lcServices)

}  // namespace quorvel
