// Which blocks reached the destination, from what the run reported of its outputs, and the
// payment notice that goes only for a block that did: a block on a page whose copy or index
// was not written, or whose own image was not, sends no notice and its order is "unprinted".
#include "platform/services/block_delivery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/report/temp_folder.h"
#include "platform/services/platform_host.h"
#include "run_database.h"

namespace kpl52::services {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  bool page_copied;    // the page's numbered copy was written
  bool index_written;  // the page index was written
  bool block_copied;   // the image of the block alone was written
  bool delivered;
};

const Case kCases[] = {
    {"everything written", true, true, true, true},
    {"the page copy not written", false, true, true, false},
    {"the index not written", true, false, true, false},
    {"the block's own image not written", true, true, false, false},
};

// One "Email" run of one block on page 1, as the journal reported it.
void one_block(RunRecord& r, const Case& c, const std::string& attachment) {
  r.destination = "Email";
  r.keep_orders = true;
  r.page_blocks = {1};
  r.page_copied = {static_cast<std::uint8_t>(c.page_copied ? 1 : 0)};
  if (!c.page_copied)
    r.page_failures[1] = "la copia de la p\xE1gina no se pudo escribir: disco lleno";
  r.index_written = c.index_written;
  BlockRecord b;
  b.block = 1;
  b.page = 1;
  b.order = "7";
  b.kind = "N";
  b.supplier = "800100";
  b.voucher = "EG1001";
  b.amount = Cents::from_count(100000);
  b.file = attachment;
  b.copied = c.block_copied;
  r.blocks.push_back(b);
  r.block_files[attachment] = 1;
  OrderEntry o;
  o.position = 1;
  o.number = "7";
  o.kind = "N";
  o.status = OrderStatus::kPrinted;
  o.voucher = "EG1001";
  o.page = 1;
  o.block = 1;
  r.orders.push_back(o);
  r.orders_tried = r.orders_printed = 1;
}

TEST(Delivery, ANoticeGoesOnlyForABlockThatReachedTheDestination) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    support::Database db;
    report::TempFolder dir("kpl52-delivery-");
    const std::string attachment = dir.path() + "/EG-cbte001.wmf";
    if (c.block_copied) std::ofstream(attachment) << "block";
    RunRecord record;
    one_block(record, c, attachment);

    settle_deliveries(record);
    EXPECT_EQ(record.unprinted, c.delivered ? 0 : 1);
    const OrderRecord o = settled_order(record, record.orders[0]);
    EXPECT_EQ(o.status, c.delivered ? OrderStatus::kPrinted : OrderStatus::kUnprinted);
    EXPECT_EQ(o.reason.empty(), c.delivered) << o.reason;

    HostSettings settings;
    settings.mail.outbox = dir.path() + "/outbox";
    PlatformHost host(db.conn(), db.data(), settings, record);
    host.O_ENVIARMAIL(0, "01", "ventas@nandu.example", "pagos@empresa.example",
                      "Pago de Facturas con Comprobante No. EG1001", attachment, "KPL52", 0, "");
    ASSERT_EQ(record.emails.size(), 1u);
    const EmailRecord& e = record.emails[0];
    if (c.delivered) {
      EXPECT_EQ(e.status, "outbox") << e.reason;
    } else {
      EXPECT_EQ(e.status, "skipped");
      // The notice's entry says why: what kept the block from its destination.
      EXPECT_NE(e.reason.find(block_undelivered(record, 1, 1)), std::string::npos) << e.reason;
      EXPECT_FALSE(fs::exists(settings.mail.outbox) && !fs::is_empty(settings.mail.outbox));
    }
  }
}

}  // namespace
}  // namespace kpl52::services
