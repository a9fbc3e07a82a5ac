// orders_generate DB SELECTION N: the books of N selected orders and their selection file.
#include <cstdio>
#include <cstdlib>

#include "order_books.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orders_generate DB SELECTION N\n");
    return 2;
  }
  const auto books = kpl52::support::generate_order_books(argv[1], argv[2], std::atol(argv[3]));
  std::printf("%ld orders, %ld of them faulty, in %s\n", books.orders, books.expected_faults,
              argv[1]);
  return 0;
}
