/*
 * Turns the XHTML of `pdftotext -bbox` into words with page numbers and boxes by plain text
 * search, line by line, without an XML parser. It relies on each word element standing complete on
 * one line.
 */
#include "pdf_words.h"

#include <sstream>
#include <string_view>
#include <utility>

namespace kpl52::support {

namespace {

// The value of attribute `name` in a line of the XHTML.
double attribute(const std::string& line, const std::string& name) {
  const std::string key = name + "=\"";
  const std::size_t at = line.find(key);
  // stod stops at the closing quote; a missing attribute counts as 0.
  return at == std::string::npos ? 0 : std::stod(line.substr(at + key.size()));
}

}  // namespace

std::string xml_unescape(std::string text) {
  const std::pair<std::string_view, std::string_view> entities[] = {
      {"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
      {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  // &amp; must stay last: "&amp;lt;" then ends as "&lt;" and not as "<". Stepping past each
  // replacement likewise keeps "&amp;amp;" from shrinking beyond "&amp;".
  for (const auto& [from, to] : entities) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<PdfWord> bbox_words(const std::string& xhtml) {
  std::vector<PdfWord> words;
  std::istringstream lines(xhtml);
  std::string line;
  int page = 0;
  while (std::getline(lines, line)) {
    if (line.find("<page ") != std::string::npos) ++page;
    const std::size_t open = line.find("<word ");
    if (open == std::string::npos) continue;
    const std::size_t text = line.find('>', open);
    const std::size_t close = line.find("</word>", text);
    if (text == std::string::npos || close == std::string::npos) continue;
    words.push_back({xml_unescape(line.substr(text + 1, close - text - 1)), attribute(line, "xMin"),
                     attribute(line, "yMin"), attribute(line, "xMax"), attribute(line, "yMax"),
                     page});
  }
  return words;
}

}  // namespace kpl52::support
