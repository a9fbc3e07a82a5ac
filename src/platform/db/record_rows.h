// Whole record buffers as rows of their table, for the host's services that write the books
// outside the data library (the void of a cheque).
#pragma once

#include "host/records.h"
#include "platform/db/connection.h"

namespace kpl52::db {

// Adds the record as a new row of its table, every field a column (record_codec.h).
void insert_record(Connection& connection, TableId table, const void* record);

// Fills the record from the current row, field by field by column name; a field whose column
// the row lacks is cleared.
void read_record(void* record, TableId table, const Rows& rows);

}  // namespace kpl52::db
