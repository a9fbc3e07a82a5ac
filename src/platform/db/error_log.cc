/*
 * Queues RRU rows and writes them in a transaction of their own, and reads them back by a filtered
 * query. add() puts the row in the queue and calls flush(), which sends the whole queue through
 * write_error_log_row(). The queue is emptied only after a commit, so rows that could not be
 * written go with a later flush.
 */
#include "platform/db/error_log.h"

#include "host/messages.h"
#include "platform/db/record_codec.h"
#include "platform/db/record_rows.h"
#include "platform/db/transaction.h"

namespace kpl52::db {

namespace {

// This order pairs each column of the INSERT with its value in write_error_log_row().
constexpr std::string_view kColumns[] = {"MENSAJE", "FECHA", "USUARIO", "PROCESO"};

const FieldDesc& field(std::string_view name) {
  for (const FieldDesc& f : table_desc(TableId::RRU).fields)
    if (f.column == name) return f;
  throw DbError(DbError::Kind::kFailed,
                say(_("the error log has no field %s"), std::string(name).c_str()));
}

}  // namespace

void write_error_log_row(Connection& c, const RruRecord& row) {
  static const std::string sql = insert_statement("RRU", kColumns);
  Value v[std::size(kColumns)];
  for (std::size_t i = 0; i < std::size(kColumns); ++i)
    v[i] = field_value(&row, field(kColumns[i]));
  c.execute(sql, v);
}

void ErrorLogWriter::add(const RruRecord& row, std::chrono::milliseconds wait) {
  waiting_.push_back(row);
  flush(wait);
}

bool ErrorLogWriter::flush(std::chrono::milliseconds wait) {
  if (waiting_.empty()) return true;
  if (c_.in_transaction()) return false;
  try {
    // A DbError from the begin, a row or the commit lands in the catch below with waiting_
    // untouched, so the batch stays whole and in order.
    Transaction transaction(c_, wait);
    for (const RruRecord& r : waiting_) write_error_log_row(c_, r);
    transaction.commit();
  } catch (const DbError& e) {
    last_error_ = e.what();
    return false;
  }
  waiting_.clear();
  last_error_.clear();
  return true;
}

std::vector<ErrorLogEntry> read_error_log(Connection& c, const ErrorLogQuery& query) {
  // after_id is $1; each condition adds its value before taking placeholder(params.size()), so
  // with both given the stamp is $2 and the user $3.
  std::vector<Value> params = {query.after_id};
  std::string sql = "SELECT ID, MENSAJE, FECHA, USUARIO, PROCESO FROM RRU WHERE ID > $1";
  if (!query.from_stamp.empty()) {
    params.emplace_back(query.from_stamp);
    sql += " AND FECHA >= " + placeholder(params.size());
  }
  if (!query.user.empty()) {
    params.emplace_back(query.user);
    sql += " AND USUARIO = " + placeholder(params.size());
  }
  sql += " ORDER BY ID";
  auto rows = c.query(sql, params);
  std::vector<ErrorLogEntry> out;
  auto text = [&](int i) {
    std::string s = rows->is_null(i) ? std::string() : rows->text(i);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  while (rows->next()) {
    ErrorLogEntry e;
    e.id = rows->integer(0);
    e.message = text(1);
    // "YYYY-MM-DD HH:MM:SS" is 19 characters; anything after the seconds is cut, and a null gives
    // an empty stamp.
    e.stamp = text(2).substr(0, 19);
    e.user = text(3);
    e.process = text(4);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kpl52::db
