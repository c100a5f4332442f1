/*
 * Keeps registry-style keys and values in a single file. Opening a key loads that file and holds
 * the parsed result as a snapshot, from which later reads are answered without going back to the
 * disk. A write loads the file afresh, changes one value, saves it and makes the result the new
 * snapshot. Writes and reads by value name need a key opened first. The query methods return
 * nothing for a missing value, while the typed read and write methods throw.
 */
#include "system/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "core/Errors.h"
#include "system/RegistryFile.h"

namespace quorvel {

namespace {

struct RootName {
    HKEY key;
    const char* name;
};
constexpr RootName kRootNames[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},     {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},   {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};

// A root outside the table gives null, which FileKey turns into "no key"; lookups then find
// nothing and OpenKey fails.
const char* NameOfRoot(HKEY key) {
    for (const RootName& root : kRootNames) {
        if (root.key == key)
            return root.name;
    }
    return nullptr;
}

// The key as the file names it, root first; nothing for a root the file cannot name.
std::optional<TRegFileKey> FileKey(HKEY root, const std::vector<std::string>& names) {
    const char* rootName = NameOfRoot(root);
    if (rootName == nullptr)
        return std::nullopt;
    TRegFileKey key{rootName};
    key.insert(key.end(), names.begin(), names.end());
    return key;
}

// Adds the names of a key path below the root (names separated by single backslashes, one trailing backslash
// allowed); false when a name is empty.
bool AppendKeyNames(std::string path, std::vector<std::string>& names) {
    // An empty path adds nothing and succeeds, so the names already collected stand for the key.
    if (path.empty())
        return true;
    // Only one backslash goes: "A\" gives A, while "A\\" and a lone "\" still leave an empty name
    // and fail below.
    if (path.back() == '\\')
        path.pop_back();
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        // For "A\B" the first round takes A and moves start to 2; the second finds no separator
        // and takes the rest, B.
        const std::string name = path.substr(start, end == std::string::npos ? end : end - start);
        // Names before the empty one are already in the list by now, so a caller must discard the
        // list when this returns false.
        if (name.empty())
            return false;
        names.push_back(name);
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// A value of a key in a file; nothing when the file is not read or the key cannot be named.
std::optional<TRegValue> ValueIn(const TRegistryFile& file, const std::optional<TRegFileKey>& key,
                                 const std::string& name) {
    if (file.State() != TRegistryFile::TState::Read || !key)
        return std::nullopt;
    const std::optional<TRegFileValue> value = file.Find(*key, name);
    if (!value)
        return std::nullopt;
    return TRegValue{value->Type, value->Data};
}

QString DecodedPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The error for a value; a second line, when given, names the file and the system's reason.
ERegistryException RegistryError(const char* format, const std::string& name, const QString& reason = {}) {
    std::string text = format;
    // The format must contain "%s", or replace throws std::out_of_range. The name goes in
    // literally, so a percent sign in it stays as it is.
    text.replace(text.find("%s"), 2, name);
    if (!reason.isEmpty())
        text += "\n" + reason.toStdString();
    return ERegistryException(text);
}

}  // namespace

std::string RegistryFilePath() {
    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules ask.
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    // "/cfg" leads to /cfg/quorvel/registry.reg; an unset, empty or relative setting leads to
    // .config in the home folder.
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + "/.config";
    return QFile::encodeName(base + "/quorvel/registry.reg").toStdString();
}

// The path is worked out once here, so a later change of the environment does not move this object
// to another file.
TRegistry::TRegistry() : FFileName(RegistryFilePath()) {}

void TRegistry::SetRootKey(HKEY rootKey) {
    // The open key's names count from the root, so they lose their meaning under another one;
    // setting the same root again keeps the key and its snapshot.
    if (rootKey == FRootKey)
        return;
    CloseKey();
    FRootKey = rootKey;
}

// Opens a key relative to the current one, or from the root after a leading backslash: with
// Software\A open, "B" means Software\A\B and "\B" means B. On failure the key opened before stays
// open with its snapshot.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::vector<std::string> names;
    std::string path = key;
    if (!path.empty() && path.front() == '\\') {
        path.erase(0, 1);
    } else if (FCurrentKey) {
        names = *FCurrentKey;
    }
    if (!AppendKeyNames(path, names))
        return false;
    const QString fileName = DecodedPath(FFileName);
    FFailure.clear();
    auto file = std::make_shared<TRegistryFile>(TRegistryFile::Load(fileName));
    if (file->State() == TRegistryFile::TState::Unreadable) {
        FFailure = file->Error().toStdString();
        return false;
    }
    const std::optional<TRegFileKey> fileKey = FileKey(FRootKey, names);
    if (!fileKey)
        return false;
    if (!file->KeyExists(*fileKey)) {
        // An empty path opens the current key again, or the root, with a fresh snapshot, but never
        // creates it.
        if (!canCreate || key.empty() || !file->AddKey(*fileKey))
            return false;
        QString failure;
        // A new key is saved before any member changes, so a failed save leaves this object on its
        // earlier key.
        if (!file->Save(fileName, failure)) {
            FFailure = failure.toStdString();
            return false;
        }
    }
    CloseKey();
    FCurrentKey = std::move(names);
    FSnapshot = std::move(file);
    return true;
}

void TRegistry::CloseKey() {
    FCurrentKey.reset();
    FSnapshot.reset();
}

std::string TRegistry::CurrentPath() const {
    std::string path;
    if (!FCurrentKey)
        return path;
    // The result is empty both when no key is open and when the root itself is.
    for (const std::string& name : *FCurrentKey)
        path += (path.empty() ? "" : "\\") + name;
    return path;
}

std::optional<TRegValue> TRegistry::QueryValue(const std::string& name) const {
    if (!FCurrentKey || !FSnapshot)
        return std::nullopt;
    // Changes that others make to the file show up only after the next successful OpenKey or
    // write.
    return ValueIn(*FSnapshot, FileKey(FRootKey, *FCurrentKey), name);
}

// The path counts from the root, not from the current key, and takes no leading backslash: "\A"
// starts with an empty name and finds nothing.
std::optional<TRegValue> TRegistry::QueryValueOf(const std::string& keyPath, const std::string& name) const {
    std::vector<std::string> names;
    if (!FSnapshot || !AppendKeyNames(keyPath, names))
        return std::nullopt;
    return ValueIn(*FSnapshot, FileKey(FRootKey, names), name);
}

bool TRegistry::KeyExistsInSnapshot(const std::string& keyPath) const {
    std::vector<std::string> names;
    if (!FSnapshot || !AppendKeyNames(keyPath, names))
        return false;
    const std::optional<TRegFileKey> key = FileKey(FRootKey, names);
    return key && FSnapshot->KeyExists(*key);
}

bool TRegistry::ValueExists(const std::string& name) const {
    return QueryValue(name).has_value();
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
    const std::optional<TRegValue> value = QueryValue(name);
    // A missing value and one of an unlisted type both give rdUnknown; ValueExists tells them
    // apart.
    return value ? value->DataType() : TRegDataType::rdUnknown;
}

TRegDataType TRegValue::DataType() const {
    switch (Type) {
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

TRegValue TRegistry::GetValue(const std::string& name) const {
    std::optional<TRegValue> value = QueryValue(name);
    if (!value)
        throw RegistryError("Failed to get data for '%s'", name);
    return std::move(*value);
}

int TRegistry::ReadInteger(const std::string& name) const {
    return IntegerOf(GetValue(name), name);
}

int TRegistry::IntegerOf(const TRegValue& value, const std::string& name) {
    if (value.Type != REG_DWORD)
        throw RegistryError("Invalid data type for '%s'", name);
    // Shorter data fill the low bytes, as a four-byte buffer would take them.
    if (value.Data.size() > 4)
        throw RegistryError("Failed to get data for '%s'", name);
    // The lowest byte comes first, so the loop runs from the last byte down: 10 27 (hex) gives
    // 0x27, then 0x2710, which is 10000. Empty data give 0. Without the unsigned cast, a byte of
    // 0x80 or more could be sign-extended and overwrite the higher bits.
    std::uint32_t number = 0;
    for (std::size_t i = value.Data.size(); i-- > 0;)
        number = number << 8 | static_cast<unsigned char>(value.Data[i]);
    return static_cast<int>(number);
}

bool TRegistry::ReadBool(const std::string& name) const {
    return ReadInteger(name) != 0;
}

std::string TRegistry::ReadString(const std::string& name) const {
    return StringOf(GetValue(name), name);
}

std::string TRegistry::StringOf(const TRegValue& value, const std::string& name) {
    if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ)
        throw RegistryError("Invalid data type for '%s'", name);
    // Text ends at the first null character; without one, find returns npos and the whole data is
    // taken.
    return value.Data.substr(0, value.Data.find('\0'));
}

void TRegistry::PutValue(const std::string& name, std::uint32_t type, const std::string& data) {
    const auto refused = [&](const QString& reason = {}) {
        return RegistryError("Failed to set data for '%s'", name, reason);
    };
    // With no key open because the file could not be used, the refusal says why.
    if (!FCurrentKey)
        throw refused(QString::fromStdString(FFailure));
    const QString fileName = DecodedPath(FFileName);
    // Loaded again rather than taken from the snapshot, so that values others saved since then are
    // not overwritten with old ones.
    TRegistryFile file = TRegistryFile::Load(fileName);
    // An unreadable file is never replaced: what it holds would be lost.
    if (file.State() == TRegistryFile::TState::Unreadable)
        throw refused(file.Error());
    const std::optional<TRegFileKey> key = FileKey(FRootKey, *FCurrentKey);
    // A key removed from the file since it was opened takes no values.
    if (!key || !file.KeyExists(*key))
        throw refused();
    if (!file.Set(*key, name, TRegFileValue{type, data}))
        throw refused(fileName + QStringLiteral(": the file's character encoding cannot hold the value"));
    QString failure;
    if (!file.Save(fileName, failure))
        throw refused(failure);
    // Replaced only after the save succeeded, so reads never return a value that failed to reach
    // the file.
    FSnapshot = std::make_shared<const TRegistryFile>(std::move(file));
}

void TRegistry::WriteInteger(const std::string& name, int value) {
    PutValue(name, REG_DWORD, DwordData(static_cast<std::uint32_t>(value)));
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    // Stored with exactly one null at the end, which StringOf drops again: "ab" takes three bytes,
    // an empty string one. Anything after a null inside the value is lost.
    PutValue(name, REG_SZ, value.substr(0, value.find('\0')) + '\0');
}

}  // namespace quorvel
