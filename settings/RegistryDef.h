#pragma once

#include <optional>
#include <string>

#include "system/Registry.h"

class QObject;
class QString;

namespace quorvel {

// The key under HKEY_LOCAL_MACHINE that holds every setting of the scoreboard.
inline constexpr const char* kSettingsKey = "SOFTWARE\\Pellarin\\Quorvel";
// Where a 32-bit build's settings are, in an export from 64-bit Windows.
inline constexpr const char* kSettingsKey32 = "SOFTWARE\\WOW6432Node\\Pellarin\\Quorvel";

// The settings store: the registry with reads that give a default for a missing value or one of another
// type, and the loading and saving of a dialog control under the value named after it.
class TRegistryDef : public TRegistry {
  public:
    // A REG_DWORD as true unless 0; the default for anything else.
    virtual bool ReadBoolDef(const std::string& name, bool defaultValue) const;
    // A REG_DWORD, or a REG_SZ in the integer notation; the default for anything else.
    virtual int ReadIntegerDef(const std::string& name, int defaultValue) const;
    // What ReadIntegerDef reads, or nothing where it would give the default.
    std::optional<int> StoredInteger(const std::string& name) const;
    // A REG_SZ or REG_EXPAND_SZ, or the decimal text of a REG_DWORD; the default for anything else.
    virtual std::string ReadStringDef(const std::string& name, const std::string& defaultValue) const;
    // Sets a control's value from the store, its current value being the default. Other objects are left alone.
    virtual void LoadControl(QObject* component);
    // Writes a control's value to the store. A spin field's failures are ignored; the others raise.
    virtual void SaveControl(QObject* component);

    // Opens kSettingsKey (creating it with canCreate), as OpenKey does. While it holds none of the preferences'
    // settings and kSettingsKey32 exists, the reads above take each value that kSettingsKey lacks from there, in
    // the same snapshot of the file; writes always go to kSettingsKey, so the first Save makes the settings the
    // program's own and the copied key is left alone.
    bool OpenSettingsKey(bool canCreate);

  private:
    // The value from the key the reads take their values from.
    std::optional<TRegValue> Query(const std::string& name) const;

    // Whether the reads of the settings key fall back on the copied key.
    bool FFromCopy = false;
};

// The value name of a control: its object name with every "_" as a blank, and characters up to code 32
// removed from both ends.
std::string ControlValueName(const QString& objectName);

}  // namespace quorvel
