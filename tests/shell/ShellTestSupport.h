#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "settings/RegistryDef.h"

namespace quorvel::testing {

// Points the settings store at a fresh empty folder for the life of the object.
class TConfigHome {
  public:
    TConfigHome() : FPrevious(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", Path().toLocal8Bit()); }
    ~TConfigHome() { qputenv("XDG_CONFIG_HOME", FPrevious); }
    TConfigHome(const TConfigHome&) = delete;
    TConfigHome& operator=(const TConfigHome&) = delete;

    QString Path() const { return FDir.path(); }
    // A file of the name in the folder.
    std::string FilePath(const QString& name) const { return FDir.filePath(name).toStdString(); }

  private:
    QTemporaryDir FDir;
    QByteArray FPrevious;
};

using TSetting = std::pair<std::string, std::variant<int, std::string>>;

// Writes values to the program's key, REG_DWORD for numbers and REG_SZ for texts.
inline void WriteSettings(const std::vector<TSetting>& settings) {
    TRegistryDef store;
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(store.OpenKey("SOFTWARE\\Pellarin\\Quorvel", true));
    for (const auto& [name, value] : settings) {
        if (const int* number = std::get_if<int>(&value))
            store.WriteInteger(name, *number);
        else
            store.WriteString(name, std::get<std::string>(value));
    }
}

// A settings file as an export names the key: our own, or the copy a 32-bit build keeps on 64-bit Windows.
inline QByteArray SettingsFileText(const QByteArray& values, bool copiedKey = false) {
    return QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\") + (copiedKey ? "WOW6432Node\\" : "") +
           "Pellarin\\Quorvel]\n" + values;
}

// Writes the settings file of the home by hand, as a user copies one in; an empty text removes it.
inline void WriteSettingsFile(const TConfigHome& home, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(home.Path() + "/quorvel"));
    const QString path = home.Path() + "/quorvel/registry.reg";
    QFile::remove(path);
    if (text.isEmpty())
        return;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
}

}  // namespace quorvel::testing
