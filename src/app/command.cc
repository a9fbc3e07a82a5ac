#include "app/command.h"

#include <cstdio>

namespace kpl52::app {
int main(int, char**) {
  std::fprintf(stderr, "kpl52: not ready\n");
  return 64;
}
}  // namespace kpl52::app
