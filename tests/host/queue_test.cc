#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/queues.h"

namespace kpl52 {
namespace {

TEST(Queue, GetByPositionIsOneBasedAndLeavesBufferOnMiss) {
  Queue<QcigEntry> q;
  for (auto n : {"7", "9"}) {
    q.rec.CNSCIG = n;
    q.add();
  }
  EXPECT_EQ(q.records(), 2u);
  EXPECT_FALSE(q.get(0));
  EXPECT_TRUE(q.get(1));
  EXPECT_EQ(q.rec.CNSCIG.view(), "7");
  EXPECT_FALSE(q.get(3));
  EXPECT_EQ(q.rec.CNSCIG.view(), "7");
}

TEST(Queue, FindByFieldMatchesBlankPadded) {
  Queue<QcigEntry> q;
  for (auto n : {"7", "9", "7"}) {
    q.rec.CNSCIG = n;
    if (q.get_by(&QcigEntry::CNSCIG) == 0) {
      q.rec.CNSCIG = n;
      q.add();
    }
  }
  ASSERT_EQ(q.records(), 2u);
  q.rec.CNSCIG = "9  ";
  EXPECT_EQ(q.get_by(&QcigEntry::CNSCIG), 2u);
  q.rec.CNSCIG = "8";
  EXPECT_EQ(q.get_by(&QcigEntry::CNSCIG), 0u);
  EXPECT_EQ(q.rec.CNSCIG.view(), "8");
}

TEST(Queue, AddOrderedKeepsAscendingAndStableForEquals) {
  Queue<QueemailEntry> q;
  const std::pair<int, const char*> rows[] = {{3, "c"}, {1, "a"}, {2, "b1"}, {2, "b2"}, {0, "z"}};
  for (auto [nro, id] : rows) {
    q.rec.NRO = nro;
    q.rec.IDTERCERO = id;
    q.add_ordered(&QueemailEntry::NRO);
  }
  std::string order;
  for (std::size_t i = 1; i <= q.records(); ++i) {
    q.get(i);
    order += q.rec.IDTERCERO.str() + ",";
  }
  EXPECT_EQ(order, "z,a,b1,b2,c,");
}

TEST(Queue, SortByTwoTextFields) {
  Queue<QmchEntry> q;
  const std::pair<const char*, const char*> rows[] = {
      {"D", "2205"}, {"C", "1110"}, {"D", "11"}, {"C", "1110 "}, {"", "9"}};
  for (auto [tipo, cuenta] : rows) {
    q.rec = QmchEntry{};
    q.rec.TIPO = tipo;
    q.rec.CUENTA = cuenta;
    q.add();
  }
  q.sort(&QmchEntry::TIPO, &QmchEntry::CUENTA);
  std::string order;
  for (const auto& e : q.entries()) order += e.TIPO.str() + "/" + e.CUENTA.str() + ",";
  EXPECT_EQ(order, "/9,C/1110,C/1110 ,D/11,D/2205,");
  q.free();
  EXPECT_EQ(q.records(), 0u);
}

// The packed queues give back every entry as it was added, in any order of reading: entries
// that differ from the one before at the start, in the middle, at the end, in every byte, in
// none, across the blocks of whole entries, and after the queue was emptied.
TEST(PackedQueue, EveryEntryReadsBackAsAddedWhateverTheOrderOfReading) {
  std::vector<SelectionEntry> added;
  for (int i = 0; i < 300; ++i) {
    SelectionEntry e;
    switch (i % 6) {
      case 0:
        e.CNSCIG = "O" + std::to_string(1000000 + i);
        break;  // the last digits
      case 1:
        e.CNSCIG = std::to_string(i) + "-ORDEN";
        break;  // the first bytes
      case 2:
        e.CNSCIG = std::string(100, static_cast<char>('A' + i % 26));
        break;  // all of it
      case 3:
        e.CNSCIG = added.back().CNSCIG.view();
        break;  // nothing
      case 4:
        e.CNSCIG = "";
        break;  // all blank
      case 5:
        e.CNSCIG = std::string(40, 'x') + std::to_string(i);
        break;  // the middle
    }
    e.TIPO = i % 25 == 0 ? "G" : "N";
    added.push_back(e);
  }
  SelectionQueue q;
  for (int round = 0; round < 2; ++round) {
    q.free();
    for (const auto& e : added) {
      q.rec = e;
      q.add();
    }
    ASSERT_EQ(q.records(), added.size());
    const auto same = [&](std::size_t position) {
      const SelectionEntry& e = added[position - 1];
      return q.get(position) && q.rec.CNSCIG.view() == e.CNSCIG.view() &&
             q.rec.TIPO.view() == e.TIPO.view();
    };
    for (std::size_t p = 1; p <= added.size(); ++p) EXPECT_TRUE(same(p)) << p;
    for (std::size_t p = added.size(); p >= 1; --p) EXPECT_TRUE(same(p)) << p;
    for (std::size_t p = 1; p <= added.size(); p += 37) EXPECT_TRUE(same(p)) << p;
    EXPECT_FALSE(q.get(added.size() + 1));
  }
}

// An entry that is the one before it counted up by one is stored as one byte, across carries; one
// whose number grows wider, or that follows no number, is stored by what changed.
TEST(PackedQueue, EntriesCountingUpReadBackAndTakeUnderTwoBytesEach) {
  const std::vector<std::string> names = {
      "OP-0998", "OP-0999", "OP-1000", "OP-1001", "OP-1001", "OP-1003", "9",  "10", "11",
      "99",      "100",     "A",       "A1",      "A2",      "7B",      "8B", "9B", "10B",
  };
  SelectionQueue q;
  for (const std::string& n : names) {
    q.rec.CNSCIG = n;
    q.rec.TIPO = "N";
    q.add();
  }
  for (std::size_t p = names.size(); p >= 1; --p) {
    ASSERT_TRUE(q.get(p));
    EXPECT_EQ(q.rec.CNSCIG.view(), names[p - 1]) << p;
  }
  for (std::size_t p = 1; p <= names.size(); ++p) {
    ASSERT_TRUE(q.get(p));
    EXPECT_EQ(q.rec.CNSCIG.view(), names[p - 1]) << p;
  }

  Queue<PreviewImage> pages;
  for (int n = 1; n <= 100000; ++n) {
    pages.rec.FILENAME = "/tmp/kpl52-pages-abcdef/page" + std::to_string(1000000 + n) + ".wmf";
    pages.add();
  }
  EXPECT_LT(pages.entries().stored_bytes(), 2 * 100000u);
  ASSERT_TRUE(pages.get(76543));
  EXPECT_EQ(pages.rec.FILENAME.clipped(), "/tmp/kpl52-pages-abcdef/page1076543.wmf");
}

TEST(PackedQueue, PageNamesReadBackInTurnAndByPosition) {
  Queue<PreviewImage> q;
  for (int n = 1; n <= 10000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/kpl52-pages-abcdef/page%06d.wmf", n);
    q.rec.FILENAME = name;
    q.add();
  }
  ASSERT_TRUE(q.get(4321));
  EXPECT_EQ(q.rec.FILENAME.clipped(), "/tmp/kpl52-pages-abcdef/page004321.wmf");
  std::size_t n = 0;
  for (const PreviewImage& p : q.entries()) {
    ++n;
    if (n == 10000) {
      EXPECT_EQ(p.FILENAME.clipped(), "/tmp/kpl52-pages-abcdef/page010000.wmf");
    }
  }
  EXPECT_EQ(n, 10000u);
}

}  // namespace
}  // namespace kpl52
