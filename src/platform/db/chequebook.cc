/*
 * Keeps the number ranges an account may hand out cheques from, with the blank forms taken out of
 * them, and works out which number the account's counter gives next. Small helpers build SQL
 * fragments for that rule; counter_moved_on, counter_on_form, handed_out_columns and next_cheque
 * assemble them, so statements sent by callers and numbers taken here follow the same text.
 * take_cheque_number holds the account's BCT row, asks next_cheque and then advances the counter,
 * all in the caller's transaction. The listing functions count forms in C++ from CHQB, CHQF and
 * the cheque register.
 */
#include "platform/db/chequebook.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "host/messages.h"
#include "platform/db/cheque_register.h"
#include "platform/db/row_text.h"
#include "platform/db/transaction.h"

namespace kpl52::db {

namespace {

// Both variants let the database number the rows, which is why neither insert below names ID.
std::string growing_key(Dialect d) {
  return d == Dialect::kSqlite ? "ID INTEGER PRIMARY KEY AUTOINCREMENT"
                               : "ID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
}

// The order is fixed by kAccountWhere: bank is $1, branch $2, account $3. Callers that append
// values count on from $4.
std::vector<Value> account_params(const BankAccount& a) { return {a.bank, a.branch, a.account}; }

// The rows of table alias `t` that belong to the bank account of the BCT row of alias `bct`.
std::string same_account(std::string_view t, std::string_view bct) {
  const std::string a(t), b(bct);
  return a + ".BANCO = " + b + ".BANCO AND " + a + ".SUCURSAL = " + b + ".SUCURSAL AND " + a +
         ".CTA_BCO = " + b + ".CTA_BCO";
}

std::string has_books(std::string_view bct) {
  return "EXISTS (SELECT 1 FROM CHQB K WHERE " + same_account("K", bct) + ")";
}

// Number `n` lies in one of the account's chequebooks.
std::string in_books(std::string_view bct, std::string_view n) {
  return "EXISTS (SELECT 1 FROM CHQB K WHERE " + same_account("K", bct) + " AND " + std::string(n) +
         " BETWEEN K.PRIMERO AND K.ULTIMO)";
}

// Number `n` is a form of the account's chequebooks that may be handed out.
std::string usable(std::string_view bct, std::string_view n) {
  // A spoiled form still lies inside its chequebook's range, so the range test alone would go on
  // offering it.
  return in_books(bct, n) + " AND NOT EXISTS (SELECT 1 FROM CHQF F WHERE " +
         same_account("F", bct) + " AND F.N_CHEQUE = " + std::string(n) + ")";
}

// The first usable form from number `c` on: `c` itself, the first of a later chequebook, or the
// number after a spoiled form, whichever is the smallest usable one. NULL when there is none.
std::string next_usable(std::string_view bct, std::string_view c) {
  const std::string n(c);
  // The smallest usable number above `n` either opens a chequebook or follows a spoiled form, so
  // these three sources are enough. With chequebooks 100-149 and 200-249 and forms 120 and 121
  // spoiled, 120 gives the candidates 120, 200, 121 and 122; the usable test drops 120 and 121,
  // and MIN picks 122.
  return "(SELECT MIN(X.N) FROM (SELECT " + n + " AS N UNION ALL SELECT K.PRIMERO FROM CHQB K " +
         "WHERE " + same_account("K", bct) + " AND K.PRIMERO > " + n +
         " UNION ALL SELECT F.N_CHEQUE + 1 FROM CHQF F WHERE " + same_account("F", bct) +
         " AND F.N_CHEQUE >= " + n + ") X WHERE " + usable(bct, "X.N") + ")";
}

// A counter the rule moves on: on a form of a chequebook, or just past the end of one.
std::string may_move_on(std::string_view bct, std::string_view c) {
  // The outer brackets hold the OR together where callers add AND. With one chequebook 100-149,
  // 150 passes because 149 is in it, while 151 fails both tests.
  std::string either = "(";
  either += in_books(bct, c);
  either += " OR ";
  either += in_books(bct, std::string(c) + " - 1");
  either += ")";
  return either;
}

const char* kAccountWhere = "BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = $3";

// The numbers of the account's cheques in the register, with their state.
std::vector<std::pair<std::int64_t, std::string>> register_numbers(Connection& c,
                                                                   const BankAccount& a) {
  const std::vector<Value> p = account_params(a);
  auto rows = c.query(std::string("SELECT N_CHEQUE, ESTADO FROM CHQ WHERE ") + kAccountWhere, p);
  std::vector<std::pair<std::int64_t, std::string>> out;
  while (rows->next()) {
    const std::string n = clipped_text(*rows, 0);
    // stoll throws on text that is no number or does not fit; eighteen digits fit 64 bits,
    // nineteen may not. Such entries are left out of the counts. Leading zeros fall away, so
    // 000123 counts as 123.
    if (n.empty() || n.size() > 18 ||
        !std::all_of(n.begin(), n.end(), [](unsigned char ch) { return std::isdigit(ch); }))
      continue;
    out.emplace_back(std::stoll(n), clipped_text(*rows, 1));
  }
  return out;
}

std::vector<std::int64_t> spoiled_numbers(Connection& c, const BankAccount& a) {
  std::vector<std::int64_t> out;
  for (const SpoiledForm& f : spoiled_forms(c, a, "", "")) out.push_back(f.number);
  return out;
}

// Usable forms in [from, to] once the spoiled ones are taken out.
std::int64_t usable_between(std::int64_t from, std::int64_t to,
                            const std::vector<std::int64_t>& spoiled) {
  // A counter already beyond the chequebook arrives as `from` above `to`, which means no forms,
  // not a negative count.
  if (from > to) return 0;
  // Both ends count: 120 to 149 is 30 forms, or 29 with 125 spoiled. A number listed twice would
  // be subtracted twice; the unique index on CHQF rules that out within one account.
  std::int64_t n = to - from + 1;
  for (std::int64_t s : spoiled)
    if (s >= from && s <= to) --n;
  return n;
}

}  // namespace

void create_chequebook_schema(Connection& c) {
  const Dialect d = c.dialect();
  c.exec_script("CREATE TABLE IF NOT EXISTS CHQB (" + growing_key(d) +
                ", BANCO VARCHAR(20) NOT NULL, SUCURSAL VARCHAR(20) NOT NULL, "
                "CTA_BCO VARCHAR(20) NOT NULL, PRIMERO BIGINT NOT NULL, ULTIMO BIGINT NOT NULL, "
                "NOTA VARCHAR(200), USUARIO VARCHAR(30), FECHA TIMESTAMP)");
  c.exec_script("CREATE INDEX IF NOT EXISTS CHQB_CUENTA ON CHQB (BANCO, SUCURSAL, CTA_BCO)");
  c.exec_script("CREATE TABLE IF NOT EXISTS CHQF (" + growing_key(d) +
                ", BANCO VARCHAR(20) NOT NULL, SUCURSAL VARCHAR(20) NOT NULL, "
                "CTA_BCO VARCHAR(20) NOT NULL, N_CHEQUE BIGINT NOT NULL, MOTIVO VARCHAR(500), "
                "USUARIO VARCHAR(30), FECHA TIMESTAMP)");
  c.exec_script(
      "CREATE UNIQUE INDEX IF NOT EXISTS CHQF_FORM ON CHQF (BANCO, SUCURSAL, CTA_BCO, N_CHEQUE)");
}

std::string add_chequebook(Connection& c, const Chequebook& b, std::chrono::milliseconds wait) {
  if (b.first < 1)
    return say(_("chequebook %lld-%lld: the first number must be 1 or more"),
               static_cast<long long>(b.first), static_cast<long long>(b.last));
  if (b.first > b.last)
    return say(_("chequebook %lld-%lld: the first number is above the last"),
               static_cast<long long>(b.first), static_cast<long long>(b.last));
  Transaction t(c, wait);
  const std::vector<Value> p = account_params(b.account);
  // The counter's row, held as a posting holds it: a posting on the account waits for the new
  // chequebook, or this waits for it.
  if (c.execute(std::string("UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE WHERE ") + kAccountWhere, p) ==
      0)
    return say(_("bank account %s does not exist"), b.account.text().c_str());
  std::vector<Value> q = p;
  // The last number goes in as $4 and the first as $5, because the overlap test crosses them.
  // Against an existing 100-149, a new 140-200 overlaps (100 <= 200 and 149 >= 140), while 150-199
  // does not (149 < 150).
  q.emplace_back(b.last);
  q.emplace_back(b.first);
  auto rows = c.query(std::string("SELECT PRIMERO, ULTIMO FROM CHQB WHERE ") + kAccountWhere +
                          " AND PRIMERO <= $4 AND ULTIMO >= $5 ORDER BY PRIMERO",
                      q);
  if (rows->next())
    return say(_("chequebook %lld-%lld overlaps chequebook %lld-%lld of account %s"),
               static_cast<long long>(b.first), static_cast<long long>(b.last),
               static_cast<long long>(rows->integer(0)), static_cast<long long>(rows->integer(1)),
               b.account.text().c_str());
  rows.reset();
  std::vector<Value> row = p;
  row.emplace_back(b.first);
  row.emplace_back(b.last);
  row.emplace_back(b.note);
  row.emplace_back(b.user);
  row.emplace_back(register_now());
  c.execute(
      "INSERT INTO CHQB (BANCO, SUCURSAL, CTA_BCO, PRIMERO, ULTIMO, NOTA, USUARIO, FECHA) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      row);
  t.commit();
  return {};
}

std::vector<Chequebook> list_chequebooks(Connection& c, const BankAccount& f) {
  std::string where = " WHERE 1 = 1";
  std::vector<Value> p;
  for (const auto& [value, column] : {std::pair{&f.bank, "BANCO"}, std::pair{&f.branch, "SUCURSAL"},
                                      std::pair{&f.account, "CTA_BCO"}}) {
    if (value->empty()) continue;
    // The value is added first, so that p.size() is already the number of its placeholder.
    p.emplace_back(*value);
    where += std::string(" AND ") + column + " = " + placeholder(p.size());
  }
  std::vector<Chequebook> out;
  {
    // The inner block ends this result before the queries per account below use the same
    // connection.
    auto rows = c.query("SELECT BANCO, SUCURSAL, CTA_BCO, PRIMERO, ULTIMO, NOTA, USUARIO, " +
                            stamp_text(c.dialect(), "FECHA") + " FROM CHQB" + where +
                            " ORDER BY BANCO, SUCURSAL, CTA_BCO, PRIMERO",
                        p);
    while (rows->next()) {
      Chequebook b;
      b.account = {clipped_text(*rows, 0), clipped_text(*rows, 1), clipped_text(*rows, 2)};
      b.first = rows->integer(3);
      b.last = rows->integer(4);
      b.note = clipped_text(*rows, 5);
      b.user = clipped_text(*rows, 6);
      b.at = clipped_text(*rows, 7);
      out.push_back(std::move(b));
    }
  }
  // Each account's register, spoiled forms and counter, read once.
  std::map<BankAccount, std::vector<Chequebook*>> by_account;
  // The pointers stay valid because `out` does not grow after this point.
  for (Chequebook& b : out) by_account[b.account].push_back(&b);
  for (auto& [account, books] : by_account) {
    const auto cheques = register_numbers(c, account);
    const std::vector<std::int64_t> spoiled = spoiled_numbers(c, account);
    const NextCheque next = next_cheque(c, account);
    for (Chequebook* b : books) {
      for (const auto& [n, state] : cheques) {
        if (n < b->first || n > b->last) continue;
        (state == kChequeSpoiled ? b->spoiled : b->used) += 1;
      }
      // Blank forms have their rows in CHQF, and join the count of cheques marked spoiled in the
      // register.
      for (std::int64_t s : spoiled)
        if (s >= b->first && s <= b->last) b->spoiled += 1;
      // With 120 next and nothing spoiled, 100-149 has 30 left, 1-50 none and 200-249 all 50.
      // Without a next number `left` stays 0. A number below the counter that was neither
      // registered nor spoiled is in none of the three counts.
      if (next.number) b->left = usable_between(std::max(b->first, *next.number), b->last, spoiled);
    }
  }
  return out;
}

Statement chequebooks_query(const BankAccount& a) {
  return {std::string("SELECT 1 FROM CHQB WHERE ") + kAccountWhere + " LIMIT 1", account_params(a)};
}

bool has_chequebooks(Connection& c, const BankAccount& a) {
  const Statement q = chequebooks_query(a);
  return c.query(q.sql, q.params)->next();
}

Statement counter_moved_on(const BankAccount& a) {
  // COALESCE keeps the old value when no usable form follows: just past 100-149 with no later
  // chequebook, the counter stays at 150, from where it can still move once a later one is added.
  return {"UPDATE BCT SET SIG_CHEQUE = COALESCE(" + next_usable("BCT", "BCT.SIG_CHEQUE") +
              ", SIG_CHEQUE) WHERE " + kAccountWhere + " AND SIG_CHEQUE IS NOT NULL AND " +
              may_move_on("BCT", "BCT.SIG_CHEQUE") + " AND NOT (" +
              usable("BCT", "BCT.SIG_CHEQUE") + ")",
          account_params(a)};
}

std::string counter_on_form(std::string_view bct) {
  const std::string c = std::string(bct) + ".SIG_CHEQUE";
  // The CASE has no ELSE, so a counter that need not or may not move gives NULL and falls back to
  // SIG_CHEQUE. That fallback can itself be unusable, such as 150 after a last chequebook 100-149;
  // the second of handed_out_columns then shows 0.
  return "COALESCE(CASE WHEN " + may_move_on(bct, c) + " AND NOT (" + usable(bct, c) + ") THEN " +
         next_usable(bct, c) + " END, " + c + ")";
}

std::string handed_out_columns(std::string_view bct) {
  // These must be read before counter_moved_on runs. With chequebooks 100-149 and 200-249, handing
  // out 149 leaves the counter at 150 and 149 is tested; once it has moved on to 200, the test
  // would look at 199 and give 0.
  return "CASE WHEN " + has_books(bct) + " THEN 1 ELSE 0 END, CASE WHEN " +
         usable(bct, std::string(bct) + ".SIG_CHEQUE - 1") + " THEN 1 ELSE 0 END";
}

NextCheque next_cheque(Connection& c, const BankAccount& a) {
  const std::vector<Value> p = account_params(a);
  // The third column is NULL when the counter is outside the chequebooks and also when no usable
  // form follows. A counter already on a usable form comes back unchanged.
  auto rows = c.query("SELECT B.SIG_CHEQUE, CASE WHEN " + has_books("B") +
                          " THEN 1 ELSE 0 END, CASE WHEN " + may_move_on("B", "B.SIG_CHEQUE") +
                          " THEN " + next_usable("B", "B.SIG_CHEQUE") +
                          " END FROM BCT B WHERE B.BANCO = $1 AND B.SUCURSAL = $2 AND "
                          "B.CTA_BCO = $3",
                      p);
  NextCheque out;
  if (!rows->next()) return out;
  out.account_found = true;
  if (!rows->is_null(0)) out.counter = rows->integer(0);
  out.chequebooks = rows->integer(1) != 0;
  // Without chequebooks the counter itself is the number, provided it is not negative.
  if (!out.chequebooks) {
    if (out.counter && *out.counter >= 0) out.number = out.counter;
  } else if (out.counter && !rows->is_null(2)) {
    out.number = rows->integer(2);
  }
  return out;
}

std::optional<std::int64_t> take_cheque_number(Connection& c, const BankAccount& a,
                                               std::string& refusal) {
  const std::vector<Value> p = account_params(a);
  // The counter's row first, as the posting holds it, so that what is read next stands.
  if (c.execute(std::string("UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE WHERE ") + kAccountWhere, p) ==
      0) {
    refusal = say(_("bank account %s does not exist"), a.text().c_str());
    return std::nullopt;
  }
  const NextCheque next = next_cheque(c, a);
  if (!next.counter) {
    refusal = say(_("bank account %s has no next cheque number"), a.text().c_str());
    return std::nullopt;
  }
  if (!next.number) {
    refusal = say(_("bank account %s: its next cheque number %lld lies outside its chequebooks "
                    "(add the next one with kpl52 chequebook add)"),
                  a.text().c_str(), static_cast<long long>(*next.counter));
    return std::nullopt;
  }
  std::vector<Value> q = p;
  // The new value follows the number handed out, not the old counter: at 150, with 200-249 as the
  // next chequebook, 200 is handed out and the counter becomes 201.
  q.emplace_back(*next.number + 1);
  c.execute(std::string("UPDATE BCT SET SIG_CHEQUE = $4 WHERE ") + kAccountWhere, q);
  // Handing out 149, the last form of 100-149, leaves 150; this moves it on to 200, so the row
  // already shows the next form.
  const Statement on = counter_moved_on(a);
  c.execute(on.sql, on.params);
  return next.number;
}

std::int64_t forms_left(Connection& c, const BankAccount& a) {
  const NextCheque next = next_cheque(c, a);
  // An account without chequebooks may well have a next number, but there is no range to count in.
  if (!next.chequebooks || !next.number) return 0;
  const std::vector<std::int64_t> spoiled = spoiled_numbers(c, a);
  std::int64_t left = 0;
  for (const Chequebook& b : list_chequebooks(c, a))
    left += usable_between(std::max(b.first, *next.number), b.last, spoiled);
  return left;
}

// Writes the row and leaves the counter alone: next_cheque steps over the form, and
// counter_moved_on moves a counter that stands on it. A form already recorded for the account
// breaks the unique index, and the insert fails.
void record_spoiled_form(Connection& c, const SpoiledForm& f) {
  std::vector<Value> p = account_params(f.account);
  p.emplace_back(f.number);
  p.emplace_back(f.reason);
  p.emplace_back(f.user);
  p.emplace_back(f.at);
  c.execute(
      "INSERT INTO CHQF (BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, MOTIVO, USUARIO, FECHA) VALUES ($1, "
      "$2, $3, $4, $5, $6, $7)",
      p);
}

std::vector<SpoiledForm> spoiled_forms(Connection& c, const BankAccount& a, const std::string& from,
                                       const std::string& to) {
  std::string where = " WHERE 1 = 1";
  std::vector<Value> p;
  for (const auto& [value, column] : {std::pair{&a.bank, "BANCO"}, std::pair{&a.branch, "SUCURSAL"},
                                      std::pair{&a.account, "CTA_BCO"}}) {
    if (value->empty()) continue;
    p.emplace_back(*value);
    where += std::string(" AND ") + column + " = " + placeholder(p.size());
  }
  // The time of day is cut off so that `to` takes in its whole day, a form spoiled at 14:20
  // included. On SQLite the ten characters compare as text, which for YYYY-MM-DD is date order. A
  // row without FECHA drops out once either end is given.
  const std::string day =
      c.dialect() == Dialect::kSqlite ? "substr(FECHA, 1, 10)" : "CAST(FECHA AS DATE)";
  if (!from.empty()) {
    p.emplace_back(from);
    where += " AND " + day + " >= " + placeholder(p.size());
  }
  if (!to.empty()) {
    p.emplace_back(to);
    where += " AND " + day + " <= " + placeholder(p.size());
  }
  auto rows = c.query("SELECT BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, MOTIVO, USUARIO, " +
                          stamp_text(c.dialect(), "FECHA") + " FROM CHQF" + where +
                          " ORDER BY BANCO, SUCURSAL, CTA_BCO, N_CHEQUE",
                      p);
  std::vector<SpoiledForm> out;
  while (rows->next()) {
    SpoiledForm f;
    f.account = {clipped_text(*rows, 0), clipped_text(*rows, 1), clipped_text(*rows, 2)};
    f.number = rows->integer(3);
    f.reason = clipped_text(*rows, 4);
    f.user = clipped_text(*rows, 5);
    f.at = clipped_text(*rows, 6);
    out.push_back(std::move(f));
  }
  return out;
}

// Matches all three account fields exactly, whereas spoiled_forms takes an empty one as any. It
// reads CHQF alone, so a cheque marked spoiled in the register does not count.
bool is_spoiled_form(Connection& c, const BankAccount& a, std::int64_t number) {
  std::vector<Value> p = account_params(a);
  p.emplace_back(number);
  return c
      .query(std::string("SELECT 1 FROM CHQF WHERE ") + kAccountWhere + " AND N_CHEQUE = $4", p)
      ->next();
}

}  // namespace kpl52::db
