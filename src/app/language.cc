#include "app/language.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/messages.h"

namespace kpl52::app {

namespace {

bool english = false;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool names_english(const std::string& language) {
  return language == "en" || language.starts_with("en_") || language.starts_with("en.") ||
         language.starts_with("en@");
}

// The language the environment asks for: the first of LANGUAGE, else the messages locale.
bool environment_asks_english() {
  const std::string language = env("LANGUAGE");
  if (!language.empty()) return names_english(language.substr(0, language.find(':')));
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string locale = env(name);
    if (!locale.empty()) return names_english(locale);
  }
  return false;
}

// The catalogues: beside the program in the build folder (locale/), else share/locale of the
// prefix it was installed in, else the prefix it was built for.
std::string locale_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (const auto& dir :
         {exe.parent_path() / "locale", exe.parent_path().parent_path() / "share" / "locale"}) {
      if (std::filesystem::is_directory(dir, ec)) return dir.string();
    }
  }
  return KPL52_LOCALEDIR;
}

}  // namespace

void choose_language(const std::string& setting) {
  english = setting == "en" || (setting != "es" && environment_asks_english());
  // Characters as UTF-8, so that a catalogue's "ó" is never made "?"; the messages through
  // C.UTF-8 and LANGUAGE, which gettext (ours, libpq's, the system's) reads first.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_MESSAGES, "C.UTF-8");
  setenv("LANGUAGE", english ? "en" : "es", 1);
  bindtextdomain(kMessageDomain, locale_dir().c_str());
  bind_textdomain_codeset(kMessageDomain, "UTF-8");
}

bool speaks_english() { return english; }

}  // namespace kpl52::app
