#pragma once

#include <string_view>

#include <QString>

#include "core/TextDecoding.h"

namespace quorvel {

// A received text as display characters: UTF-8 when valid, otherwise Windows-1252 byte for character.
inline QString DisplayText(std::string_view bytes) {
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::u16string text = DecodeText(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quorvel
