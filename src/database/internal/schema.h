// The file format of the library: the schema script of the form this version writes and the fixed
// lists that opening checks a file against.
//
// The script is run on every open, after the upgrade steps (schema_upgrades.h) have brought a file
// of an earlier form to this one. Every statement in it is "IF NOT EXISTS", so it creates a whole
// library in an empty file and changes nothing in an up-to-date one. There are no views, and
// derived tables and full-text rows are kept by the operations that write their sources; the one
// exception is media_files.missing, which two triggers keep in step with the record's life (a
// generated column would leave every browse index that holds it needing the table's row), and
// media_files.gone_file_name, which one trigger clears when the record is live again.
//
// Thread safety: constants only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lorvex::schema {

// The form this version writes, as the file's user_version holds it. 4 is the first form a library
// of this program had, and every form written before forms were numbered: the steps from it on
// tell those apart by their tables.
inline constexpr std::int64_t kFirstVersion = 4;
inline constexpr std::int64_t kVersion = 10;

// The lives of a record with no file to show at its path, as an SQL list: media_files.missing is
// `life IN kMissingLives`.
inline constexpr std::string_view kMissingLives = "('missing', 'handedOn', 'trashed', 'away')";

// The whole script, statements separated by ";".
std::string_view script();
// Its tables alone (the full-text tables among them), without the indexes.
std::string_view tablesScript();

struct RequiredColumns {
  std::string_view table;
  std::span<const std::string_view> columns;
};

// Tables that must carry at least these columns.
std::span<const RequiredColumns> requiredColumns();

// Columns of an earlier layout that must not be present in `legacyColumnsTable`.
inline constexpr std::string_view kLegacyColumnsTable = "library_roots";
std::span<const std::string_view> legacyColumns();

// Tables of an earlier layout that must not exist.
std::span<const std::string_view> legacyTables();

}  // namespace lorvex::schema
