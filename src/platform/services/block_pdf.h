// The voucher block a payment notice carries, as a PDF that any supplier can open: drawn from
// the block's own metafile by the report engine's renderer, one page of the block's size, and
// kept beside the metafile under its name with ".pdf".
#pragma once

#include <string>

namespace kpl52::services {

// "out/EG-cbte001.wmf" gives "out/EG-cbte001.pdf"; a name without ".wmf" gets ".pdf" added.
std::string block_pdf_name(const std::string& metafile);

// Writes the PDF of the block in `metafile` (UTF-8 names); empty when written, else the reason.
std::string write_block_pdf(const std::string& metafile, const std::string& pdf);

}  // namespace kpl52::services
