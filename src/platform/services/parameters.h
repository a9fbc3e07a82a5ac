// LEERVSV: a run parameter from the host's parameter table VSV.
//
//   read_parameter(conn, "CIG:NRO_EGRESO", 0, "Forma de generar nro egreso", "Numerica", "1")
//
// The row of VSV whose CLAVE is the key gives the value (VALOR; NULL reads as empty). When the
// key has no row yet, the default is returned and the row is created with the key, the default,
// the description and the type, so the parameter shows up for the administrator to change.
// Two runs creating the same parameter at once both get the value that was stored first.
//
// The one-byte flag of the host's call (0 for the cheque run's own parameters, 1 for the
// e-mail settings) is accepted and ignored: parameters here are one per installation, not per
// company or per user, and the flag is stored nowhere.
//
// Texts in and out are Windows-1252; keys are compared exactly (case and blanks count, trailing
// blanks of the caller's key are removed). A database failure returns the default without
// creating anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/connection.h"

namespace kpl52::services {

std::string read_parameter(db::Connection& conn, std::string_view key, std::uint8_t flag,
                           std::string_view description, std::string_view type,
                           std::string_view default_value);

}  // namespace kpl52::services
