/* Preloaded into a program that uses SQLite to count what it asks of the database: statements
   run (the first step of a statement), statements prepared, and syncs to disk; sqlite3_exec's
   own prepares and steps are counted as the library makes them through its exported calls. At exit
   it adds one line "statements N prepared N syncs N" to the file named by KPL52_STATEMENT_COUNT;
   with KPL52_STATEMENT_TRACE it also writes each statement's text there, one a line, as it is run.
   For measurement only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

static long statements, prepared, syncs;
static FILE* trace;

static void* next(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) abort();
  return f;
}

static void traced(const char* sql) {
  static int checked;
  if (!checked) {
    const char* path = getenv("KPL52_STATEMENT_TRACE");
    if (path) trace = fopen(path, "w");
    checked = 1;
  }
  if (trace) fprintf(trace, "%s\n", sql);
}

int sqlite3_step(sqlite3_stmt* st) {
  static int (*real)(sqlite3_stmt*);
  if (!real) real = (int (*)(sqlite3_stmt*))next("sqlite3_step");
  if (!sqlite3_stmt_busy(st)) {
    ++statements;
    traced(sqlite3_sql(st));
  }
  return real(st);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int n, sqlite3_stmt** st, const char** tail) {
  static int (*real)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
  if (!real)
    real = (int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**))next(
        "sqlite3_prepare_v2");
  ++prepared;
  return real(db, sql, n, st, tail);
}

int sqlite3_prepare_v3(sqlite3* db, const char* sql, int n, unsigned flags, sqlite3_stmt** st,
                       const char** tail) {
  static int (*real)(sqlite3*, const char*, int, unsigned, sqlite3_stmt**, const char**);
  if (!real)
    real = (int (*)(sqlite3*, const char*, int, unsigned, sqlite3_stmt**, const char**))next(
        "sqlite3_prepare_v3");
  ++prepared;
  return real(db, sql, n, flags, st, tail);
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))next("fsync");
  ++syncs;
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))next("fdatasync");
  ++syncs;
  return real(fd);
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("KPL52_STATEMENT_COUNT");
  if (trace) fclose(trace);
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "statements %ld prepared %ld syncs %ld\n", statements, prepared, syncs);
  fclose(f);
}
