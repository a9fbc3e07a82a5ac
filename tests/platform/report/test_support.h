// Helpers of the report tests: running the independent readers, reading files, and a small
// report shaped like the voucher block.
#pragma once

#include <string>
#include <vector>

#include "pdf_words.h"
#include "platform/report/report_definition.h"
#include "tools.h"

namespace kpl52::report::support {

// A reader on PATH; missing, a failure when the tools are required (tools.h).
using kpl52::support::have_tool;

struct Output {
  int status = -1;  // exit status, -1 when the program could not run
  std::string out;  // standard output
};

// Runs a program (searched on PATH) with its arguments, no shell; stderr is discarded.
Output run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// The words `pdftotext -bbox` reads in a PDF, in points.
using Word = kpl52::support::PdfWord;
std::vector<Word> pdf_words(const std::string& pdf);

// The texts of an SVG document (as wmf2svg writes them), bytes as they stand in the file.
std::vector<std::string> svg_texts(const std::string& svg);

// A report shaped like the voucher block: paper 14,500 x 11,000, printing area at (10, 10) of
// 14,396 x 11,000, one band 14,167 x 3,667 with captions, bound texts and numbers, right
// alignment with insets, a text box, and the faces of the voucher.
struct SampleCells {
  char amount[18];       // s18, right, inset 4
  char payee[101];       // s65
  char account[17];      // s12
  double value = 0;      // N13.2B, right, inset 60
  char day[2];           // n2b
  char year[4];          // n4b
  char bank_line[101];   // text box 1344 x 229
  char description[30];  // s25, Garamond
  SampleCells();
  std::vector<Cell> cells();
};
ReportDefinition sample_definition();

}  // namespace kpl52::report::support
