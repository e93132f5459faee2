// The five elements of a browse state and the reads that every callback shares, kept
// safe against a state that is not well formed (the host may hand in anything).
#pragma once

#include <cstddef>

#include "runtime/value.h"

namespace kx::folders {

inline constexpr size_t kListing = 1;
inline constexpr size_t kPosition = 2;
inline constexpr size_t kOrder = 3;
inline constexpr size_t kSortKey = 4;
inline constexpr size_t kFolder = 5;

// An array of five whose listing and order index are arrays.
bool wellFormed(const Value& state);
// The entries of the listing; 0 for a state that is not well formed.
long entryCount(const Value& state);
// The listing entry shown on the current row: NIL when the position lies outside the
// listing (an empty one) or the order index does not name an entry.
Value currentEntry(const Value& state);
// Sorts the order index ascending by element `key` of the entries, equal keys by name,
// and writes it into the state's own order index array.
void sortOrder(Value& state, long key);
// The state a browse carries as its cargo; NIL when the value is no browse.
Value stateOf(const Value& browse);
// The current folder's listing ("*.*", folders included) as ten-element entries; a
// listing that takes longer than half a second (a share far away) shows its progress.
Value listCurrentFolder();

}  // namespace kx::folders
