// After the order loop: end the last page, copy the page images for "MetaFile" and "Email" with
// their index file, show the preview, print on request, close the "Archivo" file.
#pragma once

#include "host/work_areas.h"

namespace kpl52 {

void page_export(WorkAreas& w);

}  // namespace kpl52
