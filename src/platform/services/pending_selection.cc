#include "platform/services/pending_selection.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/messages.h"
#include "host/records.h"
#include "host/text.h"
#include "platform/encoding/cp1252.h"
#include "platform/files/output_file.h"
#include "platform/services/block_delivery.h"

namespace kpl52::services {

namespace {

std::string reserve_name(const std::string& path) { return path + ".reserva"; }

// Removes a regular file or a link at `path`, never what a link points to.
void remove_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
    ::unlink(path.c_str());
}

}  // namespace

std::string reserve_pending_selection(const std::string& path, std::size_t bytes) {
  std::string error;
  if (files::write_file(reserve_name(path), std::string(bytes, ' '), error)) return {};
  return error;
}

void release_pending_reserve(const std::string& path) { remove_file(reserve_name(path)); }

std::size_t pending_selection_room(const SelectionQueue& selection) {
  // The first remark, and per entry its kind, colon, number (each byte of Windows-1252 up to
  // three of UTF-8) and its status remark.
  std::size_t room = 200;
  for (const SelectionEntry& e : selection.entries())
    room += 3 * (e.TIPO.clipped().size() + e.CNSCIG.clipped().size()) + 16;
  return room;
}

std::string selection_line(std::string_view number, std::string_view kind) {
  std::string n = encoding::utf8_from_cp1252(clip(number));
  const std::string k = encoding::utf8_from_cp1252(clip(kind));
  // ORDER alone reads back as a payment order of that number only when it holds no colon and
  // does not start as a remark does.
  if (is_payment_order(kind) && n.find(':') == std::string::npos && !n.starts_with('#')) return n;
  return k + ":" + n;
}

void write_pending_selection(RunRecord& r, const std::string& path, const std::string& run) {
  r.pending = 0;
  r.pending_file.clear();
  r.pending_error.clear();
  std::string text;
  const auto add = [&](std::string_view number, std::string_view kind, OrderStatus status) {
    if (text.empty()) text = "# kpl52 run " + run + ": " + _("the orders it did not print") + "\n";
    text += selection_line(number, kind);
    text += "  # ";
    text += status_name(status);
    text += "\n";
    ++r.pending;
  };
  for (std::size_t i = 0; i < r.placed.size(); ++i) {
    const PlacedBlock b = r.placed[i];
    const OrderStatus status = block_status(r, b.page, b.block);
    if (status == OrderStatus::kUnprinted || status == OrderStatus::kPosted)
      add(b.number.view(), b.kind.view(), status);
  }
  // The order in hand when the connection was lost, which the books hold as posted.
  if (r.in_doubt) add(r.current.number, r.current.kind, OrderStatus::kPosted);
  // The room kept for the selection is given back first.
  remove_file(reserve_name(path));
  if (r.pending == 0) {
    // An earlier run's selection under this name would tell of orders printed since. Only a
    // regular file is removed; a link standing there is removed, never followed.
    remove_file(path);
    return;
  }
  std::string error;
  if (files::write_file(path, text, error)) {
    r.pending_file = path;
  } else {
    r.pending_error = error;
  }
}

}  // namespace kpl52::services
