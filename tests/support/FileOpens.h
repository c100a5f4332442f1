#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <functional>

#include <gtest/gtest.h>

namespace quorvel::testing {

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

}  // namespace quorvel::testing
