/*
 * Checks that building and recognising output names agree, so a run's numbered page and block
 * copies can be told from each other and from other files in the same folder. Each name made for a
 * prefix must pass its own check and fail the other one.
 */
#include "host/output_names.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kpl52 {
namespace {

TEST(OutputNames, TheNamesTheRunWritesAreTheOnesTheCheckRecognises) {
  // 999 and 1000 straddle the point where the three-digit zero padding ends and the number simply
  // grows longer.
  for (long n : {1L, 42L, 999L, 1000L, 123456L}) {
    const std::string page = page_copy_name("PAGOS", n);
    const std::string block = block_copy_name("PAGOS", n);
    EXPECT_TRUE(is_page_copy_name(page, "PAGOS")) << page;
    EXPECT_FALSE(is_block_copy_name(page, "PAGOS")) << page;
    EXPECT_TRUE(is_block_copy_name(block, "PAGOS")) << block;
    EXPECT_FALSE(is_page_copy_name(block, "PAGOS")) << block;
  }
  // A folder in the prefix is carried through unchanged.
  EXPECT_EQ(page_copy_name("out/PAGOS", 7), "out/PAGOS007.wmf");
  EXPECT_EQ(page_copy_name("PAGOS", 1234), "PAGOS1234.wmf");
  EXPECT_EQ(block_copy_name("PAGOS", 12), "PAGOS-cbte012.wmf");
  EXPECT_EQ(page_index_name("PAGOS"), "PAGOS.wqv");
  EXPECT_EQ(archive_file_name("PAGOS"), "PAGOS.qvt");
  EXPECT_EQ(preview_pdf_name("PAGOS"), "PAGOS-preview.pdf");
}

// Near misses, each wrong in one way, such as too few digits (PAGOS01), upper-case extension,
// trailing .bak or a longer prefix (PAGOSX).
TEST(OutputNames, OtherFilesInTheFolderAreNotTakenForARunsOutputs) {
  const std::string_view others[] = {
      "PAGOS.wmf",       "PAGOS01.wmf",       "PAGOS001.WMF",   "PAGOS001.wmf.bak",
      "PAGOSX001.wmf",   "OTROS001.wmf",      "PAGOS-cbte.wmf", "PAGOS-cbte01.wmf",
      "PAGOS-cbteX.wmf", "PAGOS-preview.pdf", "PAGOS.wqv",      "PAGO001.wmf",
  };
  for (std::string_view name : others) {
    EXPECT_FALSE(is_page_copy_name(name, "PAGOS")) << name;
    EXPECT_FALSE(is_block_copy_name(name, "PAGOS")) << name;
  }
}

}  // namespace
}  // namespace kpl52
