#include "system/RegistryFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringView>
#include <cerrno>
#include <cstring>

#include "core/Formatting.h"
#include "core/TextDecoding.h"

namespace quorvel {

namespace {

constexpr char kVersion4Header[] = "REGEDIT4";
constexpr char kVersion5Header[] = "Windows Registry Editor Version 5.00";

constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                      "HKEY_CURRENT_CONFIG"};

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
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (!SameName(key[i], prefix[i]))
            return false;
    }
    return true;
}

bool SameKey(const QStringList& a, const QStringList& b) {
    return a.size() == b.size() && KeyStartsWith(a, b);
}

QStringView TrimBlanks(QStringView s) {
    return TrimView(s);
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
        if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u'"'))
            ++i;
        result += text[i];
    }
    return std::nullopt;
}

QString Quoted(const QString& text) {
    QString result = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            result += u'\\';
        result += c;
    }
    return result + u'"';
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

QString FromUtf16LeBytes(const char* data, qsizetype size) {
    QString text(size / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < size / 2; ++i) {
        const auto low = static_cast<unsigned char>(data[2 * i]);
        const auto high = static_cast<unsigned char>(data[2 * i + 1]);
        text[i] = QChar(static_cast<char16_t>(low | (high << 8)));
    }
    return text;
}

// Windows-1252 bytes as UTF-8 text, every byte a character.
std::string AnsiToUtf8(const std::string& bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[static_cast<qsizetype>(i)] = QChar(Windows1252ToUnicode(static_cast<unsigned char>(bytes[i])));
    return text.toUtf8().toStdString();
}

// A text as Windows-1252 bytes; nothing when the code page lacks one of its characters.
std::optional<QByteArray> TextToAnsi(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const std::optional<unsigned char> byte = UnicodeToWindows1252(c.unicode());
        if (!byte)
            return std::nullopt;
        bytes += static_cast<char>(*byte);
    }
    return bytes;
}

// A write that was killed leaves its temporary file (the file's name, a dot and six letters or digits) behind.
// The next successful write removes those of the file's folder that are more than a minute old; a younger one
// may belong to a write still going on.
void RemoveLeftovers(const QFileInfo& file) {
    const QRegularExpression temporary(
        QStringLiteral("\\A%1\\.[A-Za-z0-9]{6}\\z").arg(QRegularExpression::escape(file.fileName())));
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList entries =
        QDir(file.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (temporary.match(entry.fileName()).hasMatch() && entry.lastModified() < stale)
            QFile::remove(entry.absoluteFilePath());
    }
}

// The system's reason why the file cannot be used for `access` (R_OK, W_OK), where Qt words its own; Qt's
// text when the system has none.
QString SystemReason(const QString& path, int access, const QString& qtReason) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return qtReason;
    if (S_ISDIR(info.st_mode))
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    if (::access(name.constData(), access) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return qtReason;
}

}  // namespace

std::string DwordData(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

TRegistryFile::TRegistryFile(const QByteArray& bytes) : FState(TState::Read) {
    Decode(bytes);
}

TRegistryFile TRegistryFile::Load(const QString& path) {
    TRegistryFile result;
    if (!QFileInfo::exists(path))
        return result;
    result.FState = TState::Unreadable;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            TRegistryFile read(bytes);
            // Someone else's file, or a damaged one: what it holds is not ours to add to.
            if (bytes.isEmpty() || read.HasExportHeader())
                return read;
            // The reason says how an export begins: a file started by hand most often lacks just that line.
            result.FError =
                path + QStringLiteral(": the file is not a registry export; its first line must be %1 or %2")
                           .arg(QLatin1String(kVersion4Header), QLatin1String(kVersion5Header));
            return result;
        }
    }
    result.FError = path + QStringLiteral(": ") + SystemReason(path, R_OK, file.errorString());
    return result;
}

bool TRegistryFile::HasExportHeader() const {
    if (FLines.isEmpty())
        return false;
    const QStringView first = TrimBlanks(FLines.first().text);
    return first == QLatin1String(kVersion4Header) || first == QLatin1String(kVersion5Header);
}

std::optional<QString> TRegistryFile::Text(const std::string& bytes) const {
    if (!IsValidUtf8(bytes))
        return std::nullopt;
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (FAnsi && !TextToAnsi(text))
        return std::nullopt;
    return text;
}

std::optional<QStringList> TRegistryFile::FileKey(const TRegFileKey& key) const {
    QStringList names;
    for (const std::string& name : key) {
        const std::optional<QString> text = Text(name);
        if (!text)
            return std::nullopt;
        names.append(*text);
    }
    return names;
}

bool TRegistryFile::KeyExists(const TRegFileKey& key) const {
    const std::optional<QStringList> names = FileKey(key);
    if (!names)
        return false;
    if (names->size() == 1)
        return true;
    for (const Entry& entry : FEntries) {
        if (entry.kind == Kind::Section && entry.valid && KeyStartsWith(entry.key, *names))
            return true;
    }
    return false;
}

std::optional<TRegFileValue> TRegistryFile::Find(const TRegFileKey& key, const std::string& name) const {
    const std::optional<QStringList> names = FileKey(key);
    const std::optional<QString> valueName = Text(name);
    if (!names || !valueName)
        return std::nullopt;
    const int index = FindValueEntry(*names, *valueName);
    if (index < 0)
        return std::nullopt;
    return FEntries[index].value;
}

bool TRegistryFile::Set(const TRegFileKey& key, const std::string& name, const TRegFileValue& value) {
    const std::optional<QStringList> names = FileKey(key);
    const std::optional<QString> valueName = Text(name);
    if (!names || !valueName)
        return false;
    const std::optional<QStringList> text = FormatValue(*valueName, value);
    if (!text)
        return false;
    const int index = FindValueEntry(*names, *valueName);
    if (index >= 0) {
        const Entry& entry = FEntries[index];
        const QString lastEol = FLines[entry.last].eol;
        FLines.remove(entry.first, entry.last - entry.first + 1);
        InsertLines(entry.first, *text);
        FLines[entry.first + text->size() - 1].eol = lastEol;
    } else {
        int section = LastSection(*names);
        if (section < 0) {
            AddSection(*names);
            section = LastSection(*names);
        }
        int after = FEntries[section].last;
        for (const Entry& entry : FEntries) {
            if (entry.kind == Kind::Value && entry.section == section)
                after = entry.last;
        }
        if (FLines[after].eol.isEmpty())
            FLines[after].eol = FEol;
        InsertLines(after + 1, *text);
    }
    Parse();
    return true;
}

bool TRegistryFile::AddKey(const TRegFileKey& key) {
    const std::optional<QStringList> names = FileKey(key);
    if (!names)
        return false;
    AddSection(*names);
    return true;
}

void TRegistryFile::AddSection(const QStringList& key) {
    if (FLines.isEmpty()) {
        FLines.append({FUtf16 ? QString::fromLatin1(kVersion5Header) : QString::fromLatin1(kVersion4Header), FEol});
        FLines.append({QString(), FEol});
    } else {
        if (FLines.last().eol.isEmpty())
            FLines.last().eol = FEol;
        if (!TrimBlanks(FLines.last().text).isEmpty())
            FLines.append({QString(), FEol});
    }
    FLines.append({u'[' + key.join(u'\\') + u']', FEol});
    Parse();
}

bool TRegistryFile::Save(const QString& path, QString& failure) const {
    const QFileInfo info(path);
    const auto fail = [&](const QString& reason) {
        failure = path + QStringLiteral(": ") + reason;
        return false;
    };
    if (!QDir().mkpath(info.absolutePath())) {
        const int error = errno;
        // A file where the folder belongs: mkdir says only that the name exists.
        const QFileInfo folder(info.absolutePath());
        return fail(QString::fromLocal8Bit(std::strerror(folder.exists() && !folder.isDir() ? ENOTDIR : error)));
    }
    QSaveFile file(path);
    // Unbuffered: QSaveFile::commit() does not see a write error that shows only when its buffer is flushed,
    // and a full disk would leave an empty file in place of the old one. Each write reports its own error,
    // and a short write is continued until the system says why it cannot go on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(SystemReason(path, W_OK, file.errorString()));
    const std::optional<QByteArray> encoded = EncodeChecked();
    if (!encoded)
        return fail(QStringLiteral("the file's character encoding cannot hold its text"));
    const QByteArray& bytes = *encoded;
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return fail(reason);
        }
        done += written;
    }
    if (!file.commit())
        return fail(file.errorString());
    RemoveLeftovers(info);
    return true;
}

void TRegistryFile::Decode(const QByteArray& bytes) {
    QString content;
    if (bytes.startsWith("\xFF\xFE")) {
        FUtf16 = true;
        FPrefix = bytes.left(2);
        const qsizetype size = bytes.size() - 2;
        content = FromUtf16LeBytes(bytes.constData() + 2, size);
        if (size % 2 != 0)
            FTail = bytes.right(1);
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            FPrefix = bytes.left(3);
        // An export written on Windows is in its ANSI code page; what is not UTF-8 is read as Windows-1252,
        // and written back so, which keeps every byte that a write does not replace.
        const std::string_view body(bytes.constData() + FPrefix.size(),
                                    static_cast<std::size_t>(bytes.size() - FPrefix.size()));
        FAnsi = !IsValidUtf8(body);
        content = QString::fromStdU16String(DecodeText(body));
    }
    FEol = FUtf16 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    bool eolFound = false;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype newline = content.indexOf(u'\n', start);
        if (newline < 0) {
            FLines.append({content.sliced(start), QString()});
            break;
        }
        const qsizetype end = newline > start && content[newline - 1] == u'\r' ? newline - 1 : newline;
        FLines.append({content.sliced(start, end - start), content.sliced(end, newline + 1 - end)});
        if (!eolFound)
            FEol = FLines.last().eol;
        eolFound = true;
        start = newline + 1;
    }
    FUnicodeData = !FLines.isEmpty() && TrimBlanks(FLines.first().text) == QLatin1String(kVersion5Header);
    Parse();
}

QByteArray TRegistryFile::Encode() const {
    return EncodeChecked().value_or(QByteArray());
}

std::optional<QByteArray> TRegistryFile::EncodeChecked() const {
    QString content;
    for (const Line& line : FLines)
        content += line.text + line.eol;
    QByteArray bytes = FPrefix;
    if (FUtf16) {
        const std::string utf16 = Utf16LeBytes(content);
        bytes.append(utf16.data(), static_cast<qsizetype>(utf16.size()));
    } else if (FAnsi) {
        // Every character came from a byte or passed Text(), so each should have its byte; if one had not,
        // nothing is written rather than a file with a character lost.
        const std::optional<QByteArray> ansi = TextToAnsi(content);
        if (!ansi)
            return std::nullopt;
        bytes += *ansi;
    } else {
        bytes += content.toUtf8();
    }
    return bytes + FTail;
}

std::string TRegistryFile::Bytes(const QString& text) {
    return text.toUtf8().toStdString();
}

void TRegistryFile::Parse() {
    FEntries.clear();
    int section = -1;
    for (int i = 0; i < FLines.size();) {
        Entry entry;
        entry.first = entry.last = i;
        const QStringView text = TrimBlanks(FLines[i].text);
        if (text.isEmpty()) {
            entry.kind = Kind::Blank;
        } else if (text.startsWith(u'[') && text.endsWith(u']')) {
            ParseSection(text.sliced(1, text.size() - 2), entry);
            section = static_cast<int>(FEntries.size());
        } else if ((text.startsWith(u'"') || text.startsWith(u'@')) && ParseValue(i, entry)) {
            entry.kind = Kind::Value;
            entry.section = section;
        }
        FEntries.push_back(entry);
        i = entry.last + 1;
    }
}

void TRegistryFile::ParseSection(QStringView path, Entry& entry) {
    entry.kind = Kind::Section;
    if (path.startsWith(u'-'))
        return;  // a deletion: its values belong to no key
    entry.key = path.toString().split(u'\\');
    if (entry.key.size() > 1 && entry.key.last().isEmpty())
        entry.key.removeLast();
    bool known = false;
    for (const char* root : kRootNames)
        known = known || SameName(entry.key.first(), QString::fromLatin1(root));
    entry.valid = known && !entry.key.contains(QString());
}

// Reads the value that starts at line `first`, joining the continuation lines of hex data.
bool TRegistryFile::ParseValue(int first, Entry& entry) const {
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
    const qsizetype dataStart = text.size() - rest.size() + 1;
    QString data = TrimBlanks(QStringView(text).sliced(dataStart)).toString();
    int last = first;
    if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        while (data.endsWith(u'\\') && last + 1 < FLines.size()) {
            data.chop(1);
            data += TrimBlanks(FLines[++last].text);
        }
    }
    const std::optional<TRegFileValue> value = ParseData(data);
    if (!value)
        return false;
    entry.value = *value;
    entry.last = last;
    return true;
}

std::optional<TRegFileValue> TRegistryFile::ParseData(QStringView data) const {
    if (data.startsWith(u'"')) {
        QStringView rest;
        const std::optional<QString> text = ParseQuoted(data, rest);
        if (!text || !TrimBlanks(rest).isEmpty())
            return std::nullopt;
        return TRegFileValue{REG_SZ, Bytes(*text) + '\0'};
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const std::optional<std::uint32_t> number = ParseHex(TrimBlanks(data.sliced(6)), 8);
        if (!number)
            return std::nullopt;
        return TRegFileValue{REG_DWORD, DwordData(*number)};
    }
    if (!data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive))
        return std::nullopt;
    TRegFileValue value{REG_BINARY, {}};
    QStringView bytes = data.sliced(3);
    if (bytes.startsWith(u'(')) {
        const qsizetype close = bytes.indexOf(u')');
        if (close < 0)
            return std::nullopt;
        const std::optional<std::uint32_t> type = ParseHex(bytes.sliced(1, close - 1), 8);
        if (!type)
            return std::nullopt;
        value.Type = *type;
        bytes = bytes.sliced(close + 1);
    }
    if (!bytes.startsWith(u':'))
        return std::nullopt;
    bytes = TrimBlanks(bytes.sliced(1));
    if (!bytes.isEmpty()) {
        for (QStringView item : bytes.split(u',')) {
            const std::optional<std::uint32_t> byte = ParseHex(TrimBlanks(item), 2);
            if (!byte)
                return std::nullopt;
            value.Data += static_cast<char>(*byte);
        }
    }
    // The string types hold UTF-16LE in a version 5 export, and the ANSI code page in a Windows-1252 one;
    // the store's texts are UTF-8.
    if (value.Type == REG_SZ || value.Type == REG_EXPAND_SZ) {
        if (FUnicodeData) {
            const QString text = FromUtf16LeBytes(value.Data.data(), static_cast<qsizetype>(value.Data.size()));
            value.Data = text.toUtf8().toStdString();
        } else if (FAnsi) {
            value.Data = AnsiToUtf8(value.Data);
        }
    }
    return value;
}

// The lines of a value; nothing when the file's encoding cannot hold its name or text.
std::optional<QStringList> TRegistryFile::FormatValue(const QString& name, const TRegFileValue& value) const {
    if (name.contains(u'\n') || name.contains(u'\r'))
        return std::nullopt;
    const QString head = (name.isEmpty() ? QStringLiteral("@") : Quoted(name)) + u'=';
    if (value.Type == REG_DWORD && value.Data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = number << 8 | static_cast<unsigned char>(value.Data[i]);
        return QStringList{head + QStringLiteral("dword:%1").arg(number, 8, 16, QChar(u'0'))};
    }
    std::string bytes = value.Data;
    if (value.Type == REG_SZ) {
        const std::string text = value.Data.substr(0, value.Data.find('\0'));
        // A line break cannot stand in a quoted text, so such a text is written as hex(1).
        if (text.find_first_of("\r\n") == std::string::npos) {
            if (const std::optional<QString> fileText = Text(text))
                return QStringList{head + Quoted(*fileText)};
            // Bytes that are no UTF-8 text keep a UTF-8 file valid only as hex data.
            if (FUtf16 || FAnsi)
                return std::nullopt;
        }
    }
    if ((FUnicodeData || FAnsi) && (value.Type == REG_SZ || value.Type == REG_EXPAND_SZ)) {
        if (!IsValidUtf8(bytes))
            return std::nullopt;
        const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (FUnicodeData) {
            bytes = Utf16LeBytes(text);
        } else {
            const std::optional<QByteArray> ansi = TextToAnsi(text);
            if (!ansi)
                return std::nullopt;
            bytes = ansi->toStdString();
        }
    }
    QStringList lines;
    QString line =
        head + (value.Type == REG_BINARY ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(value.Type, 0, 16));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        QString item =
            QStringLiteral("%1").arg(static_cast<uint>(static_cast<unsigned char>(bytes[i])), 2, 16, QChar(u'0'));
        if (i + 1 < bytes.size())
            item += u',';
        // Lines wrap before column 80 as in the exports, continued by a backslash.
        if (line.size() + item.size() > 77) {
            lines.append(line + u'\\');
            line = QStringLiteral("  ");
        }
        line += item;
    }
    lines.append(line);
    return lines;
}

int TRegistryFile::FindValueEntry(const QStringList& key, const QString& name) const {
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

int TRegistryFile::LastSection(const QStringList& key) const {
    for (int i = static_cast<int>(FEntries.size()) - 1; i >= 0; --i) {
        const Entry& entry = FEntries[i];
        if (entry.kind == Kind::Section && entry.valid && SameKey(entry.key, key))
            return i;
    }
    return -1;
}

void TRegistryFile::InsertLines(int at, const QStringList& texts) {
    for (qsizetype i = 0; i < texts.size(); ++i)
        FLines.insert(at + i, Line{texts[i], FEol});
}

}  // namespace quorvel
