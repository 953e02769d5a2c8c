/*
 * Turns each record life into the SQL literal record_life.h declares and back, and writes a
 * transition as an UPDATE statement or a CASE expression. The plain text comes from the quoted
 * literal, so the two always agree.
 */
#include "database/internal/record_life.h"

namespace lorvex {

using Life = MarkHolder::Life;

namespace {

std::string_view literalOf(Life life) {
  switch (life) {
    case Life::live:
      return record_life::kLive;
    case Life::missing:
      return record_life::kMissing;
    case Life::handedOn:
      return record_life::kHandedOn;
    case Life::away:
      return record_life::kAway;
    case Life::trashing:
      return record_life::kTrashing;
    case Life::trashed:
      return record_life::kTrashed;
  }
  // Reached only for a value outside the enum's cases, which then reads as live.
  return record_life::kLive;
}

}  // namespace

std::string_view lifeText(Life life) {
  const std::string_view quoted = literalOf(life);
  // Drops the surrounding quotes: "'away'" gives "away".
  return quoted.substr(1, quoted.size() - 2);
}

Life lifeFromText(std::string_view text) {
  // Live is left out because it is also what any unmatched text reads as.
  for (const Life life : {Life::missing, Life::handedOn, Life::away, Life::trashing, Life::trashed}) {
    if (text == lifeText(life)) return life;
  }
  return Life::live;
}

bool isMissingLife(Life life) {
  return life == Life::missing || life == Life::handedOn || life == Life::trashed;
}

namespace record_life {

std::string literal(Life life) {
  return std::string(literalOf(life));
}

std::string update(const Transition& transition, std::string_view where, std::string_view alsoSet) {
  std::string statement = "UPDATE media_files SET life = " + std::string(transition.to);
  if (!alsoSet.empty()) (statement += ", ") += alsoSet;
  (statement += " WHERE ") += where;
  // The parentheses keep an OR in `from`, as in kGoneFromPath, bound inside the AND with `where`.
  if (!transition.from.empty()) ((statement += " AND (") += transition.from) += ")";
  return statement;
}

std::string lifeAfter(const Transition& transition) {
  // An empty `from` changes every life, so the new life needs no CASE.
  if (transition.from.empty()) return std::string(transition.to);
  return "CASE WHEN " + std::string(transition.from) + " THEN " + std::string(transition.to) +
         " ELSE life END";
}

}  // namespace record_life
}  // namespace lorvex
