// Writes a page as a placeable Windows metafile (.wmf).
//
// The metafile counts 1000 units to the inch, so its logical units are the page's thousandths
// of an inch, and its bounding box is the paper. Fonts are created from the layout's face
// names (LOGFONT, negative height: the em height points * 1000 / 72); texts are written as
// Windows-1252 bytes with ExtTextOut, aligned on the top of the character cell, text boxes
// clipped with ETO_CLIPPED and their box.
#pragma once

#include <string>

#include "platform/report/font_library.h"
#include "platform/report/metafile_reader.h"
#include "platform/report/page.h"

namespace kpl52::report {

// The metafile's bytes; with `drawn`, also what a reader of those bytes finds in them
// (parse_metafile), without reading them back.
std::string metafile_bytes(const Page& page, FontLibrary& fonts, Metafile* drawn = nullptr);

// Writes the metafile to `path`, replacing a file of that name. Throws std::runtime_error
// when the file cannot be written.
void write_metafile(const Page& page, const std::string& path, FontLibrary& fonts,
                    Metafile* drawn = nullptr);

}  // namespace kpl52::report
