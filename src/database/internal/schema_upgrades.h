// Bringing a library written by an earlier version to the form this version writes.
//
// A library's form is its user_version. 4 is every form written before forms were numbered; each
// later number is reached by one step, in order, and each step runs in one transaction that also
// writes the number it reaches: a kill inside a step leaves the form before it, and the next open
// runs that step again. A step finds its own way through what earlier versions of the same number
// may have written (it checks for a column before adding one), so running it over a file that
// already has part of its form changes nothing of that part.
//
// The steps run before the schema script (schema.h), which then adds the indexes of the new form.
// A step that needs a table or an index the script makes creates it itself, as the script does.
//
// Thread safety: runs on the writer connection while the library opens; the caller holds the lock.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "database/internal/sqlite_connection.h"

namespace lorvex::schema {

struct UpgradeStep {
  std::int64_t version;  // the form the step reaches
  void (*apply)(SQLiteConnection& connection);
};

// The steps from form 4 to kVersion, in order.
std::span<const UpgradeStep> upgradeSteps();

// Runs every step of `steps` past `fromVersion`, each in its own transaction with its number.
void upgradeLibrary(SQLiteConnection& connection, std::int64_t fromVersion,
                    std::span<const UpgradeStep> steps = upgradeSteps());

// For the steps: whether `table` has `column`; adds it (`definition` as ALTER TABLE ADD COLUMN
// takes it) where it has not, drops it where it has.
bool hasColumn(SQLiteConnection& connection, std::string_view table, std::string_view column);
void addColumnIfMissing(SQLiteConnection& connection, std::string_view table, std::string_view column,
                        std::string_view definition);
void dropColumnIfPresent(SQLiteConnection& connection, std::string_view table, std::string_view column);

}  // namespace lorvex::schema
