/*
 * Defines lcShell, silent below critical unless logging rules enable more.
 */
#include "shell/ShellLogging.h"

namespace quorvel {

Q_LOGGING_CATEGORY(lcShell, "quorvel.shell", QtCriticalMsg)

}  // namespace quorvel
