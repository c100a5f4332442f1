/*
 * Keeps registry keys and values in one text file in the registry export format and lets TRegistry
 * open keys and read or write typed values there. Between calls TRegistry works from the file
 * path, the root and the names of the open key; a query or write loads the file afresh into a
 * RegFile, which splits it into lines and groups these into entries. A write changes lines in
 * memory, parses them again and replaces the file as a whole. A key has to be open before values
 * can be read or written.
 */
#include "platform/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "platform/Errors.h"

namespace quorvel {

namespace {

// These codes also appear in the file: type 2 is written as hex(2):, while types 1, 3 and 4 have
// the short forms of a quoted text, hex: and dword:.
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;

// The first line of a file decides how string data given as hex are read: after the version 5 line
// they are UTF-16LE, otherwise plain bytes. The encoding of the file itself is a separate matter,
// told by its byte-order mark.
constexpr char kVersion4Header[] = "REGEDIT4";
constexpr char kVersion5Header[] = "Windows Registry Editor Version 5.00";

struct RootName {
    HKEY key;
    const char* name;
};
constexpr RootName kRootNames[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},     {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},   {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};

// Null for a handle outside the table; FileKey turns that into a failure.
const char* NameOfRoot(HKEY key) {
    for (const RootName& root : kRootNames) {
        if (root.key == key)
            return root.name;
    }
    return nullptr;
}

// Key and value names compare without case, as on the system the files come from; only ASCII letters
// fold, so the bytes of other characters must match exactly.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool SameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode()))
            return false;
    }
    return true;
}

// Whether `key` equals `prefix` or lies below it.
bool KeyStartsWith(const QStringList& key, const QStringList& prefix) {
    if (key.size() < prefix.size())
        return false;
    // Names are compared whole, so Software\AB does not lie below Software\A.
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (!SameName(key[i], prefix[i]))
            return false;
    }
    return true;
}

bool SameKey(const QStringList& a, const QStringList& b) {
    return a.size() == b.size() && KeyStartsWith(a, b);
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView TrimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads 1 to `maxDigits` hexadecimal digits that make up the whole text.
std::optional<std::uint32_t> ParseHex(QStringView text, int maxDigits) {
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    // "1f" gives 1 * 16 + 15 = 31. The callers allow at most 8 digits, which is what 32 bits hold,
    // so the value cannot overflow.
    std::uint32_t value = 0;
    for (QChar c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Reads a quoted text with the \\ and \" escapes from the start of `text`; `rest` is what follows it.
std::optional<QString> ParseQuoted(QStringView text, QStringView& rest) {
    if (text.isEmpty() || text[0] != u'"')
        return std::nullopt;
    QString result;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            rest = text.sliced(i + 1);
            return result;
        }
        // A backslash before another character stands for itself: "a\\b" yields a\b, while "a\nb"
        // keeps both its backslash and its n.
        if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u'"'))
            ++i;
        result += text[i];
    }
    return std::nullopt;
}

// Escapes the two characters that ParseQuoted unescapes, so a text reads back unchanged. Line
// breaks are not escaped; FormatValue keeps them out.
QString Quoted(const QString& text) {
    QString result = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            result += u'\\';
        result += c;
    }
    return result + u'"';
}

// The lowest byte comes first whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
std::string LittleEndian(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string Utf16LeBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()) * 2);
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// An odd last byte has no partner and is left out; for a whole file, Decode saves it in FTail.
QString FromUtf16LeBytes(const char* data, qsizetype size) {
    QString text(size / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < size / 2; ++i) {
        const auto low = static_cast<unsigned char>(data[2 * i]);
        const auto high = static_cast<unsigned char>(data[2 * i + 1]);
        text[i] = QChar(static_cast<char16_t>(low | (high << 8)));
    }
    return text;
}

// Decoding puts replacement characters in place of malformed bytes, so such a text does not encode
// back to the same bytes. The raw array borrows the caller's buffer, which outlives both
// conversions.
bool IsValidUtf8(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

// A value as the file defines it; the data of string types are 8-bit bytes with their terminator.
struct FileValue {
    std::uint32_t type = 0;
    std::string data;
};

// One registry export file in memory. Lines keep their exact text and line ending, so writing the file
// back changes only the lines of the value or key that was set.
class RegFile {
  public:
    // Missing and Unreadable are kept apart because a missing file may be created, while an
    // unreadable one makes OpenKey and PutValue give up.
    enum class State { Missing, Read, Unreadable };

    explicit RegFile(const QString& path) {
        if (!QFileInfo::exists(path)) {
            FState = State::Missing;
            return;
        }
        QFile file(path);
        // FState starts as Unreadable, so the early returns from here on leave it that way until
        // the whole content has arrived without an error.
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return;
        FState = State::Read;
        Decode(bytes);
    }

    State state() const { return FState; }

    // A caller's 8-bit text as the file's text; nothing when the file's encoding cannot hold it.
    std::optional<QString> Text(const std::string& bytes) const {
        // Latin-1 maps each byte to the character of the same number and back, so a file that is
        // not UTF-16 carries the caller's bytes unchanged, UTF-8 sequences included.
        if (!FUtf16)
            return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (!IsValidUtf8(bytes))
            return std::nullopt;
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

    // A root key always exists; any other exists when a section names it or a key below it.
    bool KeyExists(const QStringList& key) const {
        if (key.size() == 1)
            return true;
        for (const Entry& entry : FEntries) {
            // A section for HKEY_CURRENT_USER\Software\A makes HKEY_CURRENT_USER\Software exist
            // too, even if no line names that key alone.
            if (entry.kind == Kind::Section && entry.valid && KeyStartsWith(entry.key, key))
                return true;
        }
        return false;
    }

    // The value's last definition in the key's sections, which is the one that counts.
    std::optional<FileValue> Find(const QStringList& key, const QString& name) const {
        const int index = FindValueEntry(key, name);
        if (index < 0)
            return std::nullopt;
        return FEntries[index].value;
    }

    // Sets the value in place of its last definition, or adds it at the end of the key's last section
    // (adding the section when the key has none). False when the file's encoding cannot hold it.
    bool Set(const QStringList& key, const QString& name, const FileValue& value) {
        // Formatting comes before any change, so a value that is refused leaves the lines as they
        // were.
        const std::optional<QStringList> text = FormatValue(name, value);
        if (!text)
            return false;
        const int index = FindValueEntry(key, name);
        if (index >= 0) {
            const Entry& entry = FEntries[index];
            // Kept so that a file whose last line has no ending still has none after the value on
            // it is replaced, however many lines the new value takes.
            const QString lastEol = FLines[entry.last].eol;
            // Only FLines changes here, so entry stays a valid reference, with its old line
            // numbers, until Parse rebuilds FEntries.
            FLines.remove(entry.first, entry.last - entry.first + 1);
            InsertLines(entry.first, *text);
            FLines[entry.first + text->size() - 1].eol = lastEol;
        } else {
            int section = LastSection(key);
            if (section < 0) {
                AddSection(key);
                section = LastSection(key);
            }
            // A new value goes after the section's last value, or right after the header when
            // there is none, and so ahead of blank lines or comments that close the section.
            // Entries are in file order, so the last match wins.
            int after = FEntries[section].last;
            for (const Entry& entry : FEntries) {
                if (entry.kind == Kind::Value && entry.section == section)
                    after = entry.last;
            }
            // Without an ending, this line and the new one would run together in the written file.
            if (FLines[after].eol.isEmpty())
                FLines[after].eol = FEol;
            InsertLines(after + 1, *text);
        }
        // Entries hold line numbers and indices of other entries, so they have to be rebuilt once
        // FLines has changed.
        Parse();
        return true;
    }

    // Adds a section for the key at the end, after a blank line; a new file gets the REGEDIT4 header.
    void AddSection(const QStringList& key) {
        if (FLines.isEmpty()) {
            FLines.append({FUtf16 ? QString::fromLatin1(kVersion5Header) : QString::fromLatin1(kVersion4Header), FEol});
            FLines.append({QString(), FEol});
        } else {
            if (FLines.last().eol.isEmpty())
                FLines.last().eol = FEol;
            // A blank line that already ends the file serves as the separator and is not doubled.
            if (!TrimBlanks(FLines.last().text).isEmpty())
                FLines.append({QString(), FEol});
        }
        FLines.append({u'[' + key.join(u'\\') + u']', FEol});
        Parse();
    }

    // Replaces the file atomically; false when the folder or the file cannot be written.
    bool Save(const QString& path) const {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        // QSaveFile writes to a temporary file and commit moves it into place, so a failure before
        // that leaves the old file as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QByteArray bytes = Encode();
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    }

  private:
    struct Line {
        QString text;
        QString eol;
    };
    enum class Kind { Other, Blank, Section, Value };
    // A run of lines that belong together: a section header, a value (with its continuation lines), or
    // anything else, kept as it stands.
    struct Entry {
        Kind kind = Kind::Other;
        int first = 0;
        int last = 0;
        QStringList key;     // Section: the key path, root first.
        bool valid = false;  // Section: a key of a known root (not a deletion).
        int section = -1;    // Value: the index of its section's entry.
        QString name;        // Value.
        FileValue value;     // Value.
    };

    // Splits the content so that Encode can put back the same bytes: the mark goes to FPrefix, an
    // odd last byte to FTail, and each line keeps its own ending, even in a file that mixes them.
    void Decode(const QByteArray& bytes) {
        QString content;
        if (bytes.startsWith("\xFF\xFE")) {
            FUtf16 = true;
            FPrefix = bytes.left(2);
            const qsizetype size = bytes.size() - 2;
            content = FromUtf16LeBytes(bytes.constData() + 2, size);
            if (size % 2 != 0)
                FTail = bytes.right(1);
        } else {
            // The UTF-8 mark is cut off so that the first line can match a header. The rest is
            // still held byte by byte, not decoded as UTF-8.
            if (bytes.startsWith("\xEF\xBB\xBF"))
                FPrefix = bytes.left(3);
            content = QString::fromLatin1(bytes.mid(FPrefix.size()));
        }
        // The fallback for a file without any line break; the first break found below replaces it.
        FEol = FUtf16 ? QStringLiteral("\r\n") : QStringLiteral("\n");
        bool eolFound = false;
        qsizetype start = 0;
        while (start < content.size()) {
            const qsizetype newline = content.indexOf(u'\n', start);
            if (newline < 0) {
                FLines.append({content.sliced(start), QString()});
                break;
            }
            // For "a\r\nb" the line feed is at 2 and the text ends at 1, giving "a" with a
            // two-character ending; the next pass finds no line feed and keeps "b" with an empty
            // one. The test against start keeps the index in range when the first line is empty.
            const qsizetype end = newline > start && content[newline - 1] == u'\r' ? newline - 1 : newline;
            FLines.append({content.sliced(start, end - start), content.sliced(end, newline + 1 - end)});
            if (!eolFound)
                FEol = FLines.last().eol;
            eolFound = true;
            start = newline + 1;
        }
        // Has to be known before Parse, because ParseData asks it how to read string data.
        FUnicodeData = !FLines.isEmpty() && TrimBlanks(FLines.first().text) == QLatin1String(kVersion5Header);
        Parse();
    }

    QByteArray Encode() const {
        QString content;
        for (const Line& line : FLines)
            content += line.text + line.eol;
        QByteArray bytes = FPrefix;
        if (FUtf16) {
            const std::string utf16 = Utf16LeBytes(content);
            bytes.append(utf16.data(), static_cast<qsizetype>(utf16.size()));
        } else {
            // Each character in such a file came from one byte or is ASCII, so nothing is lost
            // here.
            bytes += content.toLatin1();
        }
        return bytes + FTail;
    }

    std::string Bytes(const QString& text) const {
        const QByteArray bytes = FUtf16 ? text.toUtf8() : text.toLatin1();
        return bytes.toStdString();
    }

    // Covers the lines in order and without gaps: a pass takes one line, or a value with its
    // continuation lines. Lines that fit no known form remain Kind::Other and are written back as
    // they stand.
    void Parse() {
        FEntries.clear();
        int section = -1;
        for (int i = 0; i < FLines.size();) {
            Entry entry;
            entry.first = entry.last = i;
            const QStringView text = TrimBlanks(FLines[i].text);
            if (text.isEmpty()) {
                entry.kind = Kind::Blank;
            } else if (text.startsWith(u'[') && text.endsWith(u']')) {
                // The two brackets are different characters, so the text has at least two and the
                // length cannot be negative.
                ParseSection(text.sliced(1, text.size() - 2), entry);
                // The entry is pushed below, so the present size is its index. A deletion or an
                // unknown root becomes the current section too; otherwise its values would fall to
                // the section before it.
                section = static_cast<int>(FEntries.size());
            } else if ((text.startsWith(u'"') || text.startsWith(u'@')) && ParseValue(i, entry)) {
                entry.kind = Kind::Value;
                entry.section = section;
            }
            FEntries.push_back(entry);
            i = entry.last + 1;
        }
    }

    static void ParseSection(QStringView path, Entry& entry) {
        entry.kind = Kind::Section;
        if (path.startsWith(u'-'))
            return;  // a deletion: its values belong to no key
        entry.key = path.toString().split(u'\\');
        // [HKEY_CURRENT_USER\Software\] names the same key as the header without the last
        // backslash.
        if (entry.key.size() > 1 && entry.key.last().isEmpty())
            entry.key.removeLast();
        bool known = false;
        for (const RootName& root : kRootNames)
            known = known || SameName(entry.key.first(), QString::fromLatin1(root.name));
        // A null QString equals an empty one, so this finds the empty name that a doubled
        // backslash leaves. Such a section stays invalid and the lookups pass over it.
        entry.valid = known && !entry.key.contains(QString());
    }

    // Reads the value that starts at line `first`, joining the continuation lines of hex data.
    bool ParseValue(int first, Entry& entry) const {
        // The views below point into this copy, so it has to stay unchanged until the data are
        // taken out.
        QString text = TrimBlanks(FLines[first].text).toString();
        QStringView rest;
        if (text.startsWith(u'@')) {
            rest = QStringView(text).sliced(1);
        } else {
            const std::optional<QString> name = ParseQuoted(text, rest);
            if (!name)
                return false;
            entry.name = *name;
        }
        rest = TrimBlanks(rest);
        if (!rest.startsWith(u'='))
            return false;
        // Neither text has blanks at its end, so the sizes give the position: "A"=dword:1 has 11
        // characters and rest, from the equals sign on, has 8, so the data start at 11 - 8 + 1 =
        // 4.
        const qsizetype dataStart = text.size() - rest.size() + 1;
        QString data = TrimBlanks(QStringView(text).sliced(dataStart)).toString();
        int last = first;
        if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // "hex:01,\" followed by "  02" becomes hex:01,02. On the file's last line the
            // backslash stays in the data, and ParseData then refuses them.
            while (data.endsWith(u'\\') && last + 1 < FLines.size()) {
                data.chop(1);
                data += TrimBlanks(FLines[++last].text);
            }
        }
        const std::optional<FileValue> value = ParseData(data);
        if (!value)
            return false;
        entry.value = *value;
        // Set on success alone: after a failure the entry covers one line and Parse looks at the
        // next line by itself.
        entry.last = last;
        return true;
    }

    // Accepts a quoted text, dword: with up to 8 digits, or hex with an optional type in
    // parentheses. A malformed part or leftover text refuses the whole value, and its line is then
    // kept as Kind::Other.
    std::optional<FileValue> ParseData(QStringView data) const {
        if (data.startsWith(u'"')) {
            QStringView rest;
            const std::optional<QString> text = ParseQuoted(data, rest);
            if (!text || !TrimBlanks(rest).isEmpty())
                return std::nullopt;
            // The terminator is not in the file and is added here: "ab" becomes 61 62 00, the form
            // WriteString passes on as well.
            return FileValue{REG_SZ, Bytes(*text) + '\0'};
        }
        if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const std::optional<std::uint32_t> number = ParseHex(TrimBlanks(data.sliced(6)), 8);
            if (!number)
                return std::nullopt;
            return FileValue{REG_DWORD, LittleEndian(*number)};
        }
        if (!data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive))
            return std::nullopt;
        // Without parentheses the data are binary; hex(2): replaces the type with the number
        // inside, read as hexadecimal.
        FileValue value{REG_BINARY, {}};
        QStringView bytes = data.sliced(3);
        if (bytes.startsWith(u'(')) {
            const qsizetype close = bytes.indexOf(u')');
            if (close < 0)
                return std::nullopt;
            const std::optional<std::uint32_t> type = ParseHex(bytes.sliced(1, close - 1), 8);
            if (!type)
                return std::nullopt;
            value.type = *type;
            bytes = bytes.sliced(close + 1);
        }
        if (!bytes.startsWith(u':'))
            return std::nullopt;
        bytes = TrimBlanks(bytes.sliced(1));
        // Nothing after the colon is a value with empty data, but a comma with nothing after it
        // makes an empty item, which ParseHex refuses.
        if (!bytes.isEmpty()) {
            for (QStringView item : bytes.split(u',')) {
                const std::optional<std::uint32_t> byte = ParseHex(TrimBlanks(item), 2);
                if (!byte)
                    return std::nullopt;
                value.data += static_cast<char>(*byte);
            }
        }
        // In a version 5 export the string types hold UTF-16LE; the store's texts are 8-bit.
        if (FUnicodeData && (value.type == REG_SZ || value.type == REG_EXPAND_SZ)) {
            // The terminator is converted along with the text: 61 00 00 00 becomes 61 00.
            const QString text = FromUtf16LeBytes(value.data.data(), static_cast<qsizetype>(value.data.size()));
            value.data = text.toUtf8().toStdString();
        }
        return value;
    }

    // The lines of a value; nothing when the file's encoding cannot hold its name or text.
    std::optional<QStringList> FormatValue(const QString& name, const FileValue& value) const {
        // A name has to fit on one line, and there is no escape for a line break.
        if (name.contains(u'\n') || name.contains(u'\r'))
            return std::nullopt;
        // The empty name is the key's default value, which ParseValue reads back from a bare @.
        const QString head = (name.isEmpty() ? QStringLiteral("@") : Quoted(name)) + u'=';
        if (value.type == REG_DWORD && value.data.size() == 4) {
            // Starts at the highest byte, so the bytes ff 00 00 00 give 255, written as
            // dword:000000ff. Data of another length go on to the hex(4): form below, which keeps
            // their exact size.
            std::uint32_t number = 0;
            for (int i = 3; i >= 0; --i)
                number = number << 8 | static_cast<unsigned char>(value.data[i]);
            return QStringList{head + QStringLiteral("dword:%1").arg(number, 8, 16, QChar(u'0'))};
        }
        std::string bytes = value.data;
        if (value.type == REG_SZ) {
            // The quoted form ends at the first zero byte, and reading it back adds one
            // terminator. Data without a zero byte are taken whole.
            const std::string text = value.data.substr(0, value.data.find('\0'));
            // A line break cannot stand in a quoted text, so such a text is written as hex(1).
            if (text.find_first_of("\r\n") == std::string::npos) {
                const std::optional<QString> fileText = Text(text);
                if (!fileText)
                    return std::nullopt;
                return QStringList{head + Quoted(*fileText)};
            }
        }
        if (FUnicodeData && (value.type == REG_SZ || value.type == REG_EXPAND_SZ)) {
            if (!IsValidUtf8(bytes))
                return std::nullopt;
            // Undoes the conversion that ParseData makes for the same types, terminator included.
            bytes = Utf16LeBytes(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
        QStringList lines;
        QString line = head + (value.type == REG_BINARY ? QStringLiteral("hex:")
                                                        : QStringLiteral("hex(%1):").arg(value.type, 0, 16));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            QString item =
                QStringLiteral("%1").arg(static_cast<uint>(static_cast<unsigned char>(bytes[i])), 2, 16, QChar(u'0'));
            if (i + 1 < bytes.size())
                item += u',';
            // Lines wrap before column 80 as in the exports, continued by a backslash.
            if (line.size() + item.size() > 77) {
                // Items before the last carry their comma, so the break never splits a byte and
                // the reader can simply join the pieces. The backslash is at most the 78th
                // character, unless a long name alone already takes the first line further.
                lines.append(line + u'\\');
                line = QStringLiteral("  ");
            }
            line += item;
        }
        // Without any bytes this is just the name and the type, which reads back as empty data.
        lines.append(line);
        return lines;
    }

    // Searches from the end, so the last definition wins even when the key has several sections.
    // Values before the first section, or in a section that is not valid, are passed over. The
    // index holds until the next Parse.
    int FindValueEntry(const QStringList& key, const QString& name) const {
        for (int i = static_cast<int>(FEntries.size()) - 1; i >= 0; --i) {
            const Entry& entry = FEntries[i];
            if (entry.kind != Kind::Value || entry.section < 0 || !SameName(entry.name, name))
                continue;
            const Entry& section = FEntries[entry.section];
            if (section.valid && SameKey(section.key, key))
                return i;
        }
        return -1;
    }

    int LastSection(const QStringList& key) const {
        for (int i = static_cast<int>(FEntries.size()) - 1; i >= 0; --i) {
            const Entry& entry = FEntries[i];
            if (entry.kind == Kind::Section && entry.valid && SameKey(entry.key, key))
                return i;
        }
        return -1;
    }

    void InsertLines(int at, const QStringList& texts) {
        for (qsizetype i = 0; i < texts.size(); ++i)
            FLines.insert(at + i, Line{texts[i], FEol});
    }

    State FState = State::Unreadable;
    bool FUtf16 = false;                  // UTF-16LE text after a byte-order mark
    bool FUnicodeData = false;            // a version 5 export, whose string data are UTF-16LE
    QByteArray FPrefix;                   // the byte-order mark, if any
    QByteArray FTail;                     // an odd last byte of a UTF-16 file
    QString FEol = QStringLiteral("\n");  // the line ending for new lines: the file's first
    QList<Line> FLines;
    std::vector<Entry> FEntries;
};

// The key's path in the file's text, root first; nothing when the file cannot name it.
std::optional<QStringList> FileKey(const RegFile& file, HKEY root, const std::vector<std::string>& names) {
    const char* rootName = NameOfRoot(root);
    if (rootName == nullptr)
        return std::nullopt;
    QStringList key{QString::fromLatin1(rootName)};
    for (const std::string& name : names) {
        // A name that the file cannot hold fails the whole key, instead of being altered into one
        // that might match another key.
        const std::optional<QString> text = file.Text(name);
        if (!text)
            return std::nullopt;
        key.append(*text);
    }
    return key;
}

QString DecodedPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The format has to contain %s, since replace throws on a position that was not found. Only its
// first occurrence is replaced, so percent signs in the name come through as they are.
ERegistryException RegistryError(const char* format, const std::string& name) {
    std::string text = format;
    text.replace(text.find("%s"), 2, name);
    return ERegistryException(text);
}

}  // namespace

std::string RegistryFilePath() {
    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules ask.
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    // With XDG_CONFIG_HOME set to /tmp/c the file is /tmp/c/quorvel/registry.reg; an empty setting
    // falls back to .config in the home folder.
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + "/.config";
    return QFile::encodeName(base + "/quorvel/registry.reg").toStdString();
}

// The path is worked out when the object is made; the methods below do not look at the environment
// again.
TRegistry::TRegistry() : FFileName(RegistryFilePath()) {}

// The open key's names are relative to the root and would mean another key under a new one, so a
// change closes it. Setting the same root again leaves it open.
void TRegistry::SetRootKey(HKEY rootKey) {
    if (rootKey == FRootKey)
        return;
    CloseKey();
    FRootKey = rootKey;
}

// A leading backslash starts at the root, any other path at the open key if there is one: with
// Software\A open, B means Software\A\B and \B means B. The open key is replaced only on success,
// so after a false result the earlier one is still open.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::vector<std::string> names;
    std::string path = key;
    if (!path.empty() && path.front() == '\\') {
        path.erase(0, 1);
    } else if (FCurrentKey) {
        names = *FCurrentKey;
    }
    if (!path.empty()) {
        if (path.back() == '\\')
            path.pop_back();
        std::size_t start = 0;
        while (true) {
            const std::size_t end = path.find('\\', start);
            const std::string name = path.substr(start, end == std::string::npos ? end : end - start);
            // Comes from a doubled backslash inside the path; a single one at the end has been
            // dropped above.
            if (name.empty())
                return false;
            names.push_back(name);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    const QString fileName = DecodedPath(FFileName);
    // A missing file is no failure here: a root key opens without one, and AddSection can start a
    // new file for any other.
    RegFile file(fileName);
    if (file.state() == RegFile::State::Unreadable)
        return false;
    const std::optional<QStringList> fileKey = FileKey(file, FRootKey, names);
    if (!fileKey)
        return false;
    if (!file.KeyExists(*fileKey)) {
        // An empty path means the open key or the root, so it creates nothing: if the open key has
        // gone from the file, this fails even with canCreate.
        if (!canCreate || key.empty())
            return false;
        file.AddSection(*fileKey);
        if (!file.Save(fileName))
            return false;
    }
    CloseKey();
    FCurrentKey = std::move(names);
    return true;
}

void TRegistry::CloseKey() {
    FCurrentKey.reset();
}

std::string TRegistry::CurrentPath() const {
    std::string path;
    if (!FCurrentKey)
        return path;
    // The root's name is not part of the path, so the result is empty both for an open root and
    // when no key is open.
    for (const std::string& name : *FCurrentKey)
        path += (path.empty() ? "" : "\\") + name;
    return path;
}

// Loads the file on each call and so sees changes made since the key was opened. The empty result
// stands alike for no open key, a file that is missing or cannot be read, and an absent value.
std::optional<TRegistry::StoredValue> TRegistry::QueryValue(const std::string& name) const {
    if (!FCurrentKey)
        return std::nullopt;
    const RegFile file(DecodedPath(FFileName));
    if (file.state() != RegFile::State::Read)
        return std::nullopt;
    const std::optional<QStringList> key = FileKey(file, FRootKey, *FCurrentKey);
    const std::optional<QString> valueName = file.Text(name);
    if (!key || !valueName)
        return std::nullopt;
    const std::optional<FileValue> value = file.Find(*key, *valueName);
    if (!value)
        return std::nullopt;
    return StoredValue{value->type, value->data};
}

bool TRegistry::ValueExists(const std::string& name) const {
    return QueryValue(name).has_value();
}

// rdUnknown stands both for an absent value and for a type not listed here, such as hex(7):;
// ValueExists tells the two apart.
TRegDataType TRegistry::GetDataType(const std::string& name) const {
    const std::optional<StoredValue> value = QueryValue(name);
    if (!value)
        return TRegDataType::rdUnknown;
    switch (value->type) {
        case REG_SZ:
            return TRegDataType::rdString;
        case REG_EXPAND_SZ:
            return TRegDataType::rdExpandString;
        case REG_DWORD:
            return TRegDataType::rdInteger;
        case REG_BINARY:
            return TRegDataType::rdBinary;
        default:
            return TRegDataType::rdUnknown;
    }
}

TRegistry::StoredValue TRegistry::GetValue(const std::string& name) const {
    std::optional<StoredValue> value = QueryValue(name);
    if (!value)
        throw RegistryError("Failed to get data for '%s'", name);
    return std::move(*value);
}

int TRegistry::ReadInteger(const std::string& name) const {
    const StoredValue value = GetValue(name);
    if (value.type != REG_DWORD)
        throw RegistryError("Invalid data type for '%s'", name);
    // Shorter data fill the low bytes, as a four-byte buffer would take them.
    if (value.data.size() > 4)
        throw RegistryError("Failed to get data for '%s'", name);
    // Runs from the last byte to the first: the data 34 12 give 0x12 and then 0x1234. Empty data
    // give 0.
    std::uint32_t number = 0;
    for (std::size_t i = value.data.size(); i-- > 0;)
        number = number << 8 | static_cast<unsigned char>(value.data[i]);
    // The upper half of the range comes out negative: dword:ffffffff reads as -1, which is how
    // WriteInteger stores -1.
    return static_cast<int>(number);
}

bool TRegistry::ReadBool(const std::string& name) const {
    return ReadInteger(name) != 0;
}

std::string TRegistry::ReadString(const std::string& name) const {
    const StoredValue value = GetValue(name);
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ)
        throw RegistryError("Invalid data type for '%s'", name);
    // Data without a terminator are returned whole, since substr takes npos as the end of the
    // text.
    return value.data.substr(0, value.data.find('\0'));
}

// Reads, changes and replaces the whole file for one value. The refusals below throw the same
// exception, whatever the cause.
void TRegistry::PutValue(const std::string& name, std::uint32_t type, const std::string& data) {
    const auto refused = [&] { return RegistryError("Failed to set data for '%s'", name); };
    if (!FCurrentKey)
        throw refused();
    const QString fileName = DecodedPath(FFileName);
    RegFile file(fileName);
    // An unreadable file is never replaced: what it holds would be lost.
    if (file.state() == RegFile::State::Unreadable)
        throw refused();
    const std::optional<QStringList> key = FileKey(file, FRootKey, *FCurrentKey);
    const std::optional<QString> valueName = file.Text(name);
    // A key removed from the file since it was opened takes no values.
    if (!key || !valueName || !file.KeyExists(*key))
        throw refused();
    // Set works in memory and the file changes when Save commits, so a refusal by either leaves
    // the stored values as they were.
    if (!file.Set(*key, *valueName, FileValue{type, data}) || !file.Save(fileName))
        throw refused();
}

void TRegistry::WriteInteger(const std::string& name, int value) {
    PutValue(name, REG_DWORD, LittleEndian(static_cast<std::uint32_t>(value)));
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

// Cuts the text at its first zero byte and adds exactly one terminator, so ReadString returns the
// part before the cut.
void TRegistry::WriteString(const std::string& name, const std::string& value) {
    PutValue(name, REG_SZ, value.substr(0, value.find('\0')) + '\0');
}

}  // namespace quorvel
