/*
 * Gives the library's SQL three functions of its own, plus the blob form one of them reads.
 * registerSQLFunctions installs them on a connection. unicodeLower and idIn are flagged
 * deterministic and innocuous, while goneLife reads the file system at call time and is
 * direct-only. idSetBlob writes ids as raw native integers, and idIn reads that layout back with a
 * binary search, so a set must come from sorted, distinct ids.
 */
#include "database/internal/sql_functions.h"

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "database/internal/record_life.h"
#include "database/sqlite_image_repository_error.h"
#include "model/text/unicode.h"
#include "platform/file_attributes.h"

namespace lorvex {
namespace {

void unicodeLower(sqlite3_context* context, int argumentCount, sqlite3_value** arguments) {
  if (argumentCount != 1 || sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* bytes = sqlite3_value_text(arguments[0]);
  const int length = sqlite3_value_bytes(arguments[0]);
  if (bytes == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  std::string result;
  if (text::isValidUTF8(text)) {
    result = text::lowercased(text);
  } else {
    result.assign(text);
    // Only the bytes 'A' to 'Z' change, so every other byte of malformed text passes through as it
    // was.
    for (char& byte : result) {
      if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    }
  }
  // SQLITE_TRANSIENT makes SQLite copy the text, because `result` is destroyed when the function
  // returns.
  sqlite3_result_text64(context, result.data(), result.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void idIn(sqlite3_context* context, int argumentCount, sqlite3_value** arguments) {
  if (argumentCount != 2 || sqlite3_value_type(arguments[0]) != SQLITE_INTEGER ||
      sqlite3_value_type(arguments[1]) != SQLITE_BLOB) {
    sqlite3_result_int(context, 0);
    return;
  }
  const sqlite3_int64 id = sqlite3_value_int64(arguments[0]);
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(arguments[1]));
  // Trailing bytes beyond a multiple of eight are ignored: a 20-byte blob is read as two ids.
  const std::size_t count =
      static_cast<std::size_t>(sqlite3_value_bytes(arguments[1])) / sizeof(std::int64_t);
  // The blob need not be aligned for 64-bit loads.
  const auto at = [bytes](std::size_t index) {
    std::int64_t value = 0;
    std::memcpy(&value, bytes + index * sizeof value, sizeof value);
    return value;
  };
  // This is a lower-bound search, and low ends at the first id not less than `id`. For the set {3,
  // 7, 9} and id 7, middle 1 holds 7, so high becomes 1. Then middle 0 holds 3, so low becomes 1,
  // and at(1) is 7: the result is 1. For id 8, low ends at 2, where 9 is stored, and the result is
  // 0.
  std::size_t low = 0;
  // An empty blob can come back as a null pointer. The search then never runs, and the test below
  // yields 0.
  std::size_t high = bytes == nullptr ? 0 : count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (at(middle) < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  sqlite3_result_int(context, bytes != nullptr && low < count && at(low) == id ? 1 : 0);
}

// The life's text lives as long as the program (a literal): SQLite need not copy it.
void resultLife(sqlite3_context* context, MarkHolder::Life life) {
  const std::string_view text = lifeText(life);
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void goneLife(sqlite3_context* context, int argumentCount, sqlite3_value** arguments) {
  const auto missing = [&] { resultLife(context, MarkHolder::Life::missing); };
  if (argumentCount != 2 || sqlite3_value_type(arguments[0]) != SQLITE_TEXT ||
      sqlite3_value_type(arguments[1]) != SQLITE_INTEGER)
    return missing();
  const auto* path = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  if (path == nullptr) return missing();
  const std::optional<std::uint64_t> now = platform::lastingFileSystemIDHolding(path);
  // Only an id that is known and differs from the stored one gives away. The unsigned id is
  // compared in SQLite's signed 64-bit form.
  if (!now || static_cast<sqlite3_int64>(*now) == sqlite3_value_int64(arguments[1])) return missing();
  resultLife(context, MarkHolder::Life::away);
}

}  // namespace

std::vector<std::uint8_t> idSetBlob(std::span<const std::int64_t> ascendingDistinctIDs) {
  std::vector<std::uint8_t> bytes(ascendingDistinctIDs.size_bytes());
  // The copy is skipped for an empty span, whose data pointer may be null. An empty set gives a
  // zero-length blob, which idIn treats as holding nothing.
  if (!bytes.empty()) std::memcpy(bytes.data(), ascendingDistinctIDs.data(), bytes.size());
  return bytes;
}

void registerSQLFunctions(sqlite3* database) {
  const auto add = [database](const char* name, int argumentCount,
                              void (*function)(sqlite3_context*, int, sqlite3_value**)) {
    const int result = sqlite3_create_function_v2(database, name, argumentCount,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                  nullptr, function, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
      // The first refusal throws, so any function registered after it stays missing on this
      // connection.
      throw SQLiteImageRepositoryV3Error::openFailed(sqlite3_errmsg(database), result);
    }
  };
  // It is registered under the built-in name with one argument, so it takes the place of SQLite's
  // lower(X) on this connection.
  add("lower", 1, &unicodeLower);
  add("lorvex_id_in", 2, &idIn);
  // Asks the mount table: neither deterministic nor for anything but the library's own statements.
  const int result =
      sqlite3_create_function_v2(database, "lorvex_gone_life", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                 &goneLife, nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) throw SQLiteImageRepositoryV3Error::openFailed(sqlite3_errmsg(database), result);
}

}  // namespace lorvex
