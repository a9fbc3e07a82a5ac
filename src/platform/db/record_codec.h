// How the fields of a record buffer become column values and back.
//
//   text        trailing blanks removed, Windows-1252 -> UTF-8; back: UTF-8 -> Windows-1252
//               ("?" for what Windows-1252 cannot hold), cut to the field
//   real, long, short, byte   numbers
//   date        ISO text "YYYY-MM-DD"; the empty date is NULL
//   timestamp   "YYYY-MM-DD HH:MM:SS.cc" (hundredths only when not zero; the date alone when
//               the time is empty); the empty date is NULL
//
// A NULL column reads as blank text, zero or the empty date; an unreadable date as the empty
// date.
#pragma once

#include <string>

#include "host/records.h"
#include "platform/db/connection.h"

namespace kpl52::db {

Value field_value(const void* record, const FieldDesc& field);
// Stores column `column` of the current row into the field.
void store_column(void* record, const FieldDesc& field, const Rows& rows, int column);
// Blank text, zero, empty date.
void clear_field(void* record, const FieldDesc& field);

// The timestamp's text, as written to the database; empty for the empty date.
std::string stamp_text(Stamp s);
Stamp stamp_from_text(std::string_view text);

}  // namespace kpl52::db
