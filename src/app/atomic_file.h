// A file written whole or not at all: the text goes to a new temporary file in the target's
// folder (created exclusively, never through a link), is flushed to the disk, and is renamed
// over the target. A link at the target's name is replaced, never followed.
#pragma once

#include <string>

namespace kpl52::app {

// False with `error` naming what failed; the target is then as it was.
bool write_file_atomically(const std::string& path, const std::string& content, std::string& error);

}  // namespace kpl52::app
