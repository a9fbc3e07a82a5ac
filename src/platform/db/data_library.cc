#include "platform/db/data_library.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "host/date.h"
#include "host/messages.h"
#include "host/text.h"
#include "platform/db/literal_parameters.h"
#include "platform/db/record_codec.h"
#include "platform/db/record_rows.h"
#include "platform/db/savepoint.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::db {

namespace {

constexpr std::chrono::seconds kFinalLogWait{30};
// The savepoint under which a statement runs inside a transaction on a server (sql()).
constexpr std::string_view kSqlSavepoint = "kpl52_sql";

std::size_t index_of(TableId t) { return static_cast<std::size_t>(t); }

const FieldDesc* field_named(const TableDesc& t, std::string_view name) {
  for (const FieldDesc& f : t.fields)
    if (f.column == name) return &f;
  return nullptr;
}

std::vector<int> column_map(const TableDesc& t, const Rows& rows) {
  std::vector<int> out;
  out.reserve(t.fields.size());
  for (const FieldDesc& f : t.fields) out.push_back(rows.column_index(f.column));
  return out;
}

// The key's columns ("A, B"), when each is a text field of the key's table and of `from`.
std::optional<std::string> text_key_columns(const std::vector<const FieldDesc*>& key,
                                            const TableDesc& from) {
  std::string columns;
  for (const FieldDesc* k : key) {
    const FieldDesc* source = field_named(from, k->column);
    if (source == nullptr || source->kind != FieldKind::kText || k->kind != FieldKind::kText)
      return std::nullopt;
    if (!columns.empty()) columns += ", ";
    columns += k->column;
  }
  return columns;
}

// The key's columns as one value to compare: "A" or "(A, B)".
std::string key_tuple(const std::vector<const FieldDesc*>& key, const std::string& columns) {
  return key.size() == 1 ? columns : "(" + columns + ")";
}

}  // namespace

SqlDataLibrary::SqlDataLibrary(Connection& connection)
    : c_(connection),
      log_(connection),
      ahead_(connection.dialect() == Dialect::kPostgres ? std::make_unique<ReadAhead>(connection)
                                                        : nullptr) {}

SqlDataLibrary::~SqlDataLibrary() {
  end_passes();
  if (c_.in_transaction()) c_.rollback();
  if (log_.flush(kFinalLogWait)) return;
  // One line for them all, each text on it as one line too.
  std::string texts;
  for (const RruRecord& r : log_.waiting()) {
    if (!texts.empty()) texts += " | ";
    texts += encoding::utf8_from_cp1252(r.MENSAJE.clipped());
  }
  std::string reason = log_.last_error();
  for (std::string* t : {&texts, &reason}) {
    for (char& c : *t)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  std::fprintf(stderr, "kpl52: %s\n",
               say(_("%zu error-log row(s) not written (%s): %s"), log_.waiting().size(),
                   reason.c_str(), texts.c_str())
                   .c_str());
}

void SqlDataLibrary::set_origin(std::string_view user, std::string_view process) {
  user_ = user;
  process_ = process;
}

void SqlDataLibrary::failed(const std::exception& e) {
  error_ = encoding::cp1252_from_utf8(e.what());
}

void SqlDataLibrary::end_pass(Pass& p) {
  p.rows.reset();
  p.columns.clear();
  p.rows_read.clear();
  p.next_row_read = 0;
}

void SqlDataLibrary::end_passes() {
  for (Pass& p : passes_) end_pass(p);
  if (ahead_) ahead_->clear();
}

// The tables are ready when they exist; the run does not look at the outcome, but a table
// that is missing shows in error_text().
void SqlDataLibrary::open(TableId table, Byte) {
  if (events_ != nullptr) events_->opened(table);
  prepare_table(table);
}

void SqlDataLibrary::use(TableId table, Byte) {
  if (events_ != nullptr) events_->used(table);
  prepare_table(table);
}

void SqlDataLibrary::prepare_table(TableId table) {
  if (is_open(table)) return;
  if (c_.in_transaction()) {
    // A failed probe would end the transaction on some databases; the table is taken as is.
    open_.set(index_of(table));
    return;
  }
  try {
    c_.query("SELECT * FROM " + std::string(table_desc(table).name) + " WHERE 1 = 0");
    open_.set(index_of(table));
    error_.clear();
  } catch (const DbError& e) {
    failed(e);
  }
}

void SqlDataLibrary::close(TableId table, Byte) {
  if (events_ != nullptr) events_->closed(table);
  end_pass(passes_[index_of(table)]);
  open_.reset(index_of(table));
}

const SqlDataLibrary::KeyPlan& SqlDataLibrary::plan_of(const Key& key) {
  // The run's keys are fixed objects: their plans are found by what the key is made of, without
  // building a text for every read.
  for (const KnownKey& k : known_keys_) {
    if (k.key == &key && k.table == key.table && k.fields == key.fields.data() &&
        k.count == key.fields.size())
      return *k.plan;
  }
  const KeyPlan& plan = plan_by_text(key);
  if (known_keys_.size() < kKnownKeys)
    known_keys_.push_back({&key, key.table, key.fields.data(), key.fields.size(), &plan});
  return plan;
}

const SqlDataLibrary::KeyPlan& SqlDataLibrary::plan_by_text(const Key& key) {
  std::string id(table_desc(key.table).name);
  for (std::string_view f : key.fields) {
    id += '|';
    id += f;
  }
  auto it = plans_.find(id);
  if (it != plans_.end()) return it->second;
  const TableDesc& t = table_desc(key.table);
  KeyPlan plan;
  plan.table = key.table;
  plan.sql = "SELECT * FROM " + std::string(t.name) + " WHERE ";
  for (std::size_t i = 0; i < key.fields.size(); ++i) {
    const FieldDesc* f = field_named(t, key.fields[i]);
    if (f == nullptr)
      throw DbError(DbError::Kind::kFailed,
                    say(_("table %s has no field %s"), std::string(t.name).c_str(),
                        std::string(key.fields[i]).c_str()));
    if (i > 0) plan.sql += " AND ";
    plan.sql += f->column;
    plan.sql += " = " + placeholder(i + 1);
    plan.fields.push_back(f);
  }
  return plans_.emplace(std::move(id), std::move(plan)).first->second;
}

void SqlDataLibrary::fill(TableId table, const Rows& rows, const std::vector<int>& columns) {
  const TableDesc& t = table_desc(table);
  void* record = record_of(rec, table);
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    if (columns[i] < 0)
      clear_field(record, t.fields[i]);
    else
      store_column(record, t.fields[i], rows, columns[i]);
  }
}

// The banks, their branches and the payment forms are read several times for every order, by
// the same keys, and never written by the run: inside a transaction such a row is read from the
// database once and again from memory until the transaction ends. On SQLite, whose transaction
// holds the database's write lock and reads one snapshot of it, the row could not have changed
// meanwhile. On PostgreSQL another session may commit a change to it during the order; the
// order then goes on with the row as it first read it, as if that change had come after it,
// and never sees one bank two ways.
bool SqlDataLibrary::remembers(TableId table) const {
  return (table == TableId::BCO || table == TableId::BCU || table == TableId::FPF) &&
         c_.in_transaction();
}

SqlDataLibrary::Lookup SqlDataLibrary::lookup(const Key& key) {
  try {
    const KeyPlan& plan = plan_of(key);
    void* record = record_of(rec, key.table);
    std::vector<Value> params;
    params.reserve(plan.fields.size());
    for (const FieldDesc* f : plan.fields) params.push_back(field_value(record, *f));
    const bool remember = remembers(key.table);
    if (remember) {
      for (const Remembered& r : remembered_) {
        if (r.table != key.table || r.key != params) continue;
        if (!r.found) {
          error_ = kRecordNotFound;
          return Lookup::kMissing;
        }
        std::memcpy(record, r.record.data(), r.record.size());
        error_.clear();
        return Lookup::kFound;
      }
    }
    bool found = false;
    const ReadAhead::Answer* answer = ahead_ ? ahead_->keyed(&plan, params) : nullptr;
    if (answer != nullptr) {
      if (answer->error) throw *answer->error;
      found = answer->record.has_value();
      if (found) std::memcpy(record, answer->record->data(), answer->record->size());
    } else {
      std::unique_ptr<Rows> rows = c_.query(plan.sql, params);
      found = rows->next();
      if (found) fill(key.table, *rows, column_map(table_desc(key.table), *rows));
    }
    if (remember) {
      const auto* bytes = static_cast<const unsigned char*>(record);
      remembered_.push_back(
          {key.table, std::move(params), found,
           found ? std::vector<unsigned char>(bytes, bytes + table_desc(key.table).record_size)
                 : std::vector<unsigned char>()});
    }
    if (!found) {
      error_ = kRecordNotFound;
      return Lookup::kMissing;
    }
    error_.clear();
    return Lookup::kFound;
  } catch (const DbError& e) {
    failed(e);
    return Lookup::kFailed;
  }
}

bool SqlDataLibrary::fetch(const Key& key) { return lookup(key) == Lookup::kFound; }

std::string SqlDataLibrary::get(const Key& key) {
  return lookup(key) == Lookup::kFound ? std::string() : error_;
}

int SqlDataLibrary::sql(TableId table, std::string_view statement) {
  Pass& p = passes_[index_of(table)];
  end_pass(p);
  const std::string text = encoding::utf8_from_cp1252(clip(statement));
  // A statement that may write forgets what was read.
  {
    const std::size_t at = text.find_first_not_of(" \t\r\n(");
    if (at == std::string::npos || strncasecmp(text.c_str() + at, "SELECT", 6) != 0)
      remembered_.clear();
  }
  // The values compared with quoted literals are bound instead, so that the statement's text is
  // prepared once for every order (literal_parameters.h).
  const LiteralParameters bound = take_literal_parameters(text);
  // On PostgreSQL a failed statement spoils the whole transaction; inside one, the statement
  // runs under a savepoint so that its failure leaves the transaction as it was, as on SQLite.
  // The savepoint, the statement and the release go to the server together.
  const bool guard = c_.dialect() == Dialect::kPostgres && c_.in_transaction();
  std::unique_ptr<Rows> made_ahead = ahead_ ? ahead_->statement(table, text) : nullptr;
  if (guard && made_ahead) {
    p.rows = std::move(made_ahead);
    p.columns = column_map(table_desc(table), *p.rows);
    error_.clear();
    return 0;
  }
  try {
    if (guard) {
      std::vector<Statement> batch = {Savepoint::set_statement(kSqlSavepoint),
                                      {text},
                                      Savepoint::release_statement(kSqlSavepoint)};
      if (!bound.values.empty()) batch[1] = {bound.sql, {bound.values.begin(), bound.values.end()}};
      std::vector<Outcome> out = c_.run_batch(batch);
      if (out[0].error) throw *out[0].error;
      if (!out[2].ran() && !bound.values.empty() && out[1].error) {
        // Run as written, so that a failure reads as the statement's own.
        const Statement again[] = {Savepoint::rollback_statement(kSqlSavepoint),
                                   {text},
                                   Savepoint::release_statement(kSqlSavepoint)};
        out = c_.run_batch(again);
      }
      if (!out[2].ran()) {
        {
          // The savepoint, rolled back and released, undoes the statement.
          const Savepoint failed = Savepoint::adopt(c_, std::string(kSqlSavepoint));
        }
        for (const Outcome& o : out)
          if (o.error) throw *o.error;
        throw DbError(DbError::Kind::kFailed, _("the statement was not run"));
      }
      p.rows = std::move(out[1].rows);
    } else {
      if (!bound.values.empty()) {
        const std::vector<Value> params(bound.values.begin(), bound.values.end());
        try {
          p.rows = c_.query(bound.sql, params);
        } catch (const DbError&) {
          p.rows.reset();  // run as written below, so that a failure reads as its own
        }
      }
      if (!p.rows) p.rows = c_.query(text);
    }
    p.columns = column_map(table_desc(table), *p.rows);
    error_.clear();
    return 0;
  } catch (const DbError& e) {
    failed(e);
    p.rows.reset();
    return 1;
  }
}

bool SqlDataLibrary::next(TableId table) {
  Pass& p = passes_[index_of(table)];
  if (p.next_row_read < p.rows_read.size()) {
    const std::vector<unsigned char>& image = p.rows_read[p.next_row_read++];
    std::memcpy(record_of(rec, table), image.data(), image.size());
    return true;
  }
  if (!p.rows) {
    end_pass(p);
    return false;
  }
  try {
    if (p.rows->next()) {
      fill(table, *p.rows, p.columns);
      return true;
    }
  } catch (const DbError& e) {
    failed(e);
  }
  end_pass(p);
  return false;
}

// The rows of the pass are read whole, then every keyed read foreseen for each of them goes to
// the server in one batch. Only text key fields take part: a text value can always be compared
// with a text column, so no read ahead can fail where the read itself would not have been made.
void SqlDataLibrary::read_ahead(TableId table, std::span<const Key* const> keys) {
  if (!ahead_) return;
  // Rows answered with the begin had every one of these reads answered with them.
  bool all = true;
  try {
    for (const Key* key : keys) all = all && ahead_->made(&plan_of(*key));
  } catch (const DbError&) {
    all = false;
  }
  if (all) return;
  Pass& p = passes_[index_of(table)];
  if (!c_.in_transaction() || !p.rows || !p.rows_read.empty()) return;
  const TableDesc& t = table_desc(table);
  auto* record = static_cast<unsigned char*>(record_of(rec, table));
  const std::vector<unsigned char> before(record, record + t.record_size);
  try {
    while (p.rows->next()) {
      fill(table, *p.rows, p.columns);
      p.rows_read.emplace_back(record, record + t.record_size);
    }
  } catch (const DbError& e) {
    // The rows read so far are the pass's; next() ends it where reading failed.
    failed(e);
  }
  p.rows.reset();
  std::memcpy(record, before.data(), before.size());

  struct Foreseen {
    const KeyPlan* plan;
    std::vector<const FieldDesc*> from;  // the pass's field for each key field
  };
  std::vector<Foreseen> foreseen;
  for (const Key* key : keys) {
    try {
      const KeyPlan& plan = plan_of(*key);
      Foreseen f{&plan, {}};
      for (const FieldDesc* k : plan.fields) {
        const FieldDesc* from = field_named(t, k->column);
        if (from == nullptr || from->kind != FieldKind::kText || k->kind != FieldKind::kText) break;
        f.from.push_back(from);
      }
      if (f.from.size() == plan.fields.size()) foreseen.push_back(std::move(f));
    } catch (const DbError&) {
      // A key the table cannot have is read, and refused, as usual.
    }
  }
  if (foreseen.empty()) return;
  std::vector<Statement> batch;
  std::vector<const KeyPlan*> plans;
  for (const std::vector<unsigned char>& image : p.rows_read) {
    for (const Foreseen& f : foreseen) {
      Statement st{f.plan->sql, {}};
      for (const FieldDesc* from : f.from) st.params.push_back(field_value(image.data(), *from));
      plans.push_back(f.plan);
      batch.push_back(std::move(st));
    }
  }
  ahead_->clear();
  try {
    std::vector<Outcome> out = c_.run_batch(batch);
    // A read the batch did not run (after one that failed) is made in its turn.
    for (std::size_t i = 0; i < out.size() && (out[i].ran() || out[i].error); ++i)
      ahead_->keep(plans[i], std::move(batch[i].params), answer_of(*plans[i], out[i]));
    ahead_->answered();
  } catch (const DbError&) {
    ahead_->clear();  // each read is made, and fails, in its turn
  }
}

// What a keyed read found, as the buffer would hold it; the buffer is left as it was.
ReadAhead::Answer SqlDataLibrary::answer_of(const KeyPlan& plan, Outcome& outcome) {
  if (outcome.error) return {std::nullopt, outcome.error};
  ReadAhead::Answer answer;
  Rows& rows = *outcome.rows;
  if (!rows.next()) return answer;
  const TableDesc& t = table_desc(plan.table);
  auto* record = static_cast<unsigned char*>(record_of(rec, plan.table));
  const std::vector<unsigned char> before(record, record + t.record_size);
  fill(plan.table, rows, column_map(t, rows));
  answer.record.emplace(record, record + t.record_size);
  std::memcpy(record, before.data(), before.size());
  return answer;
}

Statement SqlDataLibrary::keyed_read(const Key& key, const void* record) {
  const KeyPlan& plan = plan_of(key);
  Statement st{plan.sql, {}};
  for (const FieldDesc* f : plan.fields) st.params.push_back(field_value(record, *f));
  return st;
}

void SqlDataLibrary::read_answered(const Key& key, std::vector<Value> key_values, Outcome outcome) {
  if (!ahead_) return;
  // What was answered before was answered before this batch went out.
  ahead_->clear();
  const KeyPlan& plan = plan_of(key);
  if (outcome.ran() || outcome.error)
    ahead_->keep(&plan, std::move(key_values), answer_of(plan, outcome));
  ahead_->answered();
}

// The rows a read by the fields of other rows found, each kept as the answer to the read by its
// key as the database holds it (a row with a null key field answers no read); the buffer is left
// as it was.
void SqlDataLibrary::keep_rows_by_key(Rows& rows, const KeyPlan& plan) {
  const TableDesc& t = table_desc(plan.table);
  auto* record = static_cast<unsigned char*>(record_of(rec, plan.table));
  const std::vector<unsigned char> before(record, record + t.record_size);
  const std::vector<int> columns = column_map(t, rows);
  std::vector<int> key_columns;
  for (const FieldDesc* f : plan.fields) key_columns.push_back(rows.column_index(f->column));
  while (rows.next()) {
    std::vector<Value> key;
    for (const int c : key_columns) {
      if (c < 0 || rows.is_null(c)) break;
      key.emplace_back(rows.text(c));
    }
    if (key.size() != key_columns.size()) continue;
    fill(plan.table, rows, columns);
    ahead_->keep(&plan, std::move(key),
                 {std::vector<unsigned char>(record, record + t.record_size), {}});
  }
  std::memcpy(record, before.data(), before.size());
}

void SqlDataLibrary::add_log_row(RruRecord row) {
  row.ID = 0;
  row.FECHA = Stamp{today(), time_now()};
  row.USUARIO = user_;
  row.PROCESO = process_;
  // Whoever observes the library is told the message; without one it is kept here, so that a
  // long run's messages do not pile up twice.
  if (events_ != nullptr) {
    events_->logged(row.MENSAJE.clipped());
  } else {
    logged_.emplace_back(row.MENSAJE.clipped());
  }
  log_.add(row, wait_);
}

bool SqlDataLibrary::flush_log() { return log_.flush(wait_); }

void SqlDataLibrary::add(TableId table) {
  if (remembers(table)) remembered_.clear();
  if (table == TableId::RRU) {
    add_log_row(rec.RRU);
    return;
  }
  try {
    insert_record(c_, table, record_of(rec, table));
    error_.clear();
  } catch (const DbError& e) {
    failed(e);
  }
}

// The reads of a chain are made by the fields of the record before, on the server: each keyed
// by the same fields as the read before it, nested. Only text key fields take part, as in
// read_ahead(); the chain stops at the first key that has another.
void SqlDataLibrary::begin_reads(const Key& first, std::span<const Key* const> then, TableId table,
                                 std::string_view statement,
                                 std::span<const Key* const> row_reads) {
  reads_with_begin_.reset();
  if (c_.dialect() != Dialect::kPostgres) return;
  try {
    ReadsWithBegin o;
    o.first = &plan_of(first);
    const void* record = record_of(rec, first.table);
    for (const FieldDesc* f : o.first->fields) o.key.push_back(field_value(record, *f));
    // The rows the read before selects, as a condition on its table's key fields.
    std::string where = o.first->sql.substr(o.first->sql.find(" WHERE ") + 7);
    const TableDesc* before = &table_desc(first.table);
    for (const Key* key : then) {
      const KeyPlan& plan = plan_of(*key);
      const std::optional<std::string> columns = text_key_columns(plan.fields, *before);
      if (!columns) break;
      where = key_tuple(plan.fields, *columns) + " IN (SELECT " + *columns + " FROM " +
              std::string(before->name) + " WHERE " + where + ")";
      o.then.emplace_back(
          &plan, "SELECT * FROM " + std::string(table_desc(key->table).name) + " WHERE " + where);
      before = &table_desc(key->table);
    }
    const std::string text = encoding::utf8_from_cp1252(clip(statement));
    const std::size_t at = text.find_first_not_of(" \t\r\n(");
    if (at != std::string::npos && strncasecmp(text.c_str() + at, "SELECT", 6) == 0) {
      o.table = table;
      o.text = text;
      // Sent as sql() sends it, its quoted values bound.
      const LiteralParameters bound = take_literal_parameters(text);
      o.bound = bound.values.empty()
                    ? Statement{text}
                    : Statement{bound.sql, {bound.values.begin(), bound.values.end()}};
      // Each read of the rows' keys, by the fields of the same names of the statement's rows.
      const TableDesc& rows = table_desc(table);
      for (const Key* key : row_reads) {
        const KeyPlan& plan = plan_of(*key);
        const std::optional<std::string> columns = text_key_columns(plan.fields, rows);
        if (!columns) continue;
        o.row_reads.emplace_back(
            &plan, "SELECT * FROM " + std::string(table_desc(key->table).name) + " WHERE " +
                       key_tuple(plan.fields, *columns) + " IN (SELECT " + *columns + " FROM (" +
                       o.bound.sql + ") AS kpl52_rows)");
      }
    }
    reads_with_begin_ = std::move(o);
  } catch (const DbError&) {
    // A key the table cannot have is read, and refused, as usual.
  }
}

// The begin and the first read; then, under a savepoint of their own, the other reads, the
// statement and the reads of its rows' keys. When one of them fails the savepoint undoes it: the
// transaction is as the begin left it, what ran before stands as read, and the rest is made in
// its turn. Throws only what begin would throw.
void SqlDataLibrary::begin_reading(ReadsWithBegin& o) {
  std::vector<Statement> reads = {{o.first->sql, o.key}};
  const bool more = !o.then.empty() || !o.text.empty();
  const std::size_t then_at = 2, statement_at = then_at + o.then.size();
  if (more) {
    reads.push_back(Savepoint::set_statement(kSqlSavepoint));
    for (const auto& [plan, sql] : o.then) reads.push_back({sql, o.key});
    if (!o.text.empty()) {
      reads.push_back(o.bound);
      for (const auto& [plan, sql] : o.row_reads) reads.push_back({sql, o.bound.params});
    }
    reads.push_back(Savepoint::release_statement(kSqlSavepoint));
  }
  std::vector<Outcome> out = c_.begin_with(wait_, reads);
  ahead_->clear();
  try {
    if (out[0].ran() || out[0].error)
      ahead_->keep(o.first, std::move(o.key), answer_of(*o.first, out[0]));
    if (more && out[1].ran() && !out.back().ran()) {
      // Rolled back and released: the transaction is as the begin left it (or, lost, its reads
      // fail in their turn).
      const Savepoint unfinished = Savepoint::adopt(c_, std::string(kSqlSavepoint));
    }
    for (std::size_t i = 0; more && i < o.then.size(); ++i) {
      Outcome& outcome = out[then_at + i];
      if (!outcome.ran()) break;
      keep_rows_by_key(*outcome.rows, *o.then[i].first);
    }
    if (more && !o.text.empty() && out[statement_at].ran()) {
      ahead_->keep(o.table, std::move(o.text), std::move(out[statement_at].rows));
      for (std::size_t i = 0; i < o.row_reads.size(); ++i) {
        Outcome& outcome = out[statement_at + 1 + i];
        if (!outcome.ran()) break;
        keep_rows_by_key(*outcome.rows, *o.row_reads[i].first);
      }
    }
  } catch (const std::exception&) {
    // What could not be kept is read in its turn.
    ahead_->clear();
  }
  ahead_->answered();
}

bool SqlDataLibrary::begin(std::span<const TableId>, int wait_seconds) {
  wait_ = std::chrono::seconds(wait_seconds > 0 ? wait_seconds : 0);
  end_passes();
  remembered_.clear();
  commit_with_writes_.reset();
  log_.flush(wait_);
  std::optional<ReadsWithBegin> reads = std::exchange(reads_with_begin_, std::nullopt);
  try {
    if (reads)
      begin_reading(*reads);
    else
      c_.begin(wait_);
    error_.clear();
    if (events_) events_->begun(true);
    return true;
  } catch (const DbError& e) {
    failed(e);
    if (events_) events_->begun(false);
    return false;
  }
}

// Only on a server, where the commit can go in the same wait as the writes before it; on
// SQLite it would save nothing.
void SqlDataLibrary::may_commit_with_posting() {
  if (c_.dialect() == Dialect::kPostgres && c_.in_transaction()) commit_with_writes_.emplace();
}

bool SqlDataLibrary::commit() {
  end_passes();
  remembered_.clear();
  bool ok = true;
  // When the posting sent the commit with its writes, only how that went is left to say.
  const std::optional<CommitWithWrites> sent = std::exchange(commit_with_writes_, std::nullopt);
  const CommitWithWrites::End end = sent ? sent->end() : CommitWithWrites::End::kOpen;
  try {
    if (end == CommitWithWrites::End::kOpen) c_.commit();
    if (end == CommitWithWrites::End::kFailed) throw sent->failure();
    error_.clear();
  } catch (const DbError& e) {
    failed(e);
    c_.rollback();
    ok = false;
  }
  log_.flush(wait_);
  return ok;
}

void SqlDataLibrary::rollback() {
  end_passes();
  remembered_.clear();
  commit_with_writes_.reset();
  c_.rollback();
  log_.flush(wait_);
}

}  // namespace kpl52::db
