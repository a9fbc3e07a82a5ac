/*
 * Names and writes the PDF of one voucher block, handing failures back as text instead of
 * exceptions.
 */
#include "platform/services/block_pdf.h"

#include <exception>

#include "platform/report/metafile_reader.h"
#include "platform/report/page_renderer.h"

namespace kpl52::services {

std::string block_pdf_name(const std::string& metafile) {
  const std::string wmf = ".wmf";
  // The strict > keeps a bare ".wmf" from losing its whole name; the match is case-sensitive, so
  // "A.WMF" becomes "A.WMF.pdf".
  if (metafile.size() > wmf.size() &&
      metafile.compare(metafile.size() - wmf.size(), wmf.size(), wmf) == 0) {
    return metafile.substr(0, metafile.size() - wmf.size()) + ".pdf";
  }
  return metafile + ".pdf";
}

std::string write_block_pdf(const std::string& metafile, const std::string& pdf) {
  try {
    // Read first, so an unreadable metafile fails before the PDF document is begun.
    const report::Metafile block = report::read_metafile(metafile);
    report::PdfDocument document(pdf);
    document.add_page(block);
    document.finish();
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace kpl52::services
