// What the server itself holds a role to that does not own the tables (a clerk) when it writes
// the rows a run adds: the client's word is not taken for who wrote them, nor for what the
// register says the books hold.
//
//   - RRU, CHQ and CHQI: the user of a row (USUARIO) is the session's role, whatever the
//     statement gave;
//   - CHQ: a cheque row is accepted only as issued, with no void, and only for a cheque whose
//     movement (MCP under the order's number) the same transaction wrote in the books with the
//     same bank account, number, voucher and amount, the order itself carrying that voucher and
//     that net amount and a detail row that cheque number. The check runs when the transaction
//     commits, once every row of the posting is written;
//   - CHQI: a printing is accepted only for an issued cheque whose movement in the books agrees
//     with it, as one of the two kinds of printing.
// A row that fails is refused with SQLSTATE 42501 (insufficient privilege), naming the cheque.
// The owner of the tables (the administrator, who may change the books anyway) and superusers
// are not held to it: init registers the cheques the books held before, a void marks them.
//
// PostgreSQL only: on SQLite whoever may write the file may change anything in it.
#pragma once

#include "platform/db/connection.h"

namespace kpl52::db {

// Creates or replaces the functions and triggers, inside the caller's transaction. Does
// nothing on SQLite.
void create_clerk_guards(Connection& connection);

}  // namespace kpl52::db
