// The names of a run's outputs, made from its base name (QVT:TMPFILE without trailing blanks, or
// the same name in UTF-8): the run writes its files under these names, and the host, before the
// run starts, checks that it may replace the ones an earlier run left under the same base.
#pragma once

#include <string>
#include <string_view>

namespace kpl52 {

// Copy `number` of a page image: the base, the number in three digits (more past 999), ".wmf".
std::string page_copy_name(std::string_view base, long number);
// The image of voucher block `number` alone (in print order), which a payment notice attaches:
// the base, "-cbte", the number in three digits, ".wmf".
std::string block_copy_name(std::string_view base, long number);
// The page index ("MetaFile" and "Email"), the "Archivo" file and the preview PDF.
std::string page_index_name(std::string_view base);
std::string archive_file_name(std::string_view base);
std::string preview_pdf_name(std::string_view base);
// The selection of the orders a run left to print: the base and "-pendientes.sel".
std::string pending_selection_name(std::string_view base);

// Whether `name`, a file name without its folder, is a page copy or a block image of `base`.
bool is_page_copy_name(std::string_view name, std::string_view base);
bool is_block_copy_name(std::string_view name, std::string_view base);

}  // namespace kpl52
