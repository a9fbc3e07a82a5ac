/*
 * Tests whether the run's files can be written, given the plan of its output. check_outputs looks
 * at the temporary folder first, then the output folder, the fixed output names, numbered files
 * already lying there, and last the outbox. It stops at the first problem and returns its text, so
 * an empty string means that every test passed. Apart from making the outbox folder, the code here
 * only derives names and passes them to the files:: checks.
 */
#include "platform/services/output_check.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/messages.h"
#include "host/output_names.h"
#include "host/text.h"
#include "platform/encoding/cp1252.h"
#include "platform/files/output_file.h"

namespace kpl52::services {

namespace {

namespace fs = std::filesystem;

// The longest name of a page image: the folder, "/kpl52-pages-XXXXXX" and "/block000000.wmf".
constexpr std::size_t kPageNameTail = 19 + 16;
constexpr std::size_t kPageNameField = 255;

// "out" gives ".", "/out" gives "/" and "a/b/out" gives "a/b", so the result is never empty.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string file_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Wants at least three digits from `at`, then exactly the suffix: "001.png" passes, "01.png" and
// "001.png.bak" do not. `at` must not lie past the end of the name, or substr throws.
bool digits_then(const std::string& name, std::size_t at, const std::string& suffix) {
  std::size_t end = at;
  while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
  return end - at >= 3 && name.substr(end) == suffix;
}

// The numbered names an earlier run may have left under this base name.
bool numbered_output(const std::string& name, const std::string& stem, bool blocks, bool pngs) {
  // Besides sorting out other files, this prefix test guarantees that the compare further down
  // starts within the name.
  if (name.compare(0, stem.size(), stem) != 0) return false;
  if (is_page_copy_name(name, stem)) return true;
  if (blocks && is_block_copy_name(name, stem)) return true;
  const std::string png = "-preview-";
  return pngs && name.compare(stem.size(), png.size(), png) == 0 &&
         digits_then(name, stem.size() + png.size(), ".png");
}

}  // namespace

std::string temp_root() {
  const char* base = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as not set.
  return (base && *base) ? base : "/tmp";
}

std::string check_outputs(const OutputPlan& plan) {
  // The private page folder: its names travel through the run in Windows-1252 and in a field
  // of 255 characters.
  const std::string root = plan.temp_root.empty() ? temp_root() : plan.temp_root;
  // A character that Windows-1252 lacks does not survive the round trip, so the comparison finds
  // it.
  if (encoding::utf8_from_cp1252(encoding::cp1252_from_utf8(root)) != root) {
    return say(_("temporary folder %s (TMPDIR): its name has characters the run cannot keep"),
               root.c_str());
  }
  // The root may take 255 - 35 = 220 bytes. It is measured in UTF-8, which is never shorter than
  // the same name in Windows-1252.
  if (root.size() + kPageNameTail > kPageNameField) {
    return say(_("temporary folder %s (TMPDIR): its name is too long for the page images"),
               root.c_str());
  }
  std::string problem = files::check_folder(root);
  if (!problem.empty()) return say(_("temporary folder (TMPDIR): %s"), problem.c_str());

  const bool exports =
      equal_nocase(plan.destination, "MetaFile") || equal_nocase(plan.destination, "Email");
  const bool email = equal_nocase(plan.destination, "Email");
  const std::string folder = folder_of(plan.base);
  problem = files::check_folder(folder);
  if (!problem.empty()) return problem;

  // The preview PDF is checked whatever the destination is, a printer included.
  std::vector<std::string> names = {preview_pdf_name(plan.base)};
  if (exports) names.push_back(page_index_name(plan.base));
  if (equal_nocase(plan.destination, "Archivo")) names.push_back(archive_file_name(plan.base));
  if (equal_padded(plan.destination, "Disco")) names.push_back(plan.base);
  if (!plan.summary.empty()) names.push_back(plan.summary);
  for (const std::string& name : names) {
    problem = files::check_output(name);
    if (!problem.empty()) return problem;
  }
  const std::string stem = file_of(plan.base);
  std::error_code ec;
  // The loop looks for existing files that bear this run's numbered names. Block copies matter
  // only for "Email", and preview PNGs only when the plan asks for them.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!numbered_output(name, stem, email, plan.png)) continue;
    problem = files::check_output(folder == "." ? name : folder + "/" + name);
    if (!problem.empty()) return problem;
  }
  if (email && !plan.outbox.empty()) {
    fs::create_directories(plan.outbox, ec);
    // A failure to make the outbox is not read from ec; it shows up here as a folder that does not
    // pass the check.
    problem = files::check_folder(plan.outbox);
    if (!problem.empty()) return "outbox: " + problem;
  }
  return {};
}

}  // namespace kpl52::services
