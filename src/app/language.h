// The language the command speaks to the clerk: Spanish unless English is asked for.
#pragma once

#include <string>

namespace kpl52::app {

// Chooses the clerk's language and binds the message catalogue. `setting` is the
// configuration's `language` ("es" or "en"), which wins over the environment; without it the
// clerk reads English only when the first language of LANGUAGE, or else the messages locale
// (LC_ALL, LC_MESSAGES, LANG, the first one set), names English ("en", "en_US.UTF-8", ...).
// Every other case reads Spanish: no locale, C, POSIX and C.UTF-8 (what many servers run with)
// included. The Spanish locale need not be generated: the messages come from the catalogue
// through C.UTF-8, which every Debian machine has. The program's characters are UTF-8 (also
// those of the libraries' own catalogues, such as libpq's); numbers and dates stay those of
// the C locale.
void choose_language(const std::string& setting = {});

// True when the clerk reads English.
bool speaks_english();

}  // namespace kpl52::app
