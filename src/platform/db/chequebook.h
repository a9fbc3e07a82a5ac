// Chequebooks: the ranges of forms a bank printed for one of its accounts, and the blank forms
// lost before anything was printed on them.
//
// CHQB holds one row per chequebook: the bank account (BANCO, SUCURSAL, CTA_BCO), the first and
// the last number on its forms (PRIMERO, ULTIMO, both included), a note (NOTA), who recorded it
// and when (USUARIO, FECHA). The ranges of one account never overlap.
//
// CHQF holds one row per blank form spoiled (torn, misfed) before a cheque was printed on it:
// the bank account, its number (N_CHEQUE), why (MOTIVO), who and when (USUARIO, FECHA). Its
// number is never handed out.
//
// The rule of the cheque counter (BCT.SIG_CHEQUE) on an account with chequebooks: the number it
// hands out lies in one of them and is not a spoiled form. A counter that stands on a spoiled
// form or just past the end of a chequebook moves first to the next usable form (the first of
// the next chequebook); a counter anywhere else outside them hands out nothing. An account
// without chequebooks hands out what its counter holds. The rule is written once, here, as SQL
// that the posting and a spoil send in their own statements.
//
// Text is UTF-8 here, as everywhere in a connection. Failures throw DbError.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/db/connection.h"

namespace kpl52::db {

struct BankAccount {
  std::string bank, branch, account;
  std::string text() const { return bank + "/" + branch + "/" + account; }
  bool operator<(const BankAccount& o) const {
    return std::tie(bank, branch, account) < std::tie(o.bank, o.branch, o.account);
  }
  bool operator==(const BankAccount& o) const = default;
};

// Creates the tables where they are missing (inside the caller's transaction).
void create_chequebook_schema(Connection& connection);

struct Chequebook {
  BankAccount account;
  std::int64_t first = 0, last = 0;
  std::string note, user, at;
  // Forms of the range: cheques handed out on them (issued or void), spoiled (cheques and
  // blank forms), and still to be handed out by the counter.
  std::int64_t used = 0, spoiled = 0, left = 0;
};

// Records the chequebook in a transaction of its own, the account's counter row held while it
// checks; the refusal (one line) when its range is reversed, starts below 1, overlaps one of
// the account's chequebooks, or the bank account does not exist. Empty when recorded.
std::string add_chequebook(Connection& connection, const Chequebook& book,
                           std::chrono::milliseconds wait);

// The chequebooks of the accounts that match (an empty field matches any), by account and
// first number, with their counts.
std::vector<Chequebook> list_chequebooks(Connection& connection, const BankAccount& filter);

// Whether the account has chequebooks on record; the query that says so (a row when it has).
bool has_chequebooks(Connection& connection, const BankAccount& account);
Statement chequebooks_query(const BankAccount& account);

// The statement that moves the account's counter, when it stands on a spoiled form or just past
// the end of a chequebook, to the next usable form (parameters: the account). It changes
// nothing otherwise, and nothing on an account without chequebooks.
Statement counter_moved_on(const BankAccount& account);
// The number the counter of the BCT row of alias `bct` hands out, as an SQL expression over the
// row before it is advanced: SIG_CHEQUE itself, or the next usable form when the counter stands
// on a spoiled form or just past the end of a chequebook. The counter is set to it plus one, so
// that the number handed out is SIG_CHEQUE - 1 afterwards, with or without chequebooks.
std::string counter_on_form(std::string_view bct);
// Two SQL columns on the BCT row of alias `bct` once it is advanced: whether the account has
// chequebooks (1 or 0), and whether the number handed out, SIG_CHEQUE - 1, is a usable form of
// them (1 or 0).
std::string handed_out_columns(std::string_view bct);

// What the counter of the account would hand out now, under the rule above.
struct NextCheque {
  bool account_found = false;
  bool chequebooks = false;
  std::optional<std::int64_t> counter;  // BCT.SIG_CHEQUE
  std::optional<std::int64_t> number;   // none: outside the chequebooks, or no counter
};
NextCheque next_cheque(Connection& connection, const BankAccount& account);

// Takes the account's next number inside the caller's transaction, as a posting takes it: the
// counter moved on, advanced past it, and moved on to the next usable form. Empty, with
// `refusal` saying why, when the account has no counter or the number lies outside its
// chequebooks; the counter is then as it was.
std::optional<std::int64_t> take_cheque_number(Connection& connection, const BankAccount& account,
                                               std::string& refusal);

// The forms the account's counter can still hand out in its chequebooks.
std::int64_t forms_left(Connection& connection, const BankAccount& account);

// A blank form spoiled, recorded inside the caller's transaction.
struct SpoiledForm {
  BankAccount account;
  std::int64_t number = 0;
  std::string reason, user, at;
};
void record_spoiled_form(Connection& connection, const SpoiledForm& form);
// The blank forms spoiled on the account (every account when it is empty), by number; within
// the period (YYYY-MM-DD, an empty end is open) of the day they were spoiled.
std::vector<SpoiledForm> spoiled_forms(Connection& connection, const BankAccount& account,
                                       const std::string& from, const std::string& to);
bool is_spoiled_form(Connection& connection, const BankAccount& account, std::int64_t number);

}  // namespace kpl52::db
