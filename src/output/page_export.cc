#include "output/page_export.h"

#include "host/frame.h"
#include "host/globals.h"
#include "host/output_names.h"
#include "host/run_journal.h"
#include "host/text.h"

namespace kpl52::output {

std::string page_copy_name(long number) {
  return kpl52::page_copy_name(QVT.TMPFILE.clipped(), number);
}

std::string block_copy_name(long number) {
  return kpl52::block_copy_name(QVT.TMPFILE.clipped(), number);
}

void page_export(WorkAreas& w) {
  Frame& f = FRAME();
  page_export(w, *f.report, *f.preview, WORKFILE(), f.print_after_preview, &f.BLOCKS);
}

void page_export(WorkAreas& w, Report& report, PreviewComponent& preview, TextFile& file,
                 bool& print_after_preview, Queue<PreviewImage>* blocks) {
  // 1. The last page, and the copy counter.
  report.end_page();
  long copies = 0;

  // 2. "MetaFile" and "Email": numbered copies of the page images, then their index.
  if (equal_nocase(QVT.DESTINO, "MetaFile") || equal_nocase(QVT.DESTINO, "Email")) {
    const std::size_t images = w.PREVIEW.records();
    for (std::size_t position = 1; position <= images; ++position) {
      w.PREVIEW.get(position);
      file.set_name(w.PREVIEW.rec.FILENAME.clipped());
      file.open(FileAccess::kReadDenyAll);
      if (file.error_code() != 0) {
        file.close();
        continue;
      }
      if (file.bytes() == 0) {
        file.close();
        continue;
      }
      file.close();
      copies += 1;
      const std::string copy = page_copy_name(copies);
      file.copy_to(copy);
      // The copy's outcome changes nothing here; the host is told it.
      JOURNAL().page_copied(static_cast<Long>(position), static_cast<Long>(copies), copy,
                            file.error_code() == 0);
    }
    if (copies > 0) {
      const std::string index = page_index_name(QVT.TMPFILE.clipped());
      file.set_name(index);
      open_empty(file, FileAccess::kReadWriteDenyWrite);
      file.add(kPageIndexHeader);
      for (long j = 1; j <= copies; ++j) file.add(page_copy_name(j));
      file.close();
      JOURNAL().index_written(index, static_cast<Long>(copies), file.error_code() == 0);
    }
  }

  // "Email": each voucher block alone, under its number in print order, for its notice. A block
  // image that cannot be read keeps its number unused, so no notice attaches another block.
  if (blocks && equal_nocase(QVT.DESTINO, "Email")) {
    for (std::size_t n = 1; n <= blocks->records(); ++n) {
      blocks->get(n);
      file.set_name(blocks->rec.FILENAME.clipped());
      file.open(FileAccess::kReadDenyAll);
      const bool readable = file.error_code() == 0 && file.bytes() > 0;
      file.close();
      if (readable) {
        file.copy_to(block_copy_name(static_cast<long>(n)));
      }
      const bool copied = readable && file.error_code() == 0;
      const std::string copy = block_copy_name(static_cast<long>(n));
      JOURNAL().block_copied(static_cast<Long>(n), copy, copied);
      if (!copied) {
        file.set_name(copy);  // never an earlier run's block
        file.remove();
      }
    }
  }

  // 3. The preview, for every destination.
  preview.init(w.PREVIEW);
  preview.set_option(kPreviewAllowPrint, true);
  preview.set_option(kPreviewAllPages, true);
  print_after_preview = preview.display(0, 1, 1, 1) != 0;
  preview.dispose();

  // 4. The kept pages on the printer, when the user asked for it.
  if (print_after_preview) report.flush_preview();

  // 5. "Archivo": the file opened at the start.
  if (equal_nocase(QVT.DESTINO, "Archivo")) {
    file.close();
    JOURNAL().file_written(file.name(), file.error_code() == 0);
  }
}

}  // namespace kpl52::output
