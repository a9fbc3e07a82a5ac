// The independent readers the tests check outputs with (wmf2svg, LibreOffice, pdftotext, qpdf,
// aiosmtpd). A test asks for one with have_tool(): with KPL52_TOOLS_REQUIRED=1 in the
// environment a missing reader is a test failure, as a missing PostgreSQL server is; without it
// the caller may skip.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace kpl52::support {

inline bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

inline bool tools_required() {
  const char* required = std::getenv("KPL52_TOOLS_REQUIRED");
  return required != nullptr && std::string(required) == "1";
}

// Whether the program is on PATH; a failure of the running test when it is missing and the
// tools are required.
inline bool have_tool(const std::string& name) {
  if (on_path(name)) return true;
  if (tools_required()) {
    ADD_FAILURE() << name << " is required (KPL52_TOOLS_REQUIRED=1) and is not on PATH";
  }
  return false;
}

}  // namespace kpl52::support
