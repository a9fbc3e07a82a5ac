#include "platform/report/pdf_no_scaling.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kpl52::report {

namespace {

// What is kept of the bytes seen: enough for the trailer and for a marker cut by a write.
constexpr std::size_t kKeep = 4096;
// A catalog longer than this is not one that the update rewrites.
constexpr std::size_t kLongestCatalog = std::size_t{64} * 1024;

constexpr std::string_view kCatalogMark = "/Type /Catalog";
constexpr std::string_view kEnd = "endobj";
constexpr std::string_view kPreference = "/ViewerPreferences << /PrintScaling /None >>";

// The number after `key` in `text` (its last occurrence), or -1.
long long number_after(std::string_view text, std::string_view key) {
  const std::size_t at = text.rfind(key);
  if (at == std::string_view::npos) return -1;
  std::size_t i = at + key.size();
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
  long long n = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
    n = n * 10 + (text[i++] - '0');
  return n;
}

// A reference "N G R" after `key` in the trailer, as its text; empty when there is none.
std::string reference_after(std::string_view trailer, std::string_view key) {
  const std::size_t at = trailer.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t end = trailer.find('R', at + key.size());
  if (end == std::string_view::npos) return {};
  std::string ref(trailer.substr(at + key.size(), end + 1 - at - key.size()));
  while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.front()))) ref.erase(0, 1);
  return ref;
}

}  // namespace

void NoScalingUpdate::see(std::string_view bytes) {
  recent_.append(bytes);
  seen_ += bytes.size();
  look_for_catalog();
  trim();
}

void NoScalingUpdate::look_for_catalog() {
  const std::uint64_t start = seen_ - recent_.size();
  for (;;) {
    if (reading_) {
      const std::size_t from = static_cast<std::size_t>(catalog_ - start);
      const std::size_t end = recent_.find(kEnd, from);
      if (end == std::string::npos) {
        if (recent_.size() - from > kLongestCatalog) reading_ = false;
        return;
      }
      catalog_text_ = recent_.substr(from, end + kEnd.size() - from);
      reading_ = false;
      search_ = start + end + kEnd.size();
      continue;
    }
    const std::size_t from = search_ > start ? static_cast<std::size_t>(search_ - start) : 0;
    const std::size_t mark = recent_.find(kCatalogMark, from);
    if (mark == std::string::npos) {
      // A marker cut by the end of these bytes is found with the next ones.
      search_ = seen_ - std::min<std::uint64_t>(seen_, kCatalogMark.size());
      return;
    }
    // Its object begins on the line of "N G obj" before it.
    const std::size_t obj = recent_.rfind(" obj", mark);
    const std::size_t line =
        obj == std::string::npos ? std::string::npos : recent_.rfind('\n', obj);
    search_ = start + mark + kCatalogMark.size();
    if (line == std::string::npos) continue;
    catalog_ = start + line + 1;
    reading_ = true;
  }
}

void NoScalingUpdate::trim() {
  // Trimmed once it holds twice what it keeps, so that each byte is moved once at most.
  if (recent_.size() < 2 * kKeep) return;
  std::uint64_t keep_from = seen_ - std::min<std::uint64_t>(seen_, kKeep);
  if (reading_) keep_from = std::min(keep_from, catalog_);
  const std::uint64_t start = seen_ - recent_.size();
  if (keep_from > start) recent_.erase(0, static_cast<std::size_t>(keep_from - start));
}

std::string NoScalingUpdate::update() const {
  if (catalog_text_.empty() || catalog_text_.find("/ViewerPreferences") != std::string::npos)
    return {};
  // The document's trailer: the last one, and where its cross-reference section begins.
  const std::size_t t = recent_.rfind("trailer");
  if (t == std::string::npos) return {};
  const std::string_view trailer = std::string_view(recent_).substr(t);
  const long long size = number_after(trailer, "/Size");
  const long long xref = number_after(trailer, "startxref");
  const std::string root = reference_after(trailer, "/Root");
  const std::string info = reference_after(trailer, "/Info");
  if (size < 0 || xref < 0 || root.empty()) return {};
  // The catalog must be the trailer's root: "N G obj" of the one read is "N G R" there.
  const std::size_t obj = catalog_text_.find(" obj");
  const std::string number = catalog_text_.substr(0, obj);
  if (obj == std::string::npos || root != number + " R") return {};
  const std::size_t close = catalog_text_.rfind(">>");
  if (close == std::string::npos) return {};
  const std::string object = catalog_text_.substr(0, close) + "   " + std::string(kPreference) +
                             "\n" + catalog_text_.substr(close);

  const std::uint64_t object_at = seen_;
  std::string out = object + "\n";
  const std::uint64_t xref_at = object_at + out.size();
  char* rest = nullptr;
  const long long first = std::strtoll(number.c_str(), &rest, 10);
  const long long generation = std::strtoll(rest, nullptr, 10);
  char entry[80];
  std::snprintf(entry, sizeof entry, "xref\n%lld 1\n%010llu %05lld n \n", first,
                static_cast<unsigned long long>(object_at), generation);
  out += entry;
  out += "trailer\n<< /Size " + std::to_string(size) + "\n   /Root " + root;
  if (!info.empty()) out += "\n   /Info " + info;
  out += "\n   /Prev " + std::to_string(xref) + "\n>>\nstartxref\n" + std::to_string(xref_at) +
         "\n%%EOF\n";
  return out;
}

}  // namespace kpl52::report
