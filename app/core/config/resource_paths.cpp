#include "resource_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace nv::config {

// Prefers "resources" beside the executable, else ../share/nortavale from it: /usr/bin/app gives
// /usr/share/nortavale after cleanPath.
QString resourceDirectory() {
    const QDir exe(QCoreApplication::applicationDirPath());
    if (exe.exists(QStringLiteral("resources"))) return exe.filePath(QStringLiteral("resources"));
    return QDir::cleanPath(exe.filePath(QStringLiteral("../share/nortavale")));
}

QString envFilePath() { return QDir(resourceDirectory()).filePath(QStringLiteral(".env")); }

} // namespace nv::config
