// Whole record buffers as rows of their table, for the data library and the host's services
// that write the books outside it (the posting, the void of a cheque).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/records.h"
#include "platform/db/connection.h"

namespace kpl52::db {

// "INSERT INTO table (columns) VALUES ($1, ...)", the columns in the order given.
std::string insert_statement(std::string_view table, std::span<const std::string_view> columns);
// The INSERT of every field of the table's record, in record order; made once per table.
const std::string& insert_statement(TableId table);

// Adds the record as a new row of its table, every field a column (record_codec.h).
void insert_record(Connection& connection, TableId table, const void* record);
// The statement that adds it, for a batch (Connection::run_batch).
Statement insert_row(TableId table, const void* record);

// Fills the record from the current row, field by field by column name; a field whose column
// the row lacks is cleared.
void read_record(void* record, TableId table, const Rows& rows);

}  // namespace kpl52::db
