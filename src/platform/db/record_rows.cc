/*
 * Turns whole record buffers into rows of their table and back, with the table's field list as the
 * single source of columns. The INSERT text and its values walk that list in the same order, which
 * is what ties each placeholder to its field. Reading goes by column name instead, so a query may
 * return its columns in any order.
 */
#include "platform/db/record_rows.h"

#include <array>
#include <vector>

#include "platform/db/record_codec.h"

namespace kpl52::db {

std::string insert_statement(std::string_view table, std::span<const std::string_view> columns) {
  std::string names, marks;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      names += ", ";
      marks += ", ";
    }
    names += columns[i];
    // Placeholders count from 1: columns A and B give "(A, B) VALUES ($1, $2)".
    marks += placeholder(i + 1);
  }
  std::string sql = "INSERT INTO ";
  sql.append(table).append(" (").append(names).append(") VALUES (").append(marks) += ')';
  return sql;
}

const std::string& insert_statement(TableId table) {
  // Built on the first call, which C++ makes safe between threads; the returned reference stays
  // valid because the array is static. Slots are indexed by the TableId's value.
  static const std::array<std::string, kTableCount> statements = [] {
    std::array<std::string, kTableCount> out;
    for (const TableDesc& d : all_tables()) {
      std::vector<std::string_view> columns;
      for (const FieldDesc& f : d.fields) columns.push_back(f.column);
      out[static_cast<std::size_t>(d.id)] = insert_statement(d.name, columns);
    }
    return out;
  }();
  return statements[static_cast<std::size_t>(table)];
}

Statement insert_row(TableId table, const void* record) {
  const TableDesc& d = table_desc(table);
  Statement st{insert_statement(table)};
  st.params.reserve(d.fields.size());
  for (const FieldDesc& f : d.fields) st.params.push_back(field_value(record, f));
  return st;
}

void insert_record(Connection& c, TableId table, const void* record) {
  const TableDesc& d = table_desc(table);
  std::vector<Value> values;
  values.reserve(d.fields.size());
  for (const FieldDesc& f : d.fields) values.push_back(field_value(record, f));
  c.execute(insert_statement(table), values);
}

void read_record(void* record, TableId table, const Rows& rows) {
  for (const FieldDesc& f : table_desc(table).fields) {
    const int column = rows.column_index(f.column);
    // Clearing keeps a reused buffer from carrying the previous row's value into this one.
    if (column < 0) {
      clear_field(record, f);
    } else {
      store_column(record, f, rows, column);
    }
  }
}

}  // namespace kpl52::db
