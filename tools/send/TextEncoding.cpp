/*
 * Maps encoding names to TTextEncoding and turns Unicode text into message bytes, throwing when a
 * character has no Windows-1252 byte.
 */
#include "tools/send/TextEncoding.h"

#include <optional>

#include <QList>

#include "core/Errors.h"
#include "core/TextDecoding.h"

namespace quorvel {

namespace {

std::optional<char> Windows1252Byte(char32_t c) {
    const std::optional<unsigned char> byte = UnicodeToWindows1252(c);
    return byte ? std::optional<char>(static_cast<char>(*byte)) : std::nullopt;
}

// Gives the character and its code with at least four hex digits, such as ā (U+0101).
QString Describe(char32_t c) {
    return QString::fromUcs4(&c, 1) + QStringLiteral(" (U+%1)").arg(static_cast<uint>(c), 4, 16, QChar('0')).toUpper();
}

}  // namespace

TTextEncoding TextEncodingFromName(const QString& name) {
    const QString lower = name.toLower();
    if (lower == "utf-8" || lower == "utf8")
        return TTextEncoding::Utf8;
    if (lower == "windows-1252" || lower == "cp1252")
        return TTextEncoding::Windows1252;
    throw Exception("Unknown encoding '" + name.toStdString() + "': use utf-8 or windows-1252.");
}

std::string EncodeText(const QString& text, TTextEncoding encoding, const QString& where) {
    if (encoding == TTextEncoding::Utf8)
        return text.toStdString();
    std::string bytes;
    QStringList missing;
    // Going by code points keeps a surrogate pair together, so an emoji is looked up and reported
    // as one character.
    for (const char32_t c : text.toUcs4()) {
        if (const std::optional<char> byte = Windows1252Byte(c)) {
            // The loop goes on after a miss, so one error lists the missing characters together,
            // each once.
            bytes.push_back(*byte);
        } else if (const QString description = Describe(c); !missing.contains(description)) {
            missing.append(description);
        }
    }
    if (!missing.isEmpty()) {
        throw Exception(where.toStdString() + ": windows-1252 has no " + missing.join(", ").toStdString() + ".");
    }
    return bytes;
}

}  // namespace quorvel
