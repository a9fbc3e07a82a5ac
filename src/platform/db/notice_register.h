// The payment notices on record: one row per notice a run gave for a cheque, so that a supplier
// is told once per cheque.
//
// CHQA holds the order the notice was of (TIPO_ORDEN "N" or "G", ORDEN) with the voucher and
// cheque numbers its block showed (N_CBTE, N_CHEQUE): the cheque it told of. Then what
// became of it (ESTADO "sent", "outbox" or "skipped"), to whom (DESTINATARIO), the outbox file
// that keeps it (ARCHIVO), why it was not sent (MOTIVO), the run (CORRIDA), USUARIO and FECHA.
// A cheque counts as told once a notice of it was sent or kept in the outbox.
//
// Text is UTF-8 here, as everywhere in a connection. Failures throw DbError.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/connection.h"

namespace kpl52::db {

inline constexpr std::string_view kNoticeSent = "sent";
inline constexpr std::string_view kNoticeOutbox = "outbox";
inline constexpr std::string_view kNoticeSkipped = "skipped";

// Creates the table and its index where they are missing (inside the caller's transaction);
// running it again changes nothing.
void create_notice_schema(Connection& connection);
// Whether the database has the table.
bool has_notice_register(Connection& connection);

struct Notice {
  bool global = false;
  std::string order, voucher, cheque;
  std::string state;  // kNoticeSent, kNoticeOutbox or kNoticeSkipped
  std::string to, file, reason;
  std::string run, user;
  std::string at;  // YYYY-MM-DD HH:MM:SS
};

// The first notice of the cheque of that order (global: a global order) that was sent or kept in
// the outbox, or nothing.
std::optional<Notice> notice_given(Connection& connection, bool global, const std::string& order,
                                   const std::string& voucher, const std::string& cheque);

// Adds the notice; in a transaction of its own (waiting up to `wait` for another writer) unless
// the connection is in one already.
void record_notice(Connection& connection, const Notice& notice, std::chrono::milliseconds wait);

}  // namespace kpl52::db
