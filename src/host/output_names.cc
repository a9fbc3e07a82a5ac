/*
 * Builds each output name by appending a fixed ending to the base, and recognises the numbered
 * ones by taking the same pieces off again, so the builders and the two tests must change
 * together.
 */
#include "host/output_names.h"

#include <cstdio>

namespace kpl52 {

namespace {

// Its leading "-" keeps the two kinds apart: a page copy has a digit right after the base.
constexpr std::string_view kBlockMark = "-cbte";
constexpr std::string_view kPageImage = ".wmf";

std::string numbered(std::string_view base, std::string_view mark, long number) {
  char digits[24];
  // Three is a minimum width: 7 gives "007", 1000 gives "1000".
  std::snprintf(digits, sizeof digits, "%03ld", number);
  std::string name(base);
  name.append(mark).append(digits).append(kPageImage);
  return name;
}

// `rest` is three digits or more, then ".wmf".
bool numbered_rest(std::string_view rest) {
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // The whole remainder must match, so "01.wmf" and "001.wmf.bak" both fail, while "1000.wmf"
  // passes.
  return digits >= 3 && rest.substr(digits) == kPageImage;
}

}  // namespace

std::string page_copy_name(std::string_view base, long number) {
  return numbered(base, {}, number);
}

std::string block_copy_name(std::string_view base, long number) {
  return numbered(base, kBlockMark, number);
}

std::string page_index_name(std::string_view base) { return std::string(base) + ".wqv"; }
std::string archive_file_name(std::string_view base) { return std::string(base) + ".qvt"; }
std::string preview_pdf_name(std::string_view base) { return std::string(base) + "-preview.pdf"; }
std::string pending_selection_name(std::string_view base) {
  return std::string(base) + "-pendientes.sel";
}

bool is_page_copy_name(std::string_view name, std::string_view base) {
  // The prefix test comes first because substr throws when the name is shorter than the base.
  return name.starts_with(base) && numbered_rest(name.substr(base.size()));
}

bool is_block_copy_name(std::string_view name, std::string_view base) {
  if (!name.starts_with(base)) return false;
  const std::string_view rest = name.substr(base.size());
  return rest.starts_with(kBlockMark) && numbered_rest(rest.substr(kBlockMark.size()));
}

}  // namespace kpl52
