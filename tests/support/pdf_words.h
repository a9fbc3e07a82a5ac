// Reading what independent readers say of the run's outputs: the words of a PDF with their boxes,
// from the XHTML that `pdftotext -bbox` writes, and the XML entities those readers escape.
#pragma once

#include <string>
#include <vector>

namespace kpl52::support {

// A word of `pdftotext -bbox` output, in points.
struct PdfWord {
  std::string text;  // UTF-8
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  int page = 0;  // from 1
};

// The words of `pdftotext -bbox` output, page by page.
std::vector<PdfWord> bbox_words(const std::string& xhtml);

// `text` with the XML entities &lt; &gt; &quot; &apos; &#39; &amp; replaced.
std::string xml_unescape(std::string text);

}  // namespace kpl52::support
