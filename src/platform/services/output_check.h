// Every file the run will write, checked before its first posting: a run that could not put
// its cheques where they go posts nothing.
#pragma once

#include <string>

namespace kpl52::services {

struct OutputPlan {
  std::string destination;  // QVT:DESTINO, trailing blanks removed
  std::string base;         // QVT:TMPFILE, trailing blanks removed, UTF-8
  bool png = false;         // the preview also as PNG pages
  std::string summary;      // --summary-json, empty when none
  std::string outbox;       // the outbox folder, for "Email"
  std::string temp_root;    // where the private page folder is made ($TMPDIR, else /tmp)
};

// Empty when every output can be written; otherwise one line naming what is wrong. Checked: the
// private page folder's place, the folder of the output files, each output's name (no link, no
// folder, no file of another user; numbered names left by earlier runs too), the summary, and
// for "Email" the outbox, which is made when it does not exist.
std::string check_outputs(const OutputPlan& plan);

// Where the report engine makes its private page folder.
std::string temp_root();

}  // namespace kpl52::services
