#include "process.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>

#include <cstdio>
#include <cstring>

extern char** environ;

namespace kpl52::support {

namespace {

// A child started by posix_spawn shares this process's memory until it runs its program, and
// the kernel then counts this process's peak resident memory as the child's peak too: a
// benchmark that had built a large fixture would see it in every child it measures. With the
// freed memory handed back and this process's peak brought down to what it holds now, the
// child's peak is its program's own (unless this process is larger still).
void forget_own_peak() {
  malloc_trim(0);
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace

pid_t start_process(const ProcessSetup& s, std::string& error) {
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& given : s.env) replaced = replaced || name_of(given) == name_of(*e);
    if (!replaced) envs.emplace_back(*e);
  }
  envs.insert(envs.end(), s.env.begin(), s.env.end());
  // The programs speak English to the tests, whatever the machine's language, unless a test
  // names the language itself.
  bool language_given = false;
  for (const auto& given : s.env) {
    const std::string name = name_of(given);
    language_given = language_given || name == "LANG" || name == "LANGUAGE" || name == "LC_ALL" ||
                     name == "LC_MESSAGES";
  }
  if (!language_given) {
    std::erase_if(envs, [&](const std::string& e) { return name_of(e) == "LANGUAGE"; });
    envs.emplace_back("LANGUAGE=en");
  }
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = s.argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = s.out_path.empty() ? "/dev/null" : s.out_path;
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (s.err_path.empty()) {
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&fa, 2, s.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  if (!s.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, s.cwd.c_str());
  forget_own_peak();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argp[0], &fa, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    error = "cannot start " + s.argv.front() + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

}  // namespace kpl52::support
