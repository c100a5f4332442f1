#include "tools/send/TextEncoding.h"

#include <array>
#include <optional>

#include <QList>

#include "platform/Errors.h"

namespace quorvel {

namespace {

// The characters of the bytes $80 to $9F; the five bytes that have none stand for themselves.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::optional<char> Windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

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
    for (const char32_t c : text.toUcs4()) {
        if (const std::optional<char> byte = Windows1252Byte(c)) {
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
