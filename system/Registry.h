#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class TRegistryFile;

// A root of the key tree; the values are those of the system the settings come from.
using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// The value types the store tells apart; every other type is rdUnknown.
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// A value as stored: its type and its data, read together.
struct TRegValue {
    std::uint32_t Type = 0;
    std::string Data;

    // The type as the store tells types apart.
    TRegDataType DataType() const;
};

// The store file: $XDG_CONFIG_HOME/quorvel/registry.reg, else ~/.config/quorvel/registry.reg.
std::string RegistryFilePath();

// The registry: keys and typed values kept in one registry export file (TRegistryFile). OpenKey reads the
// file once, and the reads until the key is closed take their values from that snapshot; every write reads
// the file as it is now and replaces it atomically, leaving every other line as it was, and becomes the
// snapshot. Texts are UTF-8.
class TRegistry {
  public:
    // A store on RegistryFilePath() with the root key HKEY_CURRENT_USER and no key open.
    TRegistry();
    virtual ~TRegistry() = default;

    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The root that key paths start from.
    HKEY RootKey() const { return FRootKey; }
    // Chooses the root; closes the current key when it changes.
    void SetRootKey(HKEY rootKey);

    // Opens (with canCreate, creates) a key and takes a snapshot of the file. A path starting with a backslash
    // is taken from the root, any other from the current key, or from the root when none is open. Returns
    // false, and changes nothing, when the key does not exist or the store cannot be read or written; never
    // raises.
    bool OpenKey(const std::string& key, bool canCreate);
    // Releases the current key and the snapshot; afterwards no key is open.
    void CloseKey();
    // Whether a key is open.
    bool HasCurrentKey() const { return FCurrentKey.has_value(); }
    // The open key's path below the root, names separated by backslashes.
    std::string CurrentPath() const;
    // Why the last OpenKey failed when the store's file was the cause: its path and the system's reason.
    const std::string& Failure() const { return FFailure; }

    // Whether the open key has the value; false with no key open.
    bool ValueExists(const std::string& name) const;
    // The value's type; rdUnknown when it cannot be queried.
    TRegDataType GetDataType(const std::string& name) const;

    // The value's type and data, read together from the snapshot; nothing when it cannot be queried.
    std::optional<TRegValue> QueryValue(const std::string& name) const;
    // A value of another key of the same root (its path from the root) in the open key's snapshot; nothing
    // with no key open.
    std::optional<TRegValue> QueryValueOf(const std::string& keyPath, const std::string& name) const;
    // Whether that key exists in the snapshot; false with no key open.
    bool KeyExistsInSnapshot(const std::string& keyPath) const;
    // A REG_DWORD's data as ReadInteger gives it; raises as ReadInteger does.
    static int IntegerOf(const TRegValue& value, const std::string& name);
    // A string value's text as ReadString gives it; raises as ReadString does.
    static std::string StringOf(const TRegValue& value, const std::string& name);

    // Reads a REG_DWORD as a signed 32-bit value; raises ERegistryException.
    int ReadInteger(const std::string& name) const;
    // ReadInteger(name) != 0.
    bool ReadBool(const std::string& name) const;
    // Reads a REG_SZ or REG_EXPAND_SZ (unexpanded) up to its first zero byte; raises ERegistryException.
    std::string ReadString(const std::string& name) const;

    // Stores a REG_DWORD; raises "Failed to set data for '%s'" when refused, also with no key open. When the
    // file could not be written, or could not be used when the key was to be opened, a second line gives its path
    // and the reason; the file stays as it was.
    void WriteInteger(const std::string& name, int value);
    // Stores a REG_DWORD of 1 or 0.
    void WriteBool(const std::string& name, bool value);
    // Stores a REG_SZ: the text up to any zero byte, then one terminating zero.
    void WriteString(const std::string& name, const std::string& value);

  private:
    TRegValue GetValue(const std::string& name) const;
    void PutValue(const std::string& name, std::uint32_t type, const std::string& data);

    std::string FFileName;
    // The file as the last OpenKey or write found it; null with no key open.
    std::shared_ptr<const TRegistryFile> FSnapshot;
    HKEY FRootKey = HKEY_CURRENT_USER;
    // Key names below the root; empty optional when no key is open.
    std::optional<std::vector<std::string>> FCurrentKey;
    std::string FFailure;
};

}  // namespace quorvel
