#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <string>

#include <gtest/gtest.h>

#include "tests/system/QtPrinters.h"

namespace quorvel::testing {

// The key every part of the program uses.
inline const std::string kQuorvelKey = "SOFTWARE\\Pellarin\\Quorvel";

// A REGEDIT4 file holding the Quorvel key with the given value lines.
inline QByteArray QuorvelStore(const QByteArray& valueLines) {
    return "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n" + valueLines;
}

// Points the store at a fresh temporary config home for each test.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FConfigHome.isValid());
        FSavedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfigHome.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FSavedConfigHome); }

    QString StorePath() const { return FConfigHome.path() + "/quorvel/registry.reg"; }

    void WriteStore(const QByteArray& bytes) const {
        ASSERT_TRUE(QDir().mkpath(FConfigHome.path() + "/quorvel"));
        QFile file(StorePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray ReadStore() const {
        QFile file(StorePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Makes the store's folder impossible to create: a plain file stands where it would go.
    void BlockStoreFolder() const {
        QFile blocker(FConfigHome.path() + "/quorvel");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    QTemporaryDir FConfigHome;
    QByteArray FSavedConfigHome;
};

}  // namespace quorvel::testing
