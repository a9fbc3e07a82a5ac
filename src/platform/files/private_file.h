// A file that holds a secret of the user's (the mail relay's password): read only when it is a
// regular file, not a symbolic link, owned by the user and readable by the user alone (no
// permission for the group or others), so that no file planted or left open by someone else is
// ever taken for it.
#pragma once

#include <string>

namespace kpl52::files {

// Why the file at `path` may not be read as a secret, naming it; empty when it may. A file
// that does not exist is said to be so.
std::string private_file_problem(const std::string& path);

// The whole file into `content` when it passes the same checks on the file opened (no link is
// followed); false with the reason in `problem` otherwise.
bool read_private_file(const std::string& path, std::string& content, std::string& problem);

}  // namespace kpl52::files
