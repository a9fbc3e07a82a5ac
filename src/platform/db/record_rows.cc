#include "platform/db/record_rows.h"

#include <vector>

#include "platform/db/record_codec.h"

namespace kpl52::db {

void insert_record(Connection& c, TableId table, const void* record) {
  const TableDesc& d = table_desc(table);
  std::string columns, marks;
  std::vector<Value> values;
  values.reserve(d.fields.size());
  for (const FieldDesc& f : d.fields) {
    if (!columns.empty()) {
      columns += ", ";
      marks += ", ";
    }
    columns += f.column;
    marks += '?';
    values.push_back(field_value(record, f));
  }
  c.execute("INSERT INTO " + std::string(d.name) + " (" + columns + ") VALUES (" + marks + ")",
            values);
}

void read_record(void* record, TableId table, const Rows& rows) {
  for (const FieldDesc& f : table_desc(table).fields) {
    const int column = rows.column_index(f.column);
    if (column < 0) {
      clear_field(record, f);
    } else {
      store_column(record, f, rows, column);
    }
  }
}

}  // namespace kpl52::db
