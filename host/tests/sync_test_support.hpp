/*
 * Gives tests direct SQLite access beside SyncDb, so that they can prepare tables and compare
 * stored rows as plain strings, and loads fixture files.
 */
#pragma once

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sync_db.hpp"
#include "temp_dir.hpp"

// Reads every row of `sql` as texts joined by "|", NULL as "NULL".
inline std::vector<std::string> query_rows(sqlite3* connection, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* statement = nullptr;
  // A failed prepare is returned as a single row, so the comparison in the test prints SQLite's
  // reason.
  if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    return {std::string("prepare failed: ") + sqlite3_errmsg(connection)};
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i != 0) row += '|';
      // SQLite owns this text only until the next step, so it is copied into the row at once.
      const auto* text = sqlite3_column_text(statement, i);
      row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  return rows;
}

inline void execute(sqlite3* connection, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : "?";
    // sqlite3_exec allocates the message, so it is freed here, after the copy that the exception
    // carries.
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

// A file of host/tests/fixtures, whole.
inline std::string fixture_text(const std::string& name) {
  std::ifstream file(std::string(TAVRIN_TEST_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An opened database in a fresh temp directory.
struct OpenDb {
  TempDir dir;
  // Declared after dir, so the directory exists before the database opens and outlives it on
  // destruction.
  tavrin::SyncDb db = open_in(dir);

  static tavrin::SyncDb open_in(const TempDir& where) {
    auto opened = tavrin::SyncDb::open(where.path());
    if (!opened) throw std::runtime_error(opened.error());
    return std::move(opened).value();
  }
  std::vector<std::string> rows(const std::string& sql) {
    return query_rows(db.connection_for_tests(), sql);
  }
};
