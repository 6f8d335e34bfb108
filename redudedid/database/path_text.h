// Path texts typed in the database dialogues.
#pragma once

#include <string>

namespace redudedid {

// A leading "~" or "~user" becomes that home folder; $NAME and ${NAME} become
// the environment value (unknown names stay as written).
std::string expand_user_and_vars(const std::string& text);

// `text` made absolute against the current folder and normalised ("." and
// ".." folded, no trailing slash); links are not resolved.
std::string absolute_normal(const std::string& text);

// The folder part of a path ("/a/b/c.db" -> "/a/b", "c.db" -> "").
std::string folder_part(const std::string& path);

// `path` + `suffix` when no such file exists, else the first free
// `path` + `suffix` + ".1", ".2", ...
std::string free_backup_name(const std::string& path, const std::string& suffix);

}  // namespace redudedid
