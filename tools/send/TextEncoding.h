#pragma once

#include <string>

#include <QString>

namespace quorvel {

// How the sender turns texts into the bytes of a message.
enum class TTextEncoding {
    Utf8,
    // The Western Windows code page that Windows scoring hosts use.
    Windows1252,
};

// The encoding of a name given on the command line ("utf-8", "windows-1252", letter case ignored);
// raises an Exception for any other name.
TTextEncoding TextEncodingFromName(const QString& name);

// The bytes of a text. Characters that the encoding lacks raise an Exception that names them and the
// place of the text (where), never a silent replacement.
std::string EncodeText(const QString& text, TTextEncoding encoding, const QString& where);

}  // namespace quorvel
