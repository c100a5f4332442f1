#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// The registry's value types as an export file writes them.
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;

// A value as an export file defines it; the data of the string types are 8-bit text with their terminator.
struct TRegFileValue {
    std::uint32_t Type = 0;
    std::string Data;
};

// The data of a REG_DWORD: the value's four bytes, least significant first.
std::string DwordData(std::uint32_t value);

// A key as an export file names it: the root's name ("HKEY_LOCAL_MACHINE"), then the names below it.
using TRegFileKey = std::vector<std::string>;

// One registry export file (REGEDIT4 in UTF-8 or, when its bytes are not UTF-8, in Windows-1252; or a
// "Windows Registry Editor Version 5.00" export in UTF-16LE) in memory. Texts given and returned are UTF-8. Lines keep
// their exact text and line ending, so writing the file back changes only the lines of the value or key that was set.
class TRegistryFile {
  public:
    enum class TState { Missing, Read, Unreadable };

    // A new, empty file.
    TRegistryFile() = default;
    // The file that these bytes make.
    explicit TRegistryFile(const QByteArray& bytes);
    // Reads the file at the path; a file that is not there is Missing, one that cannot be read Unreadable. So
    // is a file that holds something but not a registry export (no export header on its first line): it is
    // someone else's or damaged, and must not be written to.
    static TRegistryFile Load(const QString& path);

    TState State() const { return FState; }
    // Why an Unreadable file could not be read: its path and the system's reason.
    const QString& Error() const { return FError; }

    // Whether the first line is a registry export's header, "REGEDIT4" or "Windows Registry Editor Version 5.00".
    bool HasExportHeader() const;

    // A root key always exists; any other exists when a section names it or a key below it.
    bool KeyExists(const TRegFileKey& key) const;
    // The value's last definition in the key's sections, which is the one that counts.
    std::optional<TRegFileValue> Find(const TRegFileKey& key, const std::string& name) const;
    // Sets the value in place of its last definition, or adds it at the end of the key's last section
    // (adding the section when the key has none). False, changing nothing, when the file cannot hold it.
    bool Set(const TRegFileKey& key, const std::string& name, const TRegFileValue& value);
    // Adds a section for the key at the end, after a blank line; a new file gets the REGEDIT4 header.
    // False, changing nothing, when the file cannot name the key.
    bool AddKey(const TRegFileKey& key);

    // The file's bytes.
    QByteArray Encode() const;
    // Replaces the file at the path atomically, then removes stale temporary files of earlier writes that
    // were killed. False, with the path and the system's reason in `failure`, when the folder or the file
    // cannot be written; the old file then stays as it was.
    bool Save(const QString& path, QString& failure) const;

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
        QStringList key;      // Section: the key path, root first.
        bool valid = false;   // Section: a key of a known root (not a deletion).
        int section = -1;     // Value: the index of its section's entry.
        QString name;         // Value.
        TRegFileValue value;  // Value.
    };

    // A caller's UTF-8 text as the file's text; nothing when it is no UTF-8 or the file's encoding cannot hold it.
    std::optional<QString> Text(const std::string& bytes) const;
    std::optional<QStringList> FileKey(const TRegFileKey& key) const;
    static std::string Bytes(const QString& text);
    void Decode(const QByteArray& bytes);
    std::optional<QByteArray> EncodeChecked() const;
    void Parse();
    static void ParseSection(QStringView path, Entry& entry);
    bool ParseValue(int first, Entry& entry) const;
    std::optional<TRegFileValue> ParseData(QStringView data) const;
    std::optional<QStringList> FormatValue(const QString& name, const TRegFileValue& value) const;
    int FindValueEntry(const QStringList& key, const QString& name) const;
    int LastSection(const QStringList& key) const;
    void AddSection(const QStringList& key);
    void InsertLines(int at, const QStringList& texts);

    TState FState = TState::Missing;
    QString FError;
    bool FUtf16 = false;                  // UTF-16LE text after a byte-order mark
    bool FAnsi = false;                   // Windows-1252 text: a REGEDIT4 file that is not valid UTF-8
    bool FUnicodeData = false;            // a version 5 export, whose string data are UTF-16LE
    QByteArray FPrefix;                   // the byte-order mark, if any
    QByteArray FTail;                     // an odd last byte of a UTF-16 file
    QString FEol = QStringLiteral("\n");  // the line ending for new lines: the file's first
    QList<Line> FLines;
    std::vector<Entry> FEntries;
};

}  // namespace quorvel
