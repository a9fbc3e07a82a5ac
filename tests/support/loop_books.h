// The books of the order-loop cases: payment forms, banks, a bank account with its cheque
// numbering, a voucher numbering table, accounts, suppliers, invoices, payment orders with their
// detail rows and a global order over orders 7, 7 and 9; and a mixed selection with every kind
// of fault and the error-log texts it must leave, in order.
//
//   1   sound; paid to another beneficiary; two invoices (one paid off, one partly)
//   2   not in CIG
//   3   supplier PX not in PRO
//   4   payment form EF is not a cheque
//   5   sound
//   6   the detail pays 70 of an order of 80: the posting refuses it
//   G10 global order over orders 7 (two rows) and 9
//   11  posted, then its amount (20,000,000,000.00) does not fit the cheque: rolled back
//   1' OR '1'='1  an order number that is simply not found
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kpl52::support {

inline constexpr const char* kBooks = R"sql(
  INSERT INTO FPF (FORMAPAGO, TIPO) VALUES ('CH', 'C'), ('EF', 'E');
  INSERT INTO BCO (BANCO, NOMBRE) VALUES ('01', 'Banco Uno'), ('02', 'Banco Dos');
  INSERT INTO BCU (BANCO, SUCURSAL) VALUES ('01', 'CENTRO'), ('02', 'CENTRO');
  INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE) VALUES
    ('01', 'CENTRO', '123', '1110', 5001);
  INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('EGR', 'EG', 1001);
  INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES ('01', '1110', 'Bancos nacionales'),
    ('01', '2205', 'Proveedores nacionales');
  INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, NIT, CTA_BCO, EMAIL, BANCO, TIPO_CTA) VALUES
    ('P1', 'Proveedor Uno', '900100', '123', 'uno@example.com', '01', 'D'),
    ('P2', 'Proveedor Dos', '900200', '', 'dos@example.com', '02', 'S'),
    ('P3', 'Proveedor Tres', '900300', '456', 'tres@example.com', '01', 'd'),
    ('P4', 'Proveedor Cuatro', '900400', '', 'cuatro@example.com', '09', 'D');
  INSERT INTO FCT (CNSFCT, N_FACTURA, VR_TOTAL, ACUM_PAG, CUENTA, COMPANIA) VALUES
    ('F1', '1001', 100, 100, '2205', '01'), ('F2', '1002', 500, 200, '2205', '01'),
    ('F5', '1005', 50, 50, '2205', '01'), ('F6', '1006', 70, 70, '2205', '01'),
    ('F7', '1007', 10, 10, '2205', '01'), ('F8', '1008', 20, 20, '2205', '01'),
    ('F9', '1009', 30, 30, '2205', '01'), ('F11', '1011', 2e10, 2e10, '2205', '01'),
    ('F13', '1013', 5, 5, '2205', '01'), ('F14', '1014', 5, 5, '2205', '01'),
    ('F15', '1015', 5, 5, '2205', '01');
  INSERT INTO CIG (CNSCIG, IDTERCERO, FECHA_PAGO, VR_NETO, OTRO_BENEF, BENEFICIARIO,
                   OBSERVACIONES) VALUES
    ('1', 'P1', '2024-03-05', 300, '1', 'Otro Beneficiario', 'Pago de marzo'),
    ('3', 'PX', '2024-03-05', 10, '0', '', ''),
    ('4', 'P2', '2024-03-05', 10, '0', '', ''),
    ('5', 'P2', '2024-03-06', 50, '0', '', ''),
    ('6', 'P1', '2024-03-06', 80, '0', '', ''),
    ('7', 'P2', '2024-03-07', 30, '0', '', ''),
    ('9', 'P2', '2024-03-07', 30, '0', '', ''),
    ('11', 'P1', '2024-03-08', 2e10, '0', '', ''),
    ('13', 'P3', '2024-03-09', 5, '0', '', ''),
    ('14', 'P4', '2024-03-09', 5, '0', '', ''),
    ('15', 'P1', '2024-03-09', 5, '0', '', '');
  INSERT INTO CIGT (CNSCIGT, IDTERCERO, FECHA_PAGO, VR_NETO) VALUES ('G10', 'P2', '2024-03-10', 60);
  INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, FORMAPAGO, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE,
                    TABLACNS, CNSCIGT, VALOR) VALUES
    ('1', 'F1', '1001', 'CH', '01', 'CENTRO', '123', '', 'EGR', '', 100),
    ('1', 'F2', '1002', 'CH', '01', 'CENTRO', '123', '', 'EGR', '', 200),
    ('3', 'F1', '1001', 'CH', '01', 'CENTRO', '123', '', 'EGR', '', 10),
    ('4', 'F1', '1001', 'EF', '01', 'CENTRO', '123', '', 'EGR', '', 10),
    ('5', 'F5', '1005', 'CH', '01', 'CENTRO', '123', '', 'EGR', '', 50),
    ('6', 'F6', '1006', 'CH', '01', 'CENTRO', '123', '', 'EGR', '', 70),
    ('7', 'F7', '1007', 'CH', '01', 'CENTRO', '123', '', 'EGR', 'G10', 10),
    ('7', 'F8', '1008', 'CH', '01', 'CENTRO', '123', '', 'EGR', 'G10', 20),
    ('9', 'F9', '1009', 'CH', '01', 'CENTRO', '123', '', 'EGR', 'G10', 30),
    ('11', 'F11', '1011', 'CH', '01', 'CENTRO', '123', '', 'EGR', '', 2e10),
    ('13', 'F13', '1013', 'CH', '01', 'CENTRO', '123', 'C-13', 'EGR', '', 5),
    ('14', 'F14', '1014', 'CH', '02', 'CENTRO', '123', 'C-14', 'EGR', '', 5),
    ('15', 'F15', '1015', 'CH', '01', 'CENTRO', '123', 'C-15', 'EGR', '', 5);
)sql";

inline const std::vector<std::pair<std::string, std::string>> kMixed = {
    {"N", "1"}, {"N", "2"},   {"N", "3"},  {"N", "4"},           {"N", "5"},
    {"N", "6"}, {"G", "G10"}, {"N", "11"}, {"N", "1' OR '1'='1"}};

inline const std::vector<std::string> kMixedLog = {
    "ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO 2",
    "TERCERO PX NO ENCONTRADO",
    "ERROR FORMA DE PAGO EF NO ES CHEQUE",
    "ERROR CONTABILIZACION ORDEN 6 VALOR PAGADO 70.00 DISTINTO DEL VALOR DE LA ORDEN 80.00",
    "ERROR VALOR 20,000,000,000.00 NO CABE EN EL CHEQUE PARA CONSECUTIVO 11",
    "ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO 1' OR '1'='1",
};

}  // namespace kpl52::support
