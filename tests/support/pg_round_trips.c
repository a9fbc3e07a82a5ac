/* Preloaded into a kpl52 run on PostgreSQL to count what it asks of the server: statements sent
   (each statement of a script counted by its separators), round trips (a call that waits for
   the server, or a pipeline's sync) and statements prepared. At exit it appends one line
   "statements N round_trips N prepared N" to the file named by KPL52_PG_COUNT; with
   KPL52_PG_TRACE it also writes there each statement's text (a prepared one's name) as it is
   sent, "--" for each round trip, and "PREPARE", the name and the text of each prepared one, alone
   or in a pipeline. Calls
   libpq makes to itself are not counted again. For measurement only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long statements, round_trips, prepared;
static int inside;
static FILE* trace;

static void* next(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) abort();
  return f;
}

static void traced(const char* what) {
  static int checked;
  if (!checked) {
    const char* path = getenv("KPL52_PG_TRACE");
    if (path) trace = fopen(path, "w");
    checked = 1;
  }
  if (trace) fprintf(trace, "%s\n", what);
}

/* The statements of a script: its separators outside quotes, and the last one if not empty. */
static long script_statements(const char* sql) {
  long n = 0;
  int any = 0;
  char quote = 0;
  for (const char* p = sql; *p; ++p) {
    if (quote) {
      if (*p == quote) quote = 0;
    } else if (*p == '\'' || *p == '"') {
      quote = *p;
      any = 1;
    } else if (*p == ';') {
      if (any) ++n;
      any = 0;
    } else if (*p != ' ' && *p != '\n' && *p != '\t') {
      any = 1;
    }
  }
  return n + any;
}

static void sent(const char* sql, long n, int waits) {
  if (inside) return;
  statements += n;
  if (sql) traced(sql);
  if (waits) {
    ++round_trips;
    traced("--");
  }
}

PGresult* PQexec(PGconn* c, const char* sql) {
  static PGresult* (*real)(PGconn*, const char*);
  if (!real) real = (PGresult * (*)(PGconn*, const char*)) next("PQexec");
  sent(sql, script_statements(sql), 1);
  ++inside;
  PGresult* r = real(c, sql);
  --inside;
  return r;
}

PGresult* PQexecParams(PGconn* c, const char* sql, int n, const Oid* types,
                       const char* const* values, const int* lengths, const int* formats,
                       int result_format) {
  static PGresult* (*real)(PGconn*, const char*, int, const Oid*, const char* const*, const int*,
                           const int*, int);
  if (!real) real = next("PQexecParams");
  sent(sql, 1, 1);
  ++inside;
  PGresult* r = real(c, sql, n, types, values, lengths, formats, result_format);
  --inside;
  return r;
}

PGresult* PQprepare(PGconn* c, const char* name, const char* sql, int n, const Oid* types) {
  static PGresult* (*real)(PGconn*, const char*, const char*, int, const Oid*);
  if (!real) real = next("PQprepare");
  if (!inside) {
    ++prepared;
    ++round_trips;
    traced("PREPARE");
    traced(name);
    traced(sql);
  }
  ++inside;
  PGresult* r = real(c, name, sql, n, types);
  --inside;
  return r;
}

int PQsendPrepare(PGconn* c, const char* name, const char* sql, int n, const Oid* types) {
  static int (*real)(PGconn*, const char*, const char*, int, const Oid*);
  if (!real)
    real = (int (*)(PGconn*, const char*, const char*, int, const Oid*))next("PQsendPrepare");
  if (!inside) {
    ++prepared;
    traced("PREPARE");
    traced(name);
    traced(sql);
  }
  ++inside;
  const int r = real(c, name, sql, n, types);
  --inside;
  return r;
}

PGresult* PQexecPrepared(PGconn* c, const char* name, int n, const char* const* values,
                         const int* lengths, const int* formats, int result_format) {
  static PGresult* (*real)(PGconn*, const char*, int, const char* const*, const int*, const int*,
                           int);
  if (!real) real = next("PQexecPrepared");
  sent(name, 1, 1);
  ++inside;
  PGresult* r = real(c, name, n, values, lengths, formats, result_format);
  --inside;
  return r;
}

int PQsendQueryParams(PGconn* c, const char* sql, int n, const Oid* types,
                      const char* const* values, const int* lengths, const int* formats,
                      int result_format) {
  static int (*real)(PGconn*, const char*, int, const Oid*, const char* const*, const int*,
                     const int*, int);
  if (!real) real = next("PQsendQueryParams");
  sent(sql, 1, 0);
  ++inside;
  const int r = real(c, sql, n, types, values, lengths, formats, result_format);
  --inside;
  return r;
}

int PQsendQueryPrepared(PGconn* c, const char* name, int n, const char* const* values,
                        const int* lengths, const int* formats, int result_format) {
  static int (*real)(PGconn*, const char*, int, const char* const*, const int*, const int*, int);
  if (!real) real = next("PQsendQueryPrepared");
  sent(name, 1, 0);
  ++inside;
  const int r = real(c, name, n, values, lengths, formats, result_format);
  --inside;
  return r;
}

int PQpipelineSync(PGconn* c) {
  static int (*real)(PGconn*);
  if (!real) real = next("PQpipelineSync");
  sent(NULL, 0, 1);
  ++inside;
  const int r = real(c);
  --inside;
  return r;
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("KPL52_PG_COUNT");
  if (!path) return;
  char line[128];
  const int n = snprintf(line, sizeof line, "statements %ld round_trips %ld prepared %ld\n",
                         statements, round_trips, prepared);
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)n) < 0) {
  }
  close(fd);
  if (trace) fclose(trace);
}
