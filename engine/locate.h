#pragma once

// Where an input file given by name is found: as given, else in the platform's install
// directory.

#include <string>

namespace qv20 {

// Finds an input file: `name` as given when anything exists there, else the install directory
// of this platform (with `subdir` when not empty). Returns the path or "not found".
std::string locate_file(const std::string& name, const std::string& subdir);
// The same for a given system name ("Windows", "Linux", other) and install directory.
std::string locate_file_on(const std::string& name, const std::string& subdir,
                           const std::string& system_name, const std::string& install_dir);

bool entry_exists(const std::string& path);

}  // namespace qv20
