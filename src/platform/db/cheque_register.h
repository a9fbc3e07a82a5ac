// The cheque register: the host's own record of every cheque handed out, and of every printing
// of one.
//
// CHQ holds one row per cheque: the order it pays (TIPO_ORDEN "N" for a payment order, "G" for
// a global order; ORDEN its number), the voucher number (N_CBTE), the bank account it is drawn on
// (BANCO, SUCURSAL, CTA_BCO), its number (N_CHEQUE, once per bank account), the amount in whole
// cents (VALOR_CENTAVOS), the payee as the cheque prints it (BENEFICIARIO), the payment date
// (FECHA_PAGO), who handed it out and when (USUARIO, FECHA), and its state (ESTADO "issued" or
// "void" or "spoiled"). A void adds its reason, user, time and the voucher of the reversing
// movement (MOTIVO_ANULACION, USUARIO_ANULACION, FECHA_ANULACION, N_CBTE_ANULACION); a spoil its
// reason, user and time in the same columns. A cheque that took the place of a spoiled one names
// it (REEMPLAZA, the spoiled cheque's ID).
//
// The posting writes the row in the order's own transaction, so a cheque number is in the
// register exactly when it is in the books.
//
// CHQI holds one row per printing of a cheque (CHQ_ID): CLASE "original" (the first printing of
// it that reached its destination) or "reprint" (every later one), the run (CORRIDA), USUARIO,
// FECHA, the destination (DESTINO), and where the cheque lies in the run's output (PAGINA, BLOQUE,
// from 1).
//
// Text is UTF-8 here, as everywhere in a connection. Failures throw DbError.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/money.h"
#include "platform/db/connection.h"

namespace kpl52::db {

inline constexpr std::string_view kChequeIssued = "issued";
inline constexpr std::string_view kChequeVoid = "void";
inline constexpr std::string_view kChequeSpoiled = "spoiled";
inline constexpr std::string_view kPrintOriginal = "original";
inline constexpr std::string_view kPrintReprint = "reprint";

// Creates the register's tables and indexes where they are missing (inside the caller's
// transaction); running it again changes nothing.
void create_register_schema(Connection& connection);
// The tables of the register that the database lacks (empty when it has them all).
std::vector<std::string> missing_register_tables(Connection& connection);

// "YYYY-MM-DD HH:MM:SS" of the local time now, as the register's times are written.
std::string register_now();

// The bank account a cheque is drawn on and its number.
struct ChequeRef {
  std::string bank, branch, account, number;
  std::string text() const { return bank + "/" + branch + "/" + account + "/" + number; }
};

struct ChequeIssue {
  bool global = false;
  std::string order;  // the order's (or the global order's) number
  std::string voucher;
  ChequeRef cheque;
  Cents cents;
  std::string payment_date;  // YYYY-MM-DD
  std::string user;
  std::string payee;  // as the cheque prints it
};

// Adds to the register, as issued, every cheque of a posted order that it lacks: one handed out
// before the database had a register, or written by another program. A cheque of the books is
// one in the detail rows (CIGD.N_CHEQUE) of an order with a movement under its number (the
// global order's for its members); its voucher and amount are the movement's, its user and time
// those of the movement's lines. Returns how many were added. Inside the caller's transaction.
int register_books_cheques(Connection& connection);

// Adds the cheque as issued.
void record_issue(Connection& connection, const ChequeIssue& issue);
// The statement that adds it, for a batch (Connection::run_batch).
Statement issue_statement(const ChequeIssue& issue);

struct Printing {
  std::string kind;  // kPrintOriginal or kPrintReprint
  std::string run;
  std::string user;
  std::string at;  // YYYY-MM-DD HH:MM:SS
  std::string destination;
  int page = 0;
  int block = 0;
};

struct RegisteredCheque {
  std::int64_t id = 0;
  bool global = false;
  std::string order;
  std::string voucher;
  ChequeRef cheque;
  Cents cents;
  std::string payee;
  std::string date;  // payment date, YYYY-MM-DD
  std::string user;
  std::string at;  // when it was handed out
  std::string state;
  std::string void_reason, void_user, void_at, void_voucher;  // a spoil's reason, user and time too
  std::int64_t replaces_id = 0;       // the spoiled cheque it replaces, if any
  std::string replaces, replaced_by;  // their numbers on the same account, if any
  std::vector<Printing> printings;    // in the order they were made
};

// Which cheques to list. A period takes every cheque whose payment date, issue or void falls
// within it (both ends included; an empty end is open).
struct RegisterFilter {
  std::string from, to;  // YYYY-MM-DD
  std::string bank;
  std::string account;
  std::string state;
};

// The cheques that pass the filter, in the order they were handed out, with their printings.
std::vector<RegisteredCheque> read_register(Connection& connection, const RegisterFilter& filter);

// Where a cheque of the register and the books do not agree, in one line: a cheque of the period
// whose movement (under its order's number while issued, under "ANU:" + its voucher once void,
// with its voucher) is missing, or differs in bank account, number or amount; a void cheque whose
// reversing movement is missing; a spoiled cheque whose number a movement still carries; and a
// cheque of the books (a movement of the filter's bank
// account whose date falls in the period) that the register lacks.
struct Disagreement {
  ChequeRef cheque;
  std::string what;  // the line that says it (UTF-8), naming the cheque
};
std::vector<Disagreement> compare_with_books(Connection& connection, const RegisterFilter& filter);

// The cheque of that bank account and number, or nothing.
std::optional<RegisteredCheque> find_cheque(Connection& connection, const ChequeRef& cheque);
// The cheques handed out for the order (global: a global order), in the order they were.
std::vector<RegisteredCheque> cheques_of_order(Connection& connection, bool global,
                                               const std::string& order);

// The statements that read the order's cheques (global: a global order's), and the cheque of
// that bank account and number, by a key of the register, for a batch; and the last cheque their
// rows hold (nothing when none), with its id, state, bank account and number only.
Statement last_cheque_statement(bool global, const std::string& order);
Statement cheque_statement(const ChequeRef& cheque);
std::optional<RegisteredCheque> last_cheque_of(Rows& rows);

// The void of an issued cheque; false when the cheque was not issued (any more).
struct ChequeVoid {
  std::int64_t id = 0;
  std::string reason, user, at, reversal_voucher;
};
bool mark_void(Connection& connection, const ChequeVoid& v);

// The spoil of an issued cheque (its reason, user and time in `v`, no reversal): it becomes
// "spoiled", and `replacement` is added as issued, naming it as the cheque it replaces. False,
// and nothing changed, when the cheque was not issued (any more).
bool mark_spoiled(Connection& connection, const ChequeVoid& v, const ChequeIssue& replacement);

// A block of a run that carried a cheque: the voucher and cheque numbers it shows.
struct PrintedCheque {
  std::string voucher, cheque;
  int page = 0;
  int block = 0;
};

// Adds one printing for each block whose cheque is in the register, found by its voucher and
// cheque numbers (a cheque handed out before the register existed has no row to add it to): the
// cheque's first printing on record is its original, every later one a reprint, whichever run
// made it (a cheque that replaces a spoiled one included). One transaction of its own.
void record_printings(Connection& connection, std::span<const PrintedCheque> blocks,
                      const std::string& run, const std::string& user,
                      const std::string& destination, std::chrono::milliseconds wait);
// The same for `count` blocks handed over one at a time by `block` (0 to count - 1), so that a
// long run's blocks need not be held all at once.
void record_printings(Connection& connection, std::size_t count,
                      const std::function<PrintedCheque(std::size_t)>& block,
                      const std::string& run, const std::string& user,
                      const std::string& destination, std::chrono::milliseconds wait);

// The same inside the caller's transaction (that of the cheques' printing locks, print_lock.h).
void add_printings(Connection& connection, std::size_t count,
                   const std::function<PrintedCheque(std::size_t)>& block, const std::string& run,
                   const std::string& user, const std::string& destination);

// Why a block of a run without posting may not be printed: its cheque, or the last cheque of its
// order when the block shows none, was voided (or its form spoiled). Empty when it may be printed.
// `cheque.number` may be blank; a payment order's cheques include those of the global order it
// belongs to.
std::optional<RegisteredCheque> voided_cheque_of_block(Connection& connection,
                                                       const ChequeRef& cheque, bool global,
                                                       const std::string& order);

}  // namespace kpl52::db
