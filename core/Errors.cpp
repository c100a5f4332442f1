/*
 * Words the error for a bad list index: -1 gives "List index out of bounds (-1)".
 */
#include "core/Errors.h"

namespace quorvel {

EListError EListError::IndexOutOfBounds(long long index) {
    return EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace quorvel
