/*
 * Runs external programs and reads their results for the report tests, and builds the sample
 * voucher they print. run() captures a program's output through a pipe, and pdf_words() hands such
 * output to a word parser. SampleCells holds the storage and sample_definition() the layout; the
 * two match by position, the cells standing in the order of the bound controls, so a change to one
 * needs the same change to the other.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace kpl52::report::support {

// argv must not be empty, as args[0] names the program. The status stays -1 when the pipe or the
// spawn fails, and is also -1 when the program is ended by a signal.
Output run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Output result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.emplace_back(*e);
  for (const auto& e : env) envs.push_back(e);
  std::vector<char*> cenv;
  // Pointers are taken in a second pass because growing envs could move its strings and leave
  // earlier pointers dangling.
  for (auto& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, cargs.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end before reading, or read() would never see the end of the
  // output.
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    return result;
  }
  char buffer[65536];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  // Waiting comes after the output is drained: a program that writes more than the pipe holds
  // would otherwise block forever.
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::vector<Word> pdf_words(const std::string& pdf) {
  return kpl52::support::bbox_words(run({"pdftotext", "-bbox", pdf, "-"}).out);
}

std::vector<std::string> svg_texts(const std::string& svg) {
  std::vector<std::string> texts;
  std::size_t at = 0;
  while ((at = svg.find("<text", at)) != std::string::npos) {
    const std::size_t open_end = svg.find('>', at);
    const std::size_t close = svg.find("</text>", open_end);
    // An unclosed element ends the scan, and the texts found so far are kept. The search for the
    // closing tag may start from npos, which simply finds nothing.
    if (open_end == std::string::npos || close == std::string::npos) break;
    texts.push_back(kpl52::support::xml_unescape(svg.substr(open_end + 1, close - open_end - 1)));
    at = close;
  }
  return texts;
}

SampleCells::SampleCells() {
  std::memset(amount, ' ', sizeof amount);
  std::memset(payee, 0, sizeof payee);
  std::memset(account, 0, sizeof account);
  std::memset(day, ' ', sizeof day);
  std::memset(year, ' ', sizeof year);
  std::memset(bank_line, ' ', sizeof bank_line);
  std::memset(description, 0, sizeof description);
}

// Each cell is given an address in this object, so the object must stay in place while an engine
// uses the cells.
std::vector<Cell> SampleCells::cells() {
  return {Cell::text(amount, sizeof amount),
          Cell::text(payee, sizeof payee),
          Cell::text(account, sizeof account),
          Cell::real(&value),
          Cell::text(day, sizeof day),
          Cell::text(year, sizeof year),
          Cell::text(bank_line, sizeof bank_line),
          Cell::text(description, sizeof description)};
}

ReportDefinition sample_definition() {
  ReportDefinition d;
  d.name = "SAMPLE";
  d.page = {{14500, 11000}, 10, 10, 14396, 11000};
  d.detail.width = 14167;
  // Three bands make 11,001, one more than the area's height; the page tests rely on three fitting
  // and a fourth not.
  d.detail.height = 3667;
  const Font tahoma{"Tahoma", 9};
  Font tahoma_bold = tahoma;
  tahoma_bold.weight = kWeightBold;
  tahoma_bold.colour = Colour{};
  Font tahoma8 = tahoma;
  tahoma8.points = 8;
  tahoma8.colour = Colour{};
  const Font ms_sans{"MS Sans Serif", 10};
  Font arial{"Arial", 9};
  arial.colour = Colour{};
  Font garamond{"Garamond", 9};
  garamond.colour = Colour{};

  const auto bound = [&](const char* name, const char* picture, int x, int y, const Font& font,
                         Align align = Align::kLeft, int inset = 0) {
    Control c;
    c.name = name;
    c.picture = picture;
    c.x = x;
    c.y = y;
    c.font = font;
    c.align = align;
    c.inset = inset;
    d.detail.controls.push_back(c);
  };
  const auto caption = [&](const char* name, const char* text, int x, int y, const Font& font) {
    Control c;
    c.name = name;
    c.bound = false;
    c.caption = text;
    c.x = x;
    c.y = y;
    c.font = font;
    d.detail.controls.push_back(c);
  };
  bound("?AMOUNT", "s18", 5010, 698, ms_sans, Align::kRight, 4);
  bound("?PAYEE", "s65", 906, 1042, ms_sans, Align::kLeft, 4);
  caption("?STRING1", "Cuenta", 7333, 2010, tahoma);
  // \xF3 is the Windows-1252 byte for the accented o; the n after it is no hex digit, so the
  // escape ends there.
  caption("?STRING2", "Descripci\xF3n", 9417, 2000, tahoma);
  caption("?STRING3", "Banco Gira:", 7823, 958, tahoma_bold);
  bound("?ACCOUNT", "s12", 7333, 2188, garamond);
  bound("?VALUE", "N13.2B", 8010, 2188, arial, Align::kRight, 60);
  bound("?DAY", "n2b", 9656, 281, tahoma8);
  bound("?YEAR", "n4b", 8958, 281, tahoma8);
  // The text box has a size and no picture, so bound() does not suit it. It is pushed here because
  // its cell is the seventh, just before the description.
  Control box;
  box.name = "?BANK_LINE";
  box.x = 8594;
  box.y = 1281;
  box.size = Size{1344, 229};
  box.font = tahoma;
  box.text_box = true;
  d.detail.controls.push_back(box);
  bound("?DESCRIPTION", "s25", 9094, 2188, garamond);
  return d;
}

}  // namespace kpl52::report::support
