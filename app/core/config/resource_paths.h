#pragma once

#include <QString>

namespace nv::config {

// The folder of the application's resource files: "resources" beside the
// executable (build tree, Windows installs), otherwise "../share/nortavale"
// relative to it (Linux installs).
QString resourceDirectory();
// The configuration file inside the resource folder.
QString envFilePath();

} // namespace nv::config
