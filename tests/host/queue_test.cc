#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kpl52
