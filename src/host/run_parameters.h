// The run parameters the run reads through LEERVSV: key, flag, description, value type and
// default, as the run passes them (Windows-1252). The order loop reads the five loop parameters
// in this order before its first order; the payment e-mails read the two e-mail parameters.
#pragma once

#include <array>
#include <string_view>

#include "host/records.h"

namespace kpl52 {

// One run parameter, as the run asks LEERVSV for it.
struct RunParameter {
  std::string_view key;            // VSV:CLAVE, "CIG:NRO_EGRESO"
  Byte flag;                       // LEERVSV's one-byte flag as the run passes it
  std::string_view description;    // the description a new row is made with
  std::string_view type;           // "Numerica" or "Alfanumerica"
  std::string_view default_value;  // the value, and a new row's, when there is no row
};

inline constexpr std::array<RunParameter, 5> kLoopParameters = {{
    {"CIG:NRO_EGRESO", 0, "Forma de generar nro egreso", "Numerica", "1"},
    {"MCH:Cbte_Bco", 0, "Contabilizar Egresos por Comporbante de Cuenta Bancaria", "Numerica", "0"},
    {"Mch:Detalle", 0, "Detalle de Contabilizaci\xF3n por el Tercero", "Numerica", "0"},
    {"CIG:Rpt_Liquidacion", 0, "Imprimir en Egreso Liquidaci\xF3n de Conocimientos Economicos",
     "Numerica", "0"},
    {"CIG:Rpt_FCT", 0, "Imprimir en Egreso Cancelaci\xF3n de Factura", "Numerica", "0"},
}};

inline constexpr RunParameter kAutoEmailParameter = {
    "RPT:AutoEmail", 1, "Generar Email de Pagos Automatico", "Numerica", "1"};
inline constexpr RunParameter kSenderParameter = {
    "RPT:DirEnviaPago", 1, "Direccion que Remite Email de Pagos", "Alfanumerica", ""};

}  // namespace kpl52
