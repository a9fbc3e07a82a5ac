// The run journal: the run tells its host what it did, as it does it, so that the host never has
// to work it out afterwards (from transactions counted, report cells read back, or a voucher
// number looked up again in the books).
//
//   order loop   order_started() for every selection entry it takes; payee_settled() once it
//                knows whom the order's cheque pays, amount_settled() once it knows for how
//                much;
//                block_printed() after each voucher band, with what that block shows;
//   page export  page_copied() for each numbered copy of a page image, index_written() for the
//                page index, block_copied() for the image of each block alone (the file a
//                notice attaches), file_written() for the "Archivo" file;
//
// The host builds from these calls, and from nothing else, the run summary's record of each
// order, the list of the copies, which cheques reached the destination, and each payment
// notice: a notice names the supplier, amount and voucher of the block it attaches, and goes
// only for a block whose page and image were written.
//
// Like DATA(), one journal is installed per thread; a run without one tells nobody.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/money.h"
#include "host/records.h"

namespace kpl52 {

// What one printed voucher block shows, as the run printed it (Windows-1252, trailing blanks
// removed).
struct PrintedBlock {
  Long position = 0;          // the order's entry in GLO:QGCIG, from 1
  Long block = 0;             // the block's number in print order, from 1 (QUEEMAIL:NRO)
  Long page = 0;              // the page that carries it, from 1; 0 when it could not be printed
  std::string supplier;       // PRO:IDTERCERO
  std::string supplier_name;  // LOC:DSC_TERCERO
  std::string voucher;        // LOC:N_CBTE
  std::string cheque;         // LOC:N_CHEQUE
  Cents amount;               // the cheque's amount, as its figure and words show it
  std::string bank;           // LOC:BCO_DESCRIPCION, the paying bank
  std::string date;           // the payment date written on the cheque, DD/MM/YYYY
  // The invoices the cheque pays (QFCT: N_FACTURA, VR_TOTAL), as its voucher lists them.
  std::vector<std::pair<std::string, Cents>> invoices;
};

class RunJournal {
 public:
  virtual ~RunJournal() = default;
  // The loop takes the entry at `position` of GLO:QGCIG (number and kind flag as selected).
  virtual void order_started(Long position, std::string_view number, std::string_view kind) = 0;
  // The cheque of the order last started pays `payee` (Windows-1252, as its voucher field holds
  // it): the other beneficiary the order names, else the supplier.
  virtual void payee_settled(std::string_view payee) = 0;
  // The cheque of the order last started is for `amount`: the order's amount (CIG.VR_NETO, or
  // CIGT.VR_NETO for a global order) by the money rule, settled before anything is posted.
  virtual void amount_settled(Cents amount) = 0;
  // The voucher band of the order last started was printed.
  virtual void block_printed(const PrintedBlock& block) = 0;
  // Page `page` (its position in the preview image queue, from 1) was copied to `file`, copy
  // number `copy` (`copied` false: it could not be written, and `file` is not that page).
  virtual void page_copied(Long page, Long copy, std::string_view file, bool copied) = 0;
  // The page index `file`, listing copies 1 to `copies`, was written (or could not be).
  virtual void index_written(std::string_view file, Long copies, bool written) = 0;
  // The image of block `block` alone was copied to `file` (`copied` false: it could not be,
  // and `file` does not exist).
  virtual void block_copied(Long block, std::string_view file, bool copied) = 0;
  // Another file of the run's outputs (the "Archivo" file) was written, or could not be.
  virtual void file_written(std::string_view file, bool written) = 0;
};

// A journal that records nothing: the one a thread without a host's journal tells, and the base
// of one that listens to a few of the calls only.
class SilentJournal : public RunJournal {
 public:
  void order_started(Long, std::string_view, std::string_view) override {}
  void payee_settled(std::string_view) override {}
  void amount_settled(Cents) override {}
  void block_printed(const PrintedBlock&) override {}
  void page_copied(Long, Long, std::string_view, bool) override {}
  void index_written(std::string_view, Long, bool) override {}
  void block_copied(Long, std::string_view, bool) override {}
  void file_written(std::string_view, bool) override {}
};

// The calling thread's journal; one that records nothing when the host installed none.
RunJournal& JOURNAL();
void install_run_journal(RunJournal* journal);  // for the calling thread; null removes it

}  // namespace kpl52
