#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tavrin {

struct ConnectionCloser {
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;

// A prepared statement that is finalized with its owner. Failures carry the connection's
// sqlite3_errmsg text.
class Statement {
 public:
  static Result<Statement> prepare(sqlite3* connection, std::string_view sql);

  Result<void> bind_text(int index, std::string_view text);
  Result<void> bind_optional_text(int index, std::optional<std::string_view> text);
  Result<void> bind_int64(int index, std::int64_t value);

  // SQLITE_ROW, SQLITE_DONE or an error code; see error_text().
  int step() { return sqlite3_step(statement_.get()); }
  // Runs the statement to its end, ignoring any rows.
  Result<void> run();
  // Makes the statement ready to be bound and run again.
  void reset() {
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
  }

  // Column readers for the current row; nullopt when the value has another type (NULL included).
  std::optional<std::int64_t> integer_column(int column) const;
  std::optional<std::string> text_column(int column) const;
  bool is_null(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
  }

  std::string error_text() const { return sqlite3_errmsg(connection_); }

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };

  Statement(sqlite3* connection, sqlite3_stmt* statement)
      : connection_(connection), statement_(statement) {}
  Result<void> check_bind(int code) const;

  sqlite3* connection_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// Runs one or more statements that take no parameters (sqlite3_exec).
Result<void> execute_batch(sqlite3* connection, const char* sql);

}  // namespace tavrin
