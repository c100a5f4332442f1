#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <string>

namespace quorvel::testing {

// A small tmpfs mounted on a folder for the life of the object: a full or a read-only file system for real.
// Mounting needs root; Mounted() tells whether it worked, so a test can skip where it cannot.
class TScratchMount {
  public:
    explicit TScratchMount(const QString& folder, const char* options = "size=64k")
        : FPath(QFile::encodeName(folder).toStdString()) {
        FMounted = QDir().mkpath(folder) && ::mount("tmpfs", FPath.c_str(), "tmpfs", 0, options) == 0;
    }
    ~TScratchMount() {
        if (FMounted)
            ::umount2(FPath.c_str(), MNT_DETACH);
    }
    TScratchMount(const TScratchMount&) = delete;
    TScratchMount& operator=(const TScratchMount&) = delete;

    bool Mounted() const { return FMounted; }

    // Writes a filler file until the file system is full; true when a write then failed for want of space.
    bool Fill() const {
        const int fd = ::open((FPath + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const std::string chunk(512, 'x');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

    // Makes the file system read-only.
    bool MakeReadOnly() const { return ::mount("tmpfs", FPath.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

  private:
    std::string FPath;
    bool FMounted = false;
};

}  // namespace quorvel::testing
