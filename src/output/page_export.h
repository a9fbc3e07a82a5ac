// After the order loop: end the last page, copy the page images for "MetaFile" and "Email" with
// their index file, show the preview, print on request, close the "Archivo" file.
#pragma once

#include <string>

#include "host/report.h"
#include "host/text_file.h"
#include "host/work_areas.h"

namespace kpl52::output {

// The fixed first line of the page index file.
inline constexpr const char* kPageIndexHeader =
    "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()";

// Page export and preview with the run's report, preview object, work file and
// print-after-preview flag.
void page_export(WorkAreas& w);

// The same with each collaborator named. For "Email", `blocks` lists the image of each printed
// voucher block alone, in print order.
void page_export(WorkAreas& w, Report& report, PreviewComponent& preview, TextFile& file,
                 bool& print_after_preview, Queue<PreviewImage>* blocks = nullptr);

// QVT:TMPFILE without trailing blanks, the copy number in three digits (more when it passes
// 999) and ".wmf".
std::string page_copy_name(long number);

// The copy of voucher block `number` (in print order): QVT:TMPFILE without trailing blanks,
// "-cbte", the number in three digits and ".wmf". A payment notice attaches it, so that a
// supplier receives only its own voucher and never the other blocks of the same page.
std::string block_copy_name(long number);

}  // namespace kpl52::output
