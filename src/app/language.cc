#include "app/language.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/messages.h"

namespace kpl52::app {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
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

void choose_language() {
  std::string wanted = env("LC_ALL");
  if (wanted.empty()) wanted = env("LC_MESSAGES");
  if (wanted.empty()) wanted = env("LANG");
  if (wanted.empty()) {
    // No locale chosen: the clerk's Spanish.
    if (!std::setlocale(LC_MESSAGES, "es_CO.UTF-8") && !std::setlocale(LC_MESSAGES, "es_ES.UTF-8"))
      std::setlocale(LC_MESSAGES, "C.UTF-8");
    if (env("LANGUAGE").empty()) setenv("LANGUAGE", "es", 1);
  } else if (!std::setlocale(LC_MESSAGES, "") && wanted != "C" && wanted != "POSIX") {
    // A locale this machine has not generated: its language still, through C.UTF-8.
    std::setlocale(LC_MESSAGES, "C.UTF-8");
    if (env("LANGUAGE").empty()) setenv("LANGUAGE", wanted.c_str(), 1);
  }
  bindtextdomain(kMessageDomain, locale_dir().c_str());
  bind_textdomain_codeset(kMessageDomain, "UTF-8");
}

}  // namespace kpl52::app
