/*
 * Completes error texts with a full stop, comparing the last byte as unsigned so that a non-ASCII
 * UTF-8 ending counts too.
 */
#include "core/ErrorText.h"

namespace quorvel {

std::string ErrorReportText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

}  // namespace quorvel
