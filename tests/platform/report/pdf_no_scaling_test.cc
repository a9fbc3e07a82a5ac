/*
 * Feeds a small PDF to NoScalingUpdate through see() and checks the text that update() then
 * returns. That text is an incremental update in the PDF sense: a new copy of the catalog, a
 * cross-reference table with one entry and a trailer, made to follow the unchanged document. A
 * document the class cannot work with gives an empty string.
 */
#include "platform/report/pdf_no_scaling.h"

#include <gtest/gtest.h>

#include <string>

namespace kpl52::report {
namespace {

// A document as cairo writes one: objects, the catalog last, its cross-reference and trailer.
const std::string kDocument =
    "%PDF-1.5\n"
    "1 0 obj\n<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>\nendobj\n"
    "2 0 obj\n<< /Producer (x) >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 1 0 R >>\nendobj\n"
    "4 0 obj\n<< /Type /Catalog\n   /Pages 1 0 R\n>>\nendobj\n"
    "xref\n0 5\n0000000000 65535 f \n0000000009 00000 n \n0000000069 00000 n \n"
    "0000000107 00000 n \n0000000160 00000 n \n"
    "trailer\n<< /Size 5\n   /Root 4 0 R\n   /Info 2 0 R\n>>\nstartxref\n213\n%%EOF\n";

// The last piece is cut short by substr at the document's end. piece must be above zero, or the
// loop would not advance.
std::string update_seen_in_pieces(const std::string& document, std::size_t piece) {
  NoScalingUpdate u;
  for (std::size_t at = 0; at < document.size(); at += piece) u.see(document.substr(at, piece));
  return u.update();
}

TEST(NoScalingUpdate, AppendsTheCatalogWithThePreferenceWhateverTheWritesCut) {
  const std::string whole = update_seen_in_pieces(kDocument, kDocument.size());
  const std::string object =
      "4 0 obj\n<< /Type /Catalog\n   /Pages 1 0 R\n"
      "   /ViewerPreferences << /PrintScaling /None >>\n>>\nendobj\n";
  // Offsets count from the start of the file: the new object begins at the old document's size,
  // written in ten digits, and the new table begins right after that object. /Prev repeats the old
  // startxref, 213, so a reader can still reach the first table.
  const std::string expected =
      object + "xref\n4 1\n" + std::string(10 - std::to_string(kDocument.size()).size(), '0') +
      std::to_string(kDocument.size()) +
      " 00000 n \n"
      "trailer\n<< /Size 5\n   /Root 4 0 R\n   /Info 2 0 R\n   /Prev 213\n>>\nstartxref\n" +
      std::to_string(kDocument.size() + object.size()) + "\n%%EOF\n";
  EXPECT_EQ(whole, expected);
  for (std::size_t piece : {1u, 3u, 7u, 13u, 64u})
    EXPECT_EQ(update_seen_in_pieces(kDocument, piece), whole) << piece;
}

TEST(NoScalingUpdate, LeavesAloneWhatItCannotReadOrWhatAlreadySaysSo) {
  const std::string no_trailer = kDocument.substr(0, kDocument.find("trailer"));
  std::string other_root = kDocument;
  // The trailer now names object 3, a /Page, where a catalog is expected.
  other_root.replace(other_root.find("/Root 4"), 7, "/Root 3");
  std::string has_preferences = kDocument;
  has_preferences.insert(has_preferences.find("   /Pages 1 0 R"), "/ViewerPreferences << >>\n");
  for (const std::string& document :
       {std::string("%PDF-1.5\n"), no_trailer, other_root, has_preferences})
    EXPECT_EQ(update_seen_in_pieces(document, 5), "") << document;
}

}  // namespace
}  // namespace kpl52::report
