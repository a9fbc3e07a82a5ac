// CONT_CIG: posts one payment order, or one global order, to the accounting, inside the order's
// open transaction.
//
//   Byte result = post_order(data, qcig, qmch, dto, context);
//
// The order posted is the one in the calling thread's record buffers, as the order loop left
// them, of the kind its selection entry names (context.kind, told by the run's journal; the one
// rule is is_payment_order() in host/records.h): a payment order in data.rec.CIG, otherwise a
// global order in data.rec.CIGT. `qcig` holds the
// payment orders whose detail rows the order pays (one for a payment order; the members of a
// global order). `dto` carries the bank account (BANCO, SUCURSAL, CTA_BCO) and the numbering
// table (TABLACNS) of the payment.
//
// On success (0):
//   - the voucher number is the prefix of the numbering table CBTN followed by its next number
//     (PREFIJO "EG", SIGUIENTE 1001 give "EG1001"); SIGUIENTE is advanced by one;
//   - the cheque number is the next cheque number of the bank account BCT (SIG_CHEQUE, written
//     in figures); SIG_CHEQUE is advanced by one;
//   - one MCP row: MCPCNS the order's number (the global order's number for a global order),
//     COMPANIA the order's company (which is the user's), COMPROBANTE the voucher number,
//     DOCUMENTO the order's number, FECHA the payment date (today when the order has none),
//     VALOR the total paid, BANCO/SUCURSAL/CTA_BCO/N_CHEQUE the cheque it paid with;
//   - MCH lines under that MCPCNS, all of the order's company: one debit (TIPO "D") per detail
//     row, on the invoice's payables account (FCT.CUENTA), VALOR the amount paid on the invoice
//     (CIGD.VALOR), REFERENCIA2 the invoice number (CIGD.N_FACTURA);
//     and one credit (TIPO "C") for the total on the bank account's ledger account
//     (BCT.CUENTA), REFERENCIA2 blank. Every line carries COMPROBANTE (the voucher number),
//     DOCUMENTO (the order's number), the supplier, the bank account, N_CHEQUE, the user,
//     PROGRAMA "KPL52", TABLA/CNSTABLA naming the order, and FECHA_MDF now;
//   - the voucher number is stored in the order's N_CBTE (CIG, or CIGT and every member CIG of
//     a global order) and the cheque number in N_CHEQUE of the detail rows paid, so that a later
//     run without posting reprints both;
//   - the cheque is added to the cheque register as issued (platform/db/cheque_register.h);
//   - dto.N_CBTE and dto.N_CHEQUE hold the two numbers, and `qmch` holds the lines as written.
//
// Every amount is booked in whole cents (host/money.h): each detail row is rounded once, the
// rows must add up to the order's amount, and the credit and the MCP value are that sum, so
// the debits of a movement add up to its credit exactly.
//
// The three option bytes of `dto` (GEN_EGRESO, EGRESO_BCO, DETALLE) are accepted and not used:
// this posting always numbers from CBTN, writes the bank credit as one line and carries the
// supplier on every line.
//
// On refusal or failure (non-zero) nothing the posting did is left in the transaction (it works
// under a savepoint of its own and rolls back to it), dto.N_CBTE, dto.N_CHEQUE and `qmch` are
// empty, and one error-log row (RRU, through `data`) says why. "ORDEN n" names a payment
// order, "ORDEN GLOBAL n" a global order:
//   1 already posted (an order is never paid twice):
//       "ERROR CONTABILIZACION ORDEN n YA CONTABILIZADA"
//           an MCP row under the order's number exists (also when a concurrent run posted it
//           first: the MCP key refuses the second row);
//       "ERROR CONTABILIZACION ORDEN n YA CONTABILIZADA EN LA ORDEN GLOBAL g"
//           a detail row of the payment order belongs to a global order that is posted;
//       "ERROR CONTABILIZACION ORDEN GLOBAL g INCLUYE LA ORDEN m YA CONTABILIZADA"
//           a member of the global order is posted as a payment order;
//   2 what the posting needs is missing:
//       "ERROR CONTABILIZACION ORDEN n NO ENCONTRADA"
//       "ERROR CONTABILIZACION ORDEN n SIN DETALLE DE PAGO"
//       "ERROR CONTABILIZACION ORDEN n SIN TABLA DE NUMERACION"
//       "ERROR CONTABILIZACION ORDEN n TABLA DE NUMERACION t NO ENCONTRADA"
//       "ERROR CONTABILIZACION ORDEN n COMPROBANTE v EXCEDE 16 CARACTERES"
//       "ERROR CONTABILIZACION ORDEN n CUENTA BANCARIA b/s/c NO ENCONTRADA"
//       "ERROR CONTABILIZACION ORDEN n CUENTA BANCARIA b/s/c SIN CUENTA CONTABLE"
//       "ERROR CONTABILIZACION ORDEN n FACTURA f NO ENCONTRADA"        (f: invoice consecutive)
//       "ERROR CONTABILIZACION ORDEN n FACTURA f SIN CUENTA POR PAGAR" (f: invoice number)
//       "ERROR CONTABILIZACION ORDEN GLOBAL g INCLUYE LA ORDEN m NO ENCONTRADA"
//       "... CUENTA BANCARIA b/s/c SIN NUMERO DE CHEQUE SIGUIENTE"   BCT.SIG_CHEQUE is NULL
//       "... TABLA DE NUMERACION t SIN NUMERO SIGUIENTE"              CBTN.SIGUIENTE is NULL
//       "... NUMERO DE CHEQUE SIGUIENTE x NO VALIDO", "... NUMERO SIGUIENTE x NO VALIDO"
//           a counter that would hand out a negative number
//       A counter that is not set hands out no number: the posting is refused and the counter
//       stays as it was, instead of every order getting the same number.
//   3 the amounts are not money or do not agree:
//       "ERROR CONTABILIZACION ORDEN n VALOR x NO VALIDO EN CIG.VR_NETO" (CIGT.VR_NETO)
//       "ERROR CONTABILIZACION ORDEN n FACTURA f VALOR x NO VALIDO EN CIGD.VALOR DE LA ORDEN m"
//       "ERROR CONTABILIZACION ORDEN n FACTURA f VALOR x NO VALIDO EN FCT.VR_TOTAL"
//           NaN, an infinity, a negative amount or one above 999,999,999,999.99 (for NaN the
//           text reads "VALOR NO NUMERICO EN ..."); m is the payment order of the detail row;
//       "ERROR CONTABILIZACION ORDEN n FACTURA f VALOR A PAGAR x EXCEDE EL SALDO s (TOTAL t,
//        PAGADO p)"
//           what this order pays on the invoice (all its rows), added to what posted orders
//           have paid on it (their detail rows, CIGD.VALOR), would exceed its VR_TOTAL;
//           partial payments up to the total pass;
//       "ERROR CONTABILIZACION ORDEN n VALOR PAGADO x DISTINTO DEL VALOR DE LA ORDEN y"
//           the detail rows, rounded to cents, do not add up to the order amount;
//       "ERROR CONTABILIZACION ORDEN n SIN VALOR A PAGAR"  the total is not above zero;
//   5 the books would be unsound:
//       "ERROR CONTABILIZACION ORDEN n DE LA COMPAÑIA c, NO DE LA COMPAÑIA u"
//       "ERROR CONTABILIZACION ORDEN GLOBAL g INCLUYE LA ORDEN m DE LA COMPAÑIA c, NO DE ..."
//           the order, or a member of the global order, is of another company than the
//           user's u (an order of no company is taken as the user's);
//       "ERROR CONTABILIZACION ORDEN n FACTURA f DE LA COMPAÑIA c, NO DE LA COMPAÑIA u"
//           an invoice of another company (an invoice of no company is the order's);
//       "ERROR CONTABILIZACION ORDEN n COMPROBANTE v YA USADO POR LA ORDEN m"
//           another movement carries the voucher number (two numbering tables with one
//           prefix); the unique index MCP_COMPROBANTE keeps it so between concurrent runs;
//       "ERROR CONTABILIZACION ORDEN n CHEQUE c YA USADO EN LA CUENTA BANCARIA b/s/c POR LA
//        ORDEN m"
//           another movement paid with that cheque of that bank account (unique index
//           MCP_CHEQUE); " POR LA ORDEN m" is left out when a concurrent run took it;
//       Counters are not advanced by a refused posting.
//   4 the database:
//       "ERROR CONTABILIZACION ORDEN n FUERA DE TRANSACCION"  no transaction is open;
//       "ERROR CONTABILIZACION ORDEN n BLOQUEADA POR OTRO PROCESO"  a lock was not had in time;
//       "ERROR CONTABILIZACION ORDEN n ERROR DE BASE DE DATOS " + the database's message.
//
// Concurrent runs (PostgreSQL) cannot post one order twice: before it checks anything the
// posting locks the order's row (CIGT for a global order) and then every member CIG row, in
// ascending order of their numbers, as it reads them (FOR NO KEY UPDATE); a second run posting the
// same order, a global order sharing a member, or a member alone waits for that lock and then
// sees the first run's MCP row. Then it takes a transaction-scoped advisory lock for each invoice
// paid (in ascending order of their keys), so that two postings paying one invoice count its
// posted payments one after the other. The counters
// are advanced with UPDATE ... SET n = n + 1 before they are read, under the same row lock, in
// the round trip before the writes; when the order's transaction may commit with the posting
// (DataLibrary::may_commit_with_posting), the writes' batch ends with the commit
// (db::CommitWithWrites), so that the counters are held for no wait of the run after that one.
// On SQLite the order's transaction holds the database's only write lock.
#pragma once

#include <string>

#include "host/queues.h"
#include "host/records.h"
#include "host/work_areas.h"
#include "platform/db/data_library.h"

namespace kpl52::services {

struct PostingContext {
  std::string company;  // GLO:CIAUSR, Windows-1252
  std::string user;     // the signed-in user, written into the lines
  std::string kind;     // the order's kind flag as selected (GLO:QGCIG TIPO): "N" a payment order
  // The payee the cheque prints (Windows-1252), for the cheque register.
  std::string payee = {};
};

enum PostingResult : Byte {
  kPosted = 0,
  kAlreadyPosted = 1,
  kMissingData = 2,
  kAmountMismatch = 3,
  kDatabaseError = 4,
  kConflict = 5,
};

// The posting works over the data library's connection, inside its open transaction.
Byte post_order(db::SqlDataLibrary& data, Queue<QcigEntry>& qcig, Queue<QmchEntry>& qmch, Dto& dto,
                const PostingContext& context);

}  // namespace kpl52::services
