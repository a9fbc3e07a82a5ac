// The forms in the printer for a run: the number on the form at the top of the printer checked
// against the next cheque (--first-cheque), and the forms an account's chequebooks still hold.
#pragma once

#include <string>
#include <vector>

#include "host/queues.h"
#include "platform/db/chequebook.h"
#include "platform/db/connection.h"

namespace kpl52::app {

// A bank account the selection's detail rows draw on, and the cheque number the rows of the
// first order drawing on it carry (empty when none).
struct DrawnAccount {
  db::BankAccount account;
  std::string first_cheque;
};
// In the order of the selection.
std::vector<DrawnAccount> drawn_accounts(db::Connection& connection,
                                         const SelectionQueue& selection);

// Checks each --first-cheque (N, or BANK/BRANCH/ACCOUNT/N) against the next cheque the posting
// hands out on its account (`posting`), or the first cheque a run without posting prints on
// it. kExitOk, or the exit status with `problem` naming both numbers.
int check_first_cheques(db::Connection& connection, const SelectionQueue& selection,
                        const std::vector<std::string>& first_cheques, bool posting,
                        std::string& problem);

// One line for each account the selection draws on whose chequebooks hold fewer than
// `low_forms` forms still to be handed out.
std::vector<std::string> low_forms_lines(db::Connection& connection,
                                         const SelectionQueue& selection, int low_forms);

}  // namespace kpl52::app
