// Shared by the report benchmark and the demo: a data library that only holds record buffers,
// and voucher blocks filled with plausible values.
#pragma once

#include <cstdio>
#include <string>

#include "buffers_only.h"
#include "host/data.h"
#include "host/globals.h"
#include "host/work_areas.h"

namespace kpl52::bench {

using BuffersOnly = kpl52::support::BuffersOnly;

// Fills the cells of voucher block `n` (from 1). What differs from one voucher of a run to the
// next differs here too (the supplier, its tax number and account, the amounts and their words,
// the invoice); what a run shares stays (the date, the paying bank, the clerk, the accounts).
inline void fill_block(WorkAreas& w, DataLibrary& data, int n) {
  static const char* const kThousands[] = {
      "DOCE",    "VEINTE",        "TREINTA Y UN", "CUARENTA",        "CINCUENTA Y SEIS",
      "SESENTA", "SETENTA Y DOS", "OCHENTA",      "NOVENTA Y NUEVE", "QUINCE"};
  static const char* const kHundreds[] = {"CIENTO",        "DOSCIENTOS",  "TRESCIENTOS",
                                          "CUATROCIENTOS", "QUINIENTOS",  "SEISCIENTOS",
                                          "SETECIENTOS",   "OCHOCIENTOS", "NOVECIENTOS"};
  const std::string number = std::to_string(n);
  const int thousands = n % 10;
  const int hundreds = (n / 10) % 9;
  const int cents = n % 100;
  char amount[40];
  std::snprintf(amount, sizeof amount, "****$%d,%d45.%02d****", 10 + 3 * thousands, hundreds + 1,
                cents);
  w.CELLS.VLRNET = amount;
  w.CELLS.ANO_1 = "2";
  w.CELLS.ANO_2 = "0";
  w.CELLS.ANO_3 = "2";
  w.CELLS.ANO_4 = "4";
  w.CELLS.MES_1 = "3";
  w.CELLS.MES_2 = " ";
  w.CELLS.DIA_1 = "5";
  w.CELLS.DIA_2 = " ";
  w.LOC.RAZONSOCIAL =
      "PROVEEDORA DE SERVICIOS T\xC9"
      "CNICOS N\xBA " +
      number + " LTDA";
  w.CELLS.LINMNT1 = std::string("***") + kThousands[thousands] + " MIL " + kHundreds[hundreds] +
                    " CUARENTA Y CINCO PESOS CON " + std::to_string(cents);
  w.CELLS.LINMNT2 = "CENTAVOS M/CTE*******************************";
  w.RPT.ANOPAG = "2024";
  w.RPT.MESPAG = "3 ";
  w.RPT.DIAPAG = "5 ";
  w.LOC.N_CBTE = "CE-" + number;
  w.LOC.BCO_DESCRIPCION = "BANCO DE BOGOT\xC1";
  data.rec.CIGD.CTA_BCO = "001-2345-678";
  w.LOC.CBTE_CNT = "EG 2024-" + number;
  w.LOC.N_CHEQUE = "000" + number;
  w.LOC.CUENTA_PRO = std::to_string(123456789 + 7 * n) + " - BANCOLOMBIA - CUENTA DE AHORRO";
  GLO.USUARIO = "operadora";
  w.LOC.BENEFICIARIO = "";
  w.LOC.DSC_TERCERO =
      "PROVEEDORA DE SERVICIOS T\xC9"
      "CNICOS " +
      number + " LTDA";
  data.rec.PRO.NIT = std::to_string(900000000 + 37 * n) + "-" + std::to_string(n % 10);
  const char* accounts[] = {"220505", "236540", "111005", ""};
  const double values[] = {12345.67 + n, -123.45 - n % 7, -12222.22 - n, 0};
  const char* centres[] = {"01", "", "", ""};
  const std::string invoice = "FACTURA FV-" + std::to_string(10020 + n);
  const char* descriptions[] = {invoice.c_str(), "RETENCION EN LA FUENTE", "BANCO DE BOGOTA", ""};
  for (int i = 0; i < 4; ++i) {
    w.LOC.CUENTA[i] = accounts[i];
    w.LOC.VR_CUENTA[i] = values[i];
    w.LOC.CCOSTO[i] = centres[i];
    w.LOC.DCS_FCT[i] = descriptions[i];
  }
  w.LOC.OBSERVACIONES[0] = "PAGO DE LA " + invoice;
  w.LOC.OBSERVACIONES[1] =
      "ENTREGAR EN TESORER\xCD"
      "A";
}

}  // namespace kpl52::bench
