/*
 * Fills a database that holds no payment orders with one made-up company and returns a selection
 * of order numbers for a run. Constant tables hold the reference data and orders() builds the
 * orders; write_demo turns both into rows within one transaction and adds up the global orders
 * from their members on the way. Some orders name a bank, branch, form, numbering, supplier or
 * invoice that has no row, and one is written as already posted, with voucher, cheque and
 * movement. The tables are tied together by their codes alone, so a code changed in one place has
 * to be changed wherever it is used.
 */
#include "app/demo_data.h"

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <map>

#include "host/messages.h"
#include "host/run_name.h"
#include "platform/db/cheque_register.h"
#include "platform/db/record_rows.h"
#include "platform/db/transaction.h"

namespace kpl52::app {

namespace {

using db::Value;

// Columns and values are matched by position, so both lists need the same length and order; the
// compiler does not check this.
void insert(db::Connection& c, const std::string& table,
            std::initializer_list<std::string_view> columns, std::vector<Value> values) {
  c.execute(db::insert_statement(table, columns), values);
}

// The pointer must not be null, since a std::string is built from it. Missing texts in the tables
// below are therefore "" and not nullptr.
Value text(const char* s) { return std::string(s); }
Value text(const std::string& s) { return s; }
Value real(double d) { return d; }
Value integer(std::int64_t i) { return i; }

// ---- reference data ---------------------------------------------------------------------

struct Bank {
  const char* code;
  const char* name;
};
// Codes are texts because their leading zeros count. 066 and 099 are absent here: order 1016 names
// the first, supplier 901456789 the second.
constexpr Bank kBanks[] = {
    {"001", "BANCO ANDINO DE COLOMBIA"},    {"002", "BANCO POPULAR DEL CARIBE"},
    {"007", "BANCO DE LA SABANA"},          {"013", "BANCO MERCANTIL DE ANTIOQUIA"},
    {"023", "BANCO CAFETERO DEL QUINDÍO"},  {"051", "CAJA DE AHORROS DEL VALLE"},
    {"052", "BANCO AGRARIO DE LOS LLANOS"},
};

struct Branch {
  const char* bank;
  const char* branch;
  const char* name;
};
// A branch is known by bank and branch together. Branch 0099 of bank 001 is absent and is named by
// order 1017; branch 0034 exists, but no account in kBankAccounts belongs to it.
constexpr Branch kBranches[] = {
    {"001", "0012", "OFICINA CHAPINERO - BOGOTÁ"},
    {"001", "0034", "OFICINA CENTRO INTERNACIONAL - BOGOTÁ"},
    {"007", "0450", "SUCURSAL EL POBLADO - MEDELLÍN"},
    {"013", "0200", "OFICINA LAURELES - MEDELLÍN"},
    {"051", "0120", "OFICINA UNICENTRO - CALI"},
    {"052", "0301", "OFICINA VILLAVICENCIO CENTRO"},
};

// The company's bank accounts: bank, branch, account, ledger account, next cheque.
struct BankAccount {
  const char* bank;
  const char* branch;
  const char* account;
  const char* ledger;
  std::int64_t next_cheque;
};
// The first account's next cheque, 5001, follows kPostedCheque, the 5000 that order 1008 has
// already used on it.
constexpr BankAccount kBankAccounts[] = {
    {"001", "0012", "123-45678-9", "11100501", 5001},
    {"007", "0450", "456-789012-34", "11100502", 20451},
    {"051", "0120", "0550-1234-5678", "11100503", 801},
    // Its ledger account is missing from the chart of accounts.
    {"013", "0200", "789-00011-2", "11100599", 3001},
};

struct Account {
  const char* account;
  const char* name;
};
// Holds the ledger accounts of the first three bank accounts and the three that the invoices are
// booked on. 11100504 and 11100599 are left out, and both are named elsewhere in this data.
constexpr Account kAccounts[] = {
    {"11100501", "BANCO ANDINO CTA CTE 123-45678-9"},
    {"11100502", "BANCO DE LA SABANA CTA CTE 456-789012-34"},
    {"11100503", "CAJA DE AHORROS DEL VALLE CTA 0550-1234-5678"},
    {"22050501", "PROVEEDORES NACIONALES"},
    {"22050502", "PROVEEDORES DE SERVICIOS"},
    {"22050503", "PROVEEDORES DE TRANSPORTE"},
    {"23359501", "OTROS COSTOS Y GASTOS POR PAGAR"},
    {"23654001", "RETENCIÓN EN LA FUENTE POR PAGAR"},
};

struct PaymentForm {
  const char* code;
  const char* type;
  const char* name;
};
// The orders' own drawings use CH and CHG. TR appears just as the odd row of order 1015, and CHQ,
// named by order 1014, is not in the list.
constexpr PaymentForm kForms[] = {
    {"CH", "C", "CHEQUE"},
    {"CHG", "c", "CHEQUE DE GERENCIA"},  // the type as an older program stored it
    {"TR", "T", "TRANSFERENCIA ELECTRÓNICA"},
    {"EF", "E", "EFECTIVO"},
};

struct Numbering {
  const char* table;
  const char* prefix;
  std::int64_t next;
};
// The posted voucher, CE998, carries the first prefix and a number below its next one, 1001.
// EGRESOS99, named by order 1011, has no entry.
constexpr Numbering kNumberings[] = {
    {"EGRESOS", "CE", 1001},
    {"EGRESOSBS", "CS", 501},
};

struct Supplier {
  const char* id;
  const char* name;
  const char* nit;
  const char* account;
  const char* email;
  const char* bank;
  const char* account_type;
};
// The id is what the orders refer to; 999888777, the supplier of order 1013, is not here. An empty
// text stands for something the supplier lacks, and an email field may hold two addresses parted
// by a semicolon.
constexpr Supplier kSuppliers[] = {
    {"800123456", "DISTRIBUIDORA ANDINA DE PAPELES S.A.S.", "800.123.456-1", "0012-3456-7890",
     "pagos@andinapapeles.com.co", "001", "D"},
    {"830045678", "CONSTRUCCIONES Y MONTAJES DEL NORTE LTDA.", "830.045.678-3", "456-22233-1",
     "tesoreria@cmnorte.co;contabilidad@cmnorte.co", "007", "S"},
    {"900234567", "TRANSPORTES EL CÓNDOR S.A.", "900.234.567-8", "0550-8899-0011",
     "facturacion@transcondor.co", "051", "D"},
    {"79456123", "JOSÉ ÁNGEL MUÑOZ PEÑA", "79.456.123-4", "24-556677-8", "", "002", "S"},
    {"52789456", "MARÍA FERNANDA GÓMEZ ÁVILA", "52.789.456-0", "0013-7788-99",
     "mfgomez.asesorias@correo.co", "013", "d"},
    {"900345678", "SERVICIOS DE ASEO LA ESPAÑOLA S.A.S.", "900.345.678-2", "230-114455-6",
     "cartera@aseolaespanola.co", "023", "C"},
    // No bank account of its own: the voucher shows the bank alone.
    {"860567890", "FERRETERÍA EL TORNILLO FELIZ LTDA.", "860.567.890-5", "",
     "ventas@tornillofeliz.co", "001", "D"},
    // A bank the company does not know and no account: no account line.
    {"901456789", "SOLUCIONES INFORMÁTICAS ÑANDÚ S.A.S.", "901.456.789-9", "", "", "099", ""},
    {"890901234", "COMERCIALIZADORA DEL CARIBE S.A.", "890.901.234-6", "052-000123-4",
     "tesoreria@comcaribe.com.co", "052", "S"},
    {"800987654", "LABORATORIOS FARMACÉUTICOS DE LA SABANA S.A.", "800.987.654-7", "007-556600-1",
     "proveedores@labsabana.co", "007", "D"},
    {"1020304050", "ANDRÉS FELIPE CASTAÑO RÍOS", "1.020.304.050-1", "0051-2233-44",
     "afcastano@correo.co", "051", "S"},
    {"900876543", "PAPELERÍA Y MISCELÁNEA LA ÚNICA S.A.S.", "900.876.543-0", "001-998877-6", "",
     "001", "D"},
};

// ---- invoices, orders and their detail rows ---------------------------------------------

struct Invoice {
  // Ties the order's detail row to the invoice's own row, so it must be unique across orders().
  const char* cnsfct;
  const char* number;
  double total;
  double paid_before;  // paid by earlier payments; this demo's orders pay the rest or part
  // May be less than the total: order 1002 pays 20000000 of the 45800000 of FC-118, which leaves
  // 25800000 open.
  double paid_now;     // what the order pays on it
  const char* employee;
  const char* voucher;
  const char* account;
};

// How an order's rows are drawn.
struct Drawing {
  const char* form;
  const char* bank;
  const char* branch;
  const char* account;
  const char* numbering;
};
// Shared drawings whose form, bank, branch, account and numbering all have rows in the tables
// above. kValle is the one whose form has its type stored in lower case.
constexpr Drawing kAndino{"CH", "001", "0012", "123-45678-9", "EGRESOS"};
constexpr Drawing kSabana{"CH", "007", "0450", "456-789012-34", "EGRESOS"};
constexpr Drawing kValle{"CHG", "051", "0120", "0550-1234-5678", "EGRESOS"};

// The orders are filled in by position, so a new field belongs at the end, with a default, or the
// texts below would shift into the wrong fields.
struct Order {
  const char* number;
  const char* supplier;
  const char* date;
  Drawing drawing;
  std::vector<Invoice> invoices;
  const char* observations = "";
  const char* other_beneficiary = "";  // the name, when the cheque goes to another beneficiary
  const char* global = "";             // the global order it belongs to
  // A fault of one detail row: which row (from 0) and what it names instead.
  int faulty_row = -1;
  // Its pointers are null by default. A null form tells write_demo that the row keeps the order's
  // own drawing, as in order 1012.
  Drawing faulty_drawing{};
  bool faulty_invoice = false;  // the row names an invoice that does not exist
};

// Adds what is paid now, not the invoice totals: order 1002 gives 20000000 + 12350000 = 32350000.
// Rounding to cents removes the small errors of adding doubles.
double order_total(const Order& o) {
  double t = 0;
  for (const Invoice& i : o.invoices) t += i.paid_now;
  return std::round(t * 100.0) / 100.0;
}

// Numbers run from 1001 to 1023 without gaps. Those up to 1017 stand alone and the rest belong to
// global orders; write_demo's selection counts on that split.
std::vector<Order> orders() {
  const char* const kGoods = "22050501";
  const char* const kServices = "22050502";
  const char* const kTransport = "22050503";
  std::vector<Order> v;
  v.push_back({"1001",
               "800123456",
               "2026-12-01",
               kAndino,
               {{"F000101", "FE-4521", 1250000, 0, 1250000, "", "CXP-2026-1101", kGoods}},
               "PAGO FACTURA FE-4521\r\nSUMINISTRO DE PAPELERÍA DE NOVIEMBRE"});
  // One invoice paid in part and one in full. The \r\n pairs part the observations into lines.
  v.push_back({"1002",
               "830045678",
               "2026-12-02",
               kSabana,
               {{"F000102", "FC-118", 45800000, 0, 20000000, "", "CXP-2026-1102", kServices},
                {"F000103", "FC-119", 12350000, 0, 12350000, "", "CXP-2026-1103", kServices}},
               "ABONO FACTURA FC-118 Y PAGO TOTAL FC-119\r\nOBRA BODEGA FUNZA - ACTA DE OBRA No. 7"
               "\r\nRETENCIONES APLICADAS EN LA CAUSACIÓN"});
  // Three invoices, the last paid by half: 3480500 + 2119500 + 4000000 = 9600000.
  v.push_back({"1003",
               "900234567",
               "2026-12-03",
               kValle,
               {{"F000104", "TC-2201", 3480500, 0, 3480500, "", "CXP-2026-1104", kTransport},
                {"F000105", "TC-2202", 2119500, 0, 2119500, "", "CXP-2026-1105", kTransport},
                {"F000106", "TC-2210", 8000000, 0, 4000000, "", "CXP-2026-1106", kTransport}},
               "FLETES BOGOTÁ - BARRANQUILLA\r\nSEMANAS 45 A 47\r\nSALDO TC-2210 EN ENERO"});
  // The invoice carries an employee, and this supplier has no email address.
  v.push_back({"1004",
               "79456123",
               "2026-12-04",
               kAndino,
               {{"F000107", "CC-15", 85000, 0, 85000, "JMUNOZ", "CXP-2026-1107", kServices}},
               "CUENTA DE COBRO No. 15\r\nMANTENIMIENTO DE JARDINES"});
  {
    Order o{"1005",
            "52789456",
            "2026-12-07",
            kAndino,
            {{"F000108", "FE-77", 5950000, 0, 5950000, "", "CXP-2026-1108", kServices}},
            "ASESORÍA TRIBUTARIA 2026\r\nPAGO A FIDUCIA SEGÚN CESIÓN DE DERECHOS ECONÓMICOS"};
    // Set by name after the positional fields. A non-empty name also makes write_demo store "1" in
    // OTRO_BENEF.
    o.other_beneficiary = "FIDUCIARIA DEL VALLE S.A. ENCARGO FIDUCIARIO 4587";
    v.push_back(o);
  }
  // Differs in two ways: it is numbered from EGRESOSBS, and the ledger account of its bank
  // account, 11100599, is not in kAccounts.
  v.push_back({"1006",
               "900345678",
               "2026-12-09",
               {"CH", "013", "0200", "789-00011-2", "EGRESOSBS"},
               {{"F000109", "FE-3301", 14280000, 0, 7140000, "", "CXP-2026-1109", kServices}},
               "ABONO DEL 50% SERVICIO DE ASEO DICIEMBRE"});
  // The total is 999999999.99, one cent below a thousand million, and the observations run to five
  // lines.
  v.push_back({"1007",
               "800987654",
               "2026-12-10",
               kSabana,
               {{"F000110", "FE-9001", 600000000, 0, 600000000, "", "CXP-2026-1110", kGoods},
                {"F000111", "FE-9002", 399999999.99, 0, 399999999.99, "", "CXP-2026-1111", kGoods}},
               "COMPRA DE MATERIA PRIMA IMPORTADA\r\nCONTRATO MARCO 2026-014\r\nÚLTIMO PAGO DEL "
               "CONTRATO\r\nCONCILIADO CON TESORERÍA\r\nVER SOPORTES EN EL EXPEDIENTE"});
  // This is kPostedOrder, so its rows get a voucher and a cheque number, and its movement is
  // written too.
  v.push_back({"1008",
               "860567890",
               "2026-12-11",
               kAndino,
               {{"F000112", "FV-556", 2345678.90, 0, 2345678.90, "", "CXP-2026-1112", kGoods}},
               "HERRAMIENTA Y TORNILLERÍA\r\nCOMPROBANTE YA CONTABILIZADO: REIMPRESIÓN"});
  v.push_back({"1009",
               "890901234",
               "2026-12-14",
               kAndino,
               {{"F000113", "FE-1200", 18900000, 0, 18900000, "", "CXP-2026-1113", kGoods},
                {"F000114", "FE-1201", 26100000, 0, 13050000, "", "CXP-2026-1114", kGoods}},
               "PAGO FE-1200 Y ABONO FE-1201\r\nDESPACHO PUERTO DE CARTAGENA"});
  // Bank and branch exist, but no bank account has the number 999-99999-9.
  v.push_back({"1010",
               "1020304050",
               "2026-12-15",
               {"CH", "001", "0034", "999-99999-9", "EGRESOS"},
               {{"F000115", "CC-08", 950000, 0, 950000, "AFCASTANO", "CXP-2026-1115", kServices}},
               "HONORARIOS DISEÑO GRÁFICO"});
  // Apart from the numbering EGRESOS99, which does not exist, this equals kAndino.
  v.push_back({"1011",
               "900876543",
               "2026-12-15",
               {"CH", "001", "0012", "123-45678-9", "EGRESOS99"},
               {{"F000116", "FE-660", 1480000, 0, 1480000, "", "CXP-2026-1116", kGoods}},
               "ÚTILES DE OFICINA"});
  {
    // The second row's invoice, F009999, gets no FCT row, yet its 240000 still counts in the
    // order's total of 1000000.
    Order o{"1012",
            "800123456",
            "2026-12-16",
            kAndino,
            {{"F000117", "FE-4602", 760000, 0, 760000, "", "CXP-2026-1117", kGoods},
             {"F009999", "FE-4999", 0, 0, 240000, "", "", kGoods}},
            "PAPELERÍA DICIEMBRE\r\nINCLUYE FACTURA SIN RADICAR"};
    o.faulty_row = 1;
    o.faulty_invoice = true;
    v.push_back(o);
  }
  v.push_back({"1013",
               "999888777",
               "2026-12-16",
               kAndino,
               {{"F000118", "FE-10", 350000, 0, 350000, "", "CXP-2026-1118", kGoods}},
               "PROVEEDOR SIN CREAR EN EL MAESTRO"});
  {
    // The form CHQ is not in kForms; bank, branch and account are kValle's own.
    Order o{"1014",
            "900234567",
            "2026-12-17",
            kValle,
            {{"F000119", "TC-2250", 2400000, 0, 2400000, "", "CXP-2026-1119", kTransport}},
            "FLETE URGENTE"};
    o.faulty_row = 0;
    o.faulty_drawing = {"CHQ", "051", "0120", "0550-1234-5678", "EGRESOS"};
    v.push_back(o);
  }
  {
    // The form TR does exist, but its type is T, where the cheque forms have C or c.
    Order o{"1015",
            "800987654",
            "2026-12-17",
            kSabana,
            {{"F000120", "FE-9050", 48000000, 0, 48000000, "", "CXP-2026-1120", kGoods}},
            "PAGO POR TRANSFERENCIA"};
    o.faulty_row = 0;
    o.faulty_drawing = {"TR", "007", "0450", "456-789012-34", "EGRESOS"};
    v.push_back(o);
  }
  {
    // Bank 066 does not exist, so its branch and account have no row either.
    Order o{"1016",
            "830045678",
            "2026-12-18",
            kSabana,
            {{"F000121", "FC-130", 5500000, 0, 5500000, "", "CXP-2026-1121", kServices}},
            "ACTA DE OBRA No. 8"};
    o.faulty_row = 0;
    o.faulty_drawing = {"CH", "066", "0450", "456-789012-34", "EGRESOS"};
    v.push_back(o);
  }
  {
    // The bank exists, but its branch 0099 does not.
    Order o{"1017",
            "890901234",
            "2026-12-18",
            kAndino,
            {{"F000122", "FE-1250", 2750000, 0, 2750000, "", "CXP-2026-1122", kGoods}},
            "DESPACHO BARRANQUILLA"};
    o.faulty_row = 0;
    o.faulty_drawing = {"CH", "001", "0099", "123-45678-9", "EGRESOS"};
    v.push_back(o);
  }
  // Members of the global orders, paid only through them.
  {
    // Both orders belong to 2001, which comes to 11500000 + 6000000 = 17500000.
    Order a{"1018",
            "830045678",
            "2026-12-18",
            kSabana,
            {{"F000123", "FC-140", 8000000, 0, 8000000, "", "CXP-2026-1123", kServices},
             {"F000124", "FC-141", 3500000, 0, 3500000, "", "CXP-2026-1124", kServices}},
            "ACTAS DE OBRA No. 9 Y 10"};
    a.global = "2001";
    v.push_back(a);
    Order b{"1019",
            "830045678",
            "2026-12-18",
            kSabana,
            {{"F000125", "FC-145", 12000000, 0, 6000000, "", "CXP-2026-1125", kServices}},
            "ANTICIPO DEL 50% ACTA No. 11"};
    b.global = "2001";
    v.push_back(b);
  }
  {
    // Global order 2002 totals 22400000 + 9870000 = 32270000. Its supplier has no account, and its
    // bank, 099, is unknown.
    Order a{"1020",
            "901456789",
            "2026-12-21",
            kAndino,
            {{"F000126", "FE-300", 22400000, 0, 22400000, "", "CXP-2026-1126", kServices}},
            "LICENCIAS DE PROGRAMAS 2027"};
    a.global = "2002";
    v.push_back(a);
    Order b{"1021",
            "901456789",
            "2026-12-21",
            kAndino,
            {{"F000127", "FE-301", 9870000, 0, 9870000, "", "CXP-2026-1127", kServices}},
            "SOPORTE TÉCNICO ANUAL"};
    b.global = "2002";
    v.push_back(b);
  }
  {
    // Global order 2003 totals 420000 + 980000 = 1400000; the second order pays one invoice in
    // full and half of another.
    Order a{"1022",
            "1020304050",
            "2026-12-22",
            kValle,
            {{"F000128", "CC-20", 420000, 0, 420000, "AFCASTANO", "CXP-2026-1128", kServices}},
            "PIEZAS PUBLICITARIAS"};
    a.global = "2003";
    v.push_back(a);
    Order b{"1023",
            "1020304050",
            "2026-12-22",
            kValle,
            {{"F000129", "CC-21", 380000, 0, 380000, "AFCASTANO", "CXP-2026-1129", kServices},
             {"F000130", "CC-22", 1200000, 0, 600000, "AFCASTANO", "CXP-2026-1130", kServices}},
            "FOTOGRAFÍA DE PRODUCTO\r\nABONO CC-22"};
    b.global = "2003";
    v.push_back(b);
  }
  return v;
}

// Supplier and date repeat those of the member orders and have to agree with them. The amount is
// not kept here because write_demo sums it from the members.
struct GlobalOrder {
  const char* number;
  const char* supplier;
  const char* date;
};
constexpr GlobalOrder kGlobals[] = {
    {"2001", "830045678", "2026-12-18"},
    {"2002", "901456789", "2026-12-21"},
    {"2003", "1020304050", "2026-12-22"},
};

// The order posted before: its voucher, its cheque and its movement.
constexpr const char* kPostedOrder = "1008";
constexpr const char* kPostedVoucher = "CE998";
constexpr const char* kPostedCheque = "5000";
constexpr const char* kPostedBankLedger = "11100504";  // not in the chart of accounts

// Writes one MCP row for the payment, then the MCH lines: a debit for each invoice and one credit
// for the total. Both sides come from paid_now, so they balance; order 1008 has 2345678.90 on
// each.
void write_posted_movement(db::Connection& c, const Order& o, const std::string& company,
                           const std::string& user) {
  const double total = order_total(o);
  insert(c, "MCP",
         {"MCPCNS", "COMPANIA", "COMPROBANTE", "DOCUMENTO", "FECHA", "VALOR", "BANCO", "SUCURSAL",
          "CTA_BCO", "N_CHEQUE"},
         {text(o.number), text(company), text(kPostedVoucher), text(o.number), text(o.date),
          real(total), text(o.drawing.bank), text(o.drawing.branch), text(o.drawing.account),
          text(kPostedCheque)});
  // Year, month, day and the time of change are fixed texts that match order 1008's date,
  // 2026-12-11. Making another order the posted one means changing them as well.
  auto line = [&](const char* account, const char* tipo, double value, const std::string& ref,
                  const std::string& detail) {
    insert(c, "MCH",
           {"COMPANIA",  "ANO",         "MES",      "DIA",        "MCPCNS",    "COMPROBANTE",
            "DOCUMENTO", "FECHACTABLE", "CUENTA",   "IDTERCERO",  "DETALLE",   "VALOR",
            "TIPO",      "REFERENCIA2", "BANCO_G",  "SUCURSAL_G", "CTA_BCO_G", "N_CHEQUE",
            "USUARIO",   "FECHA_MDF",   "PROGRAMA", "TABLA",      "CNSTABLA",  "CCOSTO"},
           {text(company),
            text("2026"),
            text("12"),
            text("11"),
            text(o.number),
            text(kPostedVoucher),
            text(o.number),
            text(o.date),
            text(account),
            text(o.supplier),
            text(detail),
            real(value),
            text(tipo),
            text(ref),
            text(o.drawing.bank),
            text(o.drawing.branch),
            text(o.drawing.account),
            text(kPostedCheque),
            text(user),
            text("2026-12-11 16:45:12"),
            text(kRunName),
            text("CIG"),
            text(o.number),
            text("ADM")});
  };
  for (const Invoice& i : o.invoices)
    line(i.account, "D", i.paid_now, i.number, std::string("PAGO FACTURA ") + i.number);
  // The single credit line closes the entry. It covers all the invoices together and so carries no
  // invoice number as its reference.
  line(kPostedBankLedger, "C", total, "",
       std::string("EGRESO ") + kPostedVoucher + " CHEQUE " + kPostedCheque);
}

bool has_orders(db::Connection& c) {
  // COUNT(*) gives one row even for an empty table, and next() has to step onto it before the
  // value is read. The table itself must exist already.
  auto rows = c.query("SELECT COUNT(*) FROM CIG");
  return rows->next() && rows->integer(0) > 0;
}

}  // namespace

std::vector<std::string> write_demo(db::Connection& c, const std::string& user,
                                    const std::string& application, const std::string& company) {
  // Checked before anything is written, so a refused call adds no rows.
  if (has_orders(c))
    throw db::DbError(db::DbError::Kind::kFailed,
                      _("the database holds payment orders already; the demo company goes into a "
                        "new database"));
  db::Transaction transaction(c, std::chrono::seconds(30));
  for (const Bank& b : kBanks) insert(c, "BCO", {"BANCO", "NOMBRE"}, {text(b.code), text(b.name)});
  for (const Branch& b : kBranches)
    insert(c, "BCU", {"BANCO", "SUCURSAL", "NOMBRE"}, {text(b.bank), text(b.branch), text(b.name)});
  for (const BankAccount& a : kBankAccounts)
    insert(c, "BCT", {"BANCO", "SUCURSAL", "CTA_BCO", "CUENTA", "SIG_CHEQUE"},
           {text(a.bank), text(a.branch), text(a.account), text(a.ledger), integer(a.next_cheque)});
  for (const Account& a : kAccounts)
    insert(c, "CUE", {"COMPANIA", "CUENTA", "NOMBRE"},
           {text(company), text(a.account), text(a.name)});
  for (const PaymentForm& f : kForms)
    insert(c, "FPF", {"FORMAPAGO", "TIPO", "NOMBRE"}, {text(f.code), text(f.type), text(f.name)});
  for (const Numbering& n : kNumberings)
    insert(c, "CBTN", {"TABLACNS", "PREFIJO", "SIGUIENTE"},
           {text(n.table), text(n.prefix), integer(n.next)});
  for (const Supplier& s : kSuppliers)
    insert(c, "PRO", {"IDTERCERO", "RAZONSOCIAL", "NIT", "CTA_BCO", "EMAIL", "BANCO", "TIPO_CTA"},
           {text(s.id), text(s.name), text(s.nit), text(s.account), text(s.email), text(s.bank),
            text(s.account_type)});

  // Filled by the loop over the orders and read by the loop over kGlobals, which must therefore
  // come second.
  std::map<std::string, double> global_totals;
  for (const Order& o : orders()) {
    // Made a std::string so that the texts are compared; two const char* would compare addresses.
    const bool posted = std::string(o.number) == kPostedOrder;
    const double total = order_total(o);
    insert(c, "CIG",
           {"CNSCIG", "N_CBTE", "IDTERCERO", "FECHA_PAGO", "VR_NETO", "OTRO_BENEF", "BENEFICIARIO",
            "OBSERVACIONES", "COMPANIA"},
           {text(o.number), text(posted ? kPostedVoucher : ""), text(o.supplier), text(o.date),
            real(total), text(*o.other_beneficiary != '\0' ? "1" : "0"), text(o.other_beneficiary),
            text(o.observations), text(company)});
    // A number seen for the first time starts at 0. Orders that stand alone have an empty global
    // and are passed over.
    if (*o.global != '\0') global_totals[o.global] += total;
    for (std::size_t r = 0; r < o.invoices.size(); ++r) {
      const Invoice& i = o.invoices[r];
      // The default faulty_row of -1 matches no row.
      const bool faulty = static_cast<int>(r) == o.faulty_row;
      // The form pointer is tested because order 1012 marks a row without giving another drawing;
      // using the empty one would hand null pointers to text().
      const Drawing& d = faulty && o.faulty_drawing.form != nullptr ? o.faulty_drawing : o.drawing;
      // The cheque number stays empty except on the posted order, and CNSCIGT is empty for an
      // order outside the global ones.
      insert(c, "CIGD",
             {"CNSCIG", "CNSFCT", "N_FACTURA", "FORMAPAGO", "BANCO", "SUCURSAL", "CTA_BCO",
              "N_CHEQUE", "TABLACNS", "CNSCIGT", "VALOR"},
             {text(o.number), text(i.cnsfct), text(i.number), text(d.form), text(d.bank),
              text(d.branch), text(d.account), text(posted ? kPostedCheque : ""), text(d.numbering),
              text(o.global), real(i.paid_now)});
      // Skips the FCT row below after the detail row is in, which leaves the detail pointing at an
      // invoice that does not exist.
      if (faulty && o.faulty_invoice) continue;
      // ACUM_PAG already includes this order's payment: 0 + 20000000 for FC-118.
      insert(c, "FCT",
             {"CNSFCT", "N_FACTURA", "VR_TOTAL", "ACUM_PAG", "EMPLEADO", "COMPROBANTEI", "CUENTA",
              "COMPANIA"},
             {text(i.cnsfct), text(i.number), real(i.total), real(i.paid_before + i.paid_now),
              text(i.employee), text(i.voucher), text(i.account), text(company)});
    }
    if (posted) write_posted_movement(c, o, company, user);
  }
  // Global orders start without a voucher, and their amount is the sum gathered above, rounded to
  // cents.
  for (const GlobalOrder& g : kGlobals)
    insert(c, "CIGT", {"CNSCIGT", "N_CBTE", "IDTERCERO", "FECHA_PAGO", "VR_NETO", "COMPANIA"},
           {text(g.number), text(""), text(g.supplier), text(g.date),
            real(std::round(global_totals[g.number] * 100.0) / 100.0), text(company)});

  // Ties the given user to the application and to this run's name, the same name that the posted
  // movement carries in PROGRAMA.
  insert(c, "USP", {"USUARIO", "APLICACION", "PROCESO"},
         {text(user), text(application), text(kRunName)});
  // The order posted before has its cheque in the register, as the books have it.
  db::register_books_cheques(c);
  // Comes after the last write, the cheque register included, so all the demo rows are committed
  // together.
  transaction.commit();

  std::vector<std::string> selection;
  // The orders that stand alone. Members of global orders are left out here and are reached
  // through the "G:" entries, as in G:2001.
  for (int n = 1001; n <= 1017; ++n) selection.push_back(std::to_string(n));
  for (const GlobalOrder& g : kGlobals) selection.push_back(std::string("G:") + g.number);
  // No order has this number, so the selection of 21 entries ends with one that cannot be found.
  selection.push_back("9999");
  return selection;
}

}  // namespace kpl52::app
