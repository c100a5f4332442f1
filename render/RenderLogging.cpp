/*
 * Defines the render logging category, which by default passes critical messages and above.
 */
#include "render/RenderLogging.h"

namespace quorvel {

Q_LOGGING_CATEGORY(lcRender, "quorvel.render", QtCriticalMsg)

}  // namespace quorvel
