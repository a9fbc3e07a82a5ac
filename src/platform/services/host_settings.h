// What the command line and the configuration tell the host about the run: the signed-in
// user, the device and the mail, the printers and the paper, the summary's file, the approval
// and the signature, the run's name and its wait for another writer.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/print_lock.h"
#include "platform/mail/delivery.h"
#include "platform/report/page.h"
#include "platform/report/printer.h"
#include "platform/services/approval_check.h"
#include "platform/services/device_choice.h"
#include "platform/services/signature.h"

namespace kpl52::services {

struct HostSettings {
  std::string signed_in_user;
  DeviceOptions device;
  std::optional<bool> print_answer;  // --print / --no-print
  bool png = false;                  // the preview also as PNG pages
  mail::MailSettings mail;
  report::PrinterOffsets printer_offsets;    // what is printed moves by these, per printer
  report::Paper paper;                       // the layout's paper, which a printer must offer
  std::vector<std::string> media_unchecked;  // printers whose paper is not asked
  bool voucher_blocks = false;               // a notice carries the voucher side of its block alone
  std::string summary_json;                  // the summary's file, checked with the outputs (UTF-8)
  ApprovalRule approval;                     // whether orders are posted only once approved
  SignatureSettings signature;               // printed on the cheques of approved orders
  // The run's name in the records it leaves, and how long they wait for another writer.
  std::string run_id;
  std::chrono::milliseconds wait{10000};
  bool resend_notices = false;  // without posting: notices of cheques told before go again
  // Where each block's printing lock is held (print_lock.h), and how long a void in hand is
  // waited for; without locks only a run without posting reads the register, unlocked.
  db::PrintLocks* print_locks = nullptr;
  std::chrono::milliseconds print_lock_wait{10000};
  // How long the run waits for a lost database server to take it back, when its postings could
  // not be made durable and the books must say which they hold.
  std::chrono::milliseconds reconnect_wait{std::chrono::seconds(30)};
};

}  // namespace kpl52::services
