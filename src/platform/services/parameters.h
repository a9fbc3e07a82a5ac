// LEERVSV: a run parameter from the host's parameter table VSV.
//
//   read_parameter(conn, "CIG:NRO_EGRESO", 0, "Forma de generar nro egreso", "Numerica", "1")
//
// The row of VSV whose CLAVE is the key gives the value (VALOR; NULL reads as empty). When the
// key has no row, the default is returned and `missing` set: nothing is written, as the
// parameters are the administrator's (init writes each with its default, param set changes it).
//
// The one-byte flag of the host's call (0 for the cheque run's own parameters, 1 for the
// e-mail settings) is accepted and ignored: parameters here are one per installation, not per
// company or per user, and the flag is stored nowhere.
//
// Texts in and out are Windows-1252; keys are compared exactly (case and blanks count, trailing
// blanks of the caller's key are removed). A database failure returns the default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/connection.h"

namespace kpl52::services {

std::string read_parameter(db::Connection& conn, std::string_view key, std::uint8_t flag,
                           std::string_view description, std::string_view type,
                           std::string_view default_value, bool* missing = nullptr);

}  // namespace kpl52::services
