// Where the store is for a program that FBB starts with no wrapper around it
// (qslfilter): ORBELDX when FBB's environment has it, else the ORBELDX line of
// the package's defaults file "/etc/default/qslroute" (shell form,
// `ORBELDX=/var/lib/qsl`, quotes and "export" allowed), else "/var/lib/qsl".
// Never stops: a value too long for a DataDir gives `usable` false.
#pragma once

#include <string_view>

#include "store/file_names.h"

namespace qsl {

constexpr std::string_view kPackageDefaultsFile = "/etc/default/qslroute";
constexpr std::string_view kPackageDataDir = "/var/lib/qsl";

struct InstalledDataDir {
  DataDir dataDir;  // with its "/"
  bool usable = false;
};

InstalledDataDir findInstalledDataDir(std::string_view defaultsFile = kPackageDefaultsFile);

}  // namespace qsl
