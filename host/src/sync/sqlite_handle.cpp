/*
 * Wraps SQLite statements so that failures become Results and columns become optionals. A
 * statement is prepared, bound, then stepped, and must be reset before it is bound again;
 * execute_batch serves SQL without parameters.
 */
#include "sqlite_handle.hpp"

#include "text.hpp"

namespace tavrin {

Result<Statement> Statement::prepare(sqlite3* connection, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int code =
      sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  // Takes ownership before the code is checked; after a failure `raw` is null, which finalizing
  // accepts.
  Statement statement(connection, raw);
  if (code != SQLITE_OK) return fail(sqlite3_errmsg(connection));
  return statement;
}

Result<void> Statement::check_bind(int code) const {
  if (code != SQLITE_OK) return fail(error_text());
  return {};
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
// statement runs.
Result<void> Statement::bind_text(int index, std::string_view text) {
  return check_bind(sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(),
                                        SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind_optional_text(int index, std::optional<std::string_view> text) {
  if (!text) return check_bind(sqlite3_bind_null(statement_.get(), index));
  return bind_text(index, *text);
}

Result<void> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(statement_.get(), index, value));
}

Result<void> Statement::run() {
  for (;;) {
    const int code = step();
    if (code == SQLITE_DONE) return {};
    if (code != SQLITE_ROW) return fail(error_text());
  }
}

std::optional<std::int64_t> Statement::integer_column(int column) const {
  // Checked first because SQLite would otherwise convert, reading text such as 'abc' as 0.
  if (sqlite3_column_type(statement_.get(), column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(statement_.get(), column);
}

std::optional<std::string> Statement::text_column(int column) const {
  if (sqlite3_column_type(statement_.get(), column) != SQLITE_TEXT) return std::nullopt;
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  // Asked for after the text, so it counts the bytes of that form, embedded NULs included.
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column));
  std::string text = data != nullptr ? std::string(data, size) : std::string();
  // Records go out as JSON text, so text that is not UTF-8 does not convert.
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

Result<void> execute_batch(sqlite3* connection, const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(connection, sql, nullptr, nullptr, &message);
  if (code == SQLITE_OK) return {};
  // Copied before sqlite3_free releases the message.
  std::string text = message != nullptr ? message : sqlite3_errmsg(connection);
  sqlite3_free(message);
  return fail(std::move(text));
}

}  // namespace tavrin
