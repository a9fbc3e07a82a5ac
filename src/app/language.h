// The language the command speaks to the clerk: Spanish unless the environment names another.
#pragma once

namespace kpl52::app {

// Sets the messages locale from LC_ALL, LC_MESSAGES or LANG and binds the message catalogue.
// With none of them set the clerk reads Spanish; LANG=C (or POSIX) or LANGUAGE=en gives
// English. A language whose locale the machine has not generated is still chosen: its
// messages come from the catalogue through the C.UTF-8 locale, which every Debian machine has.
// Only LC_MESSAGES changes: numbers, dates and character classes stay those of the C locale.
void choose_language();

}  // namespace kpl52::app
