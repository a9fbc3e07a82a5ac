// The last part of a PDF that asks its viewers not to scale it (PrintScaling None in the
// catalog's viewer preferences), for PDF output that has no way to say so itself.
//
// It is an incremental update, as a PDF editor appends one: the catalog again, under its own
// number, with the preference, then a cross-reference section for it and a trailer that points
// back at the document's. What the document wrote is left byte for byte as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kpl52::report {

class NoScalingUpdate {
 public:
  // Every byte of the document, in the order written.
  void see(std::string_view bytes);
  // After the last byte: what to append. Empty when the document's catalog or trailer was not
  // found, or its catalog already has viewer preferences (the document is then left alone).
  std::string update() const;

 private:
  void look_for_catalog();
  void trim();

  std::uint64_t seen_ = 0;     // bytes seen
  std::string recent_;         // the latest bytes seen, from offset seen_ - recent_.size()
  std::uint64_t search_ = 0;   // where the search for the catalog goes on from (an offset)
  std::uint64_t catalog_ = 0;  // where the catalog being read begins, when reading_
  bool reading_ = false;
  std::string catalog_text_;  // the last whole catalog object, "N G obj" to "endobj"
};

}  // namespace kpl52::report
