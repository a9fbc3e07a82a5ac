// orders_generate DB SELECTION N: the books of N selected orders and their selection file.
// orders_generate --pg CONNINFO SELECTION N: the same books in that PostgreSQL database, which
// must be empty, for the user the connection signs in as.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "order_books.h"

int main(int argc, char** argv) {
  const bool pg = argc == 5 && std::strcmp(argv[1], "--pg") == 0;
  if (argc != 4 && !pg) {
    std::fprintf(stderr,
                 "usage: orders_generate DB SELECTION N\n"
                 "       orders_generate --pg CONNINFO SELECTION N\n");
    return 2;
  }
  char** a = argv + (pg ? 2 : 1);
  try {
    kpl52::support::OrderBooks books;
    if (pg) {
      const auto conn = kpl52::db::open_postgres(a[0]);
      books =
          kpl52::support::generate_order_books(*conn, conn->session_user(), a[1], std::atol(a[2]));
    } else {
      books = kpl52::support::generate_order_books(a[0], a[1], std::atol(a[2]));
    }
    std::printf("%ld orders, %ld of them faulty, in %s\n", books.orders, books.expected_faults,
                a[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orders_generate: %s\n", e.what());
    return 1;
  }
  return 0;
}
