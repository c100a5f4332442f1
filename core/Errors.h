#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// Base of every error the program reports to the user; what() is the exact text shown.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A text that does not follow a number or colour notation.
class EConvertError : public Exception {
  public:
    using Exception::Exception;
};

// An index outside 0 to Count - 1 on a list.
class EListError : public Exception {
  public:
    using Exception::Exception;
    // Makes "List index out of bounds (%d)" for the index.
    static EListError IndexOutOfBounds(long long index);
};

// A valid decimal value too large for a double.
class EOverflow : public Exception {
  public:
    EOverflow() : Exception("Floating point overflow") {}
};

// A failure of the settings store ("Failed to set data for '%s'" and its kin).
class ERegistryException : public Exception {
  public:
    using Exception::Exception;
};

// A picture file that cannot be loaded.
class EInvalidGraphic : public Exception {
  public:
    using Exception::Exception;
};

// Throws EListError unless 0 <= index < count.
inline void CheckListIndex(long long index, long long count) {
    if (index < 0 || index >= count)
        throw EListError::IndexOutOfBounds(index);
}

}  // namespace quorvel
