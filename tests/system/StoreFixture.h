#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <functional>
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

// How often a file of the path is opened, by anyone, while `action` runs; its folder is watched, so a file that
// is made or replaced meanwhile counts too. Closings are watched as well: the system merges an event with the
// unread one before it when they are the same, and a closing parts two openings.
inline int OpensDuring(const QString& path, const std::function<void()>& action) {
    const QFileInfo file(path);
    const int watcher = ::inotify_init1(IN_NONBLOCK);
    EXPECT_GE(::inotify_add_watch(watcher, QFile::encodeName(file.absolutePath()).constData(), IN_OPEN | IN_CLOSE), 0);
    action();
    const QByteArray name = QFile::encodeName(file.fileName());
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t size = 0;
    while ((size = ::read(watcher, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            opens += (event->mask & IN_OPEN) && event->len > 0 && name == event->name ? 1 : 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    return opens;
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
