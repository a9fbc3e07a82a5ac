// The commands a new user runs first: init (twice), demo, run on the demo, log.
#include <gtest/gtest.h>

#include <memory>

#include "e2e.h"

namespace kpl52::e2e {
namespace {

class Commands : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { database = std::make_unique<TestDatabase>(GetParam(), scratch); }
  Result cmd(const std::string& name, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {name};
    for (const auto& a : database->args()) args.push_back(a);
    args.insert(args.end(), more.begin(), more.end());
    return kpl52(args, scratch.dir());
  }
  // The tables, columns and indexes of the database, as text.
  std::string layout() {
    const char* sql = GetParam() == Backend::kSqlite
                          ? "SELECT type, name, COALESCE(sql, '') FROM sqlite_master ORDER BY name"
                          : "SELECT table_name, column_name, data_type || ' ' || "
                            "COALESCE(character_maximum_length, 0) FROM information_schema.columns "
                            "WHERE table_schema = 'public' ORDER BY table_name, ordinal_position";
    std::string all;
    for (auto& r : database->open()->rows(sql)) all += r[0] + " " + r[1] + " " + r[2] + "\n";
    return all;
  }

  Scratch scratch;
  std::unique_ptr<TestDatabase> database;
};

TEST_P(Commands, InitTwiceChangesNothing) {
  ASSERT_EQ(cmd("init").exit_code, 0);
  const std::string first = layout();
  ASSERT_FALSE(first.empty());
  database->open()->exec("INSERT INTO BCO (BANCO, NOMBRE) VALUES ('007', 'Banco Siete')");
  const Result again = cmd("init");
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(layout(), first);
  EXPECT_EQ(database->open()->value("SELECT NOMBRE FROM BCO WHERE BANCO = '007'"), "Banco Siete");
  // Every table of the layout, with the columns the contract names.
  auto db = database->open();
  for (const char* sql :
       {"SELECT CNSCIG, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, OTRO_BENEF, BENEFICIARIO, "
        "OBSERVACIONES, COMPANIA FROM CIG",
        "SELECT CNSCIGT, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA FROM CIGT",
        "SELECT CNSCIG, CNSFCT, N_FACTURA, FORMAPAGO, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, "
        "TABLACNS, CNSCIGT, VALOR FROM CIGD",
        "SELECT MCPCNS, COMPANIA, COMPROBANTE, DOCUMENTO, FECHA, VALOR FROM MCP",
        "SELECT COMPANIA, MCPCNS, CUENTA, VALOR, TIPO, REFERENCIA2, CCOSTO, FECHA_MDF, FCH_PRG, "
        "IMPUTACION FROM MCH",
        "SELECT ID, MENSAJE, FECHA, USUARIO, PROCESO FROM RRU",
        "SELECT TABLACNS, PREFIJO, SIGUIENTE FROM CBTN",
        "SELECT BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE FROM BCT",
        "SELECT IDTERCERO, RAZONSOCIAL, NIT, CTA_BCO, EMAIL, BANCO, TIPO_CTA FROM PRO",
        "SELECT ID FROM WQBS"})
    EXPECT_EQ(db->count(std::string("SELECT COUNT(*) FROM (") + sql + ") t"), 0) << sql;
  // Every run parameter, once, with its default: a run only reads them.
  EXPECT_EQ(db->rows("SELECT CLAVE, VALOR, TIPO FROM VSV ORDER BY CLAVE"),
            (std::vector<std::vector<std::string>>{{"CIG:NRO_EGRESO", "1", "Numerica"},
                                                   {"CIG:Rpt_FCT", "0", "Numerica"},
                                                   {"CIG:Rpt_Liquidacion", "0", "Numerica"},
                                                   {"MCH:Cbte_Bco", "0", "Numerica"},
                                                   {"Mch:Detalle", "0", "Numerica"},
                                                   {"RPT:AutoEmail", "1", "Numerica"},
                                                   {"RPT:DirEnviaPago", "", "Alfanumerica"}}));
  // The one who made the schema may administer it, once.
  const std::vector<std::vector<std::string>> admin = {{database->user(), "CXP", "KPL52:ADMIN"}};
  EXPECT_EQ(db->rows("SELECT USUARIO, APLICACION, PROCESO FROM USP"), admin);
}

TEST_P(Commands, DemoRunsAsAUserWouldRunIt) {
  ASSERT_EQ(cmd("init").exit_code, 0);
  const Result demo = cmd("demo");
  ASSERT_EQ(demo.exit_code, 0) << demo.err;
  const std::string sel =
      GetParam() == Backend::kSqlite ? scratch.path("cxp.sel") : scratch.path("demo.sel");
  const Result run =
      cmd("run", {"--select", "@" + sel, "--dest", "MetaFile", "--tmpfile", scratch.path("out/EG"),
                  "--no-print", "--summary-json", scratch.path("s.json")});
  ASSERT_EQ(run.exit_code, 1) << run.err;
  const auto s = read_json(scratch.path("s.json"));
  EXPECT_EQ(s["response"], 1);
  int printed = 0;
  for (const auto& o : s["orders"]) printed += o["status"] == "printed";
  EXPECT_GE(printed, 8);
  EXPECT_GE(s["orders"].size() - printed, 8u);  // a few faulty orders of every kind
  // Every check of the run finds its fault somewhere in the demo.
  const std::vector<std::string> kinds = {"ERROR ORDEN NO ENCONTRADA",
                                          "TERCERO ",
                                          "ERROR FORMA DE PAGO ",
                                          " NO ES CHEQUE",
                                          "ERROR BANCO ",
                                          " Y SUCURSAL ",
                                          "ERROR COMPROMISO ",
                                          "ERROR CONTABILIZACION"};
  for (const auto& k : kinds) {
    bool found = false;
    for (const auto& t : s["log"])
      found = found || t.get<std::string>().find(k) != std::string::npos;
    EXPECT_TRUE(found) << k;
  }
  // Each failed order carries its error-log texts as its reason, and a printed order none: in
  // selection order, the reasons are the whole log.
  std::string reasons, log_texts;
  for (const auto& o : s["orders"]) {
    if (o["status"] == "printed") {
      EXPECT_FALSE(o.contains("reason")) << o.dump();
      continue;
    }
    ASSERT_TRUE(o.contains("reason")) << o.dump();
    EXPECT_FALSE(o["reason"].get<std::string>().empty()) << o.dump();
    reasons += (reasons.empty() ? "" : "; ") + o["reason"].get<std::string>();
  }
  for (const auto& t : s["log"])
    log_texts += (log_texts.empty() ? "" : "; ") + t.get<std::string>();
  EXPECT_EQ(reasons, log_texts);
  // Each printed order is posted once; the pages were exported and indexed.
  auto db = database->open();
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP"), printed + 1);  // one posted before the run
  EXPECT_EQ(s["page_copies"].size(), s["pages"].get<size_t>());
  EXPECT_TRUE(std::filesystem::exists(scratch.path("out/EG.wqv")));
  // The error log as a user reads it.
  const Result log = cmd("log");
  EXPECT_EQ(log.exit_code, 0) << log.err;
  for (const auto& t : s["log"]) EXPECT_NE(log.out.find(t.get<std::string>()), std::string::npos);
}

// The demo on a database of its own, no init before it: its creator administers the demo
// company, as whoever creates a schema does, and so may set its parameters and give rights.
TEST_P(Commands, DemoGivesItsCreatorTheRightToAdministerIt) {
  const Result demo = cmd("demo");
  ASSERT_EQ(demo.exit_code, 0) << demo.err;
  const std::string user = database->user();
  EXPECT_EQ(database->open()->count("SELECT COUNT(*) FROM USP WHERE USUARIO = '" + user +
                                    "' AND PROCESO = 'KPL52:ADMIN'"),
            1);
  const Result set =
      kpl52({"param", "set", database->args()[0], database->args()[1], "RPT:AutoEmail", "0"},
            scratch.dir());
  EXPECT_EQ(set.exit_code, 0) << set.err;
  const Result granted = cmd("grant", {"--admin", user});
  EXPECT_EQ(granted.exit_code, 0) << granted.err;
  EXPECT_NE(granted.out.find("already holds the right to administer"), std::string::npos)
      << granted.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, Commands, kBackends, backend_name);

}  // namespace
}  // namespace kpl52::e2e
