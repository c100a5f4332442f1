#include "system/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quorvel {

std::string ProgramFolder() {
    const QString programDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(programDir + "/IMGs").isDir())
        return programDir.toStdString() + "/";
    // Where the install rules put the data files, relative to where they put the program.
    return QDir::cleanPath(programDir + "/" + QStringLiteral(QUORVEL_DATA_FROM_BIN)).toStdString() + "/";
}

std::string DefaultBackgroundPath() {
    return ProgramFolder() + "IMGs/Background.bmp";
}

}  // namespace quorvel
