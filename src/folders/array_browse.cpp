// The array browse model: the browse state built from a folder listing, the navigation
// and column callbacks over it, and the re-sort that moves only the order index.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "folders/browse_state.h"
#include "folders/folders.h"
#include "platform/fs/fs.h"
#include "platform/ui/grid.h"
#include "platform/ui/ui.h"
#include "platform/ui/window.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::folders {
namespace {

constexpr double kButtonStrip = 40;

// Element k of an entry, or a NIL that lives for ever when there is none.
const Value& element(const Value& entry, size_t k) { return entry.item(k); }

// The host runtime's "<" over the values a listing holds; values of different kinds
// keep an order of their kinds, so a strange entry cannot break the sort.
bool lessValue(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return a.kind() < b.kind();
  switch (a.kind()) {
    case Kind::Character:
      return a.str() < b.str();
    case Kind::Numeric:
      return a.num() < b.num();
    case Kind::Date:
      return a.date().day < b.date().day;
    case Kind::Logical:
      return !a.log() && b.log();
    default:
      return false;
  }
}

long toLong(const Value& v) { return v.isNum() ? static_cast<long>(v.integer()) : 0; }

}  // namespace

bool wellFormed(const Value& state) {
  return state.isArray() && state.len() >= 5 && state.at(kListing).isArray() &&
         state.at(kOrder).isArray();
}

long entryCount(const Value& state) {
  return wellFormed(state) ? static_cast<long>(state.at(kListing).len()) : 0;
}

Value currentEntry(const Value& state) {
  const long n = entryCount(state);
  const long pos = toLong(state.at(kPosition));
  // The order index is read only at a row that is there: never at 0 on an empty listing.
  if (pos < 1 || pos > n) return Value();
  const Value& order = state.at(kOrder);
  if (static_cast<size_t>(pos) > order.len()) return Value();
  const long idx = toLong(order.at(static_cast<size_t>(pos)));
  if (idx < 1 || idx > n) return Value();
  return state.at(kListing).at(static_cast<size_t>(idx));
}

namespace {

// Rows (counted from 0) in name order: by the upper-cased name, equal ones by the name
// as it is.
std::vector<uint32_t> nameOrder(const Array& listing) {
  const size_t n = listing.size();
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // A folder listing comes in name order already: one pass that keeps only the previous
  // name tells, and then nothing is sorted or held.
  bool sorted = true;
  std::string cPrevious;
  for (size_t i = 0; i < n && sorted; ++i) {
    const std::string& name = element(listing[i], 1).str();
    std::string cUpper = txt::upper(name);
    if (i > 0) {
      const std::string& previous = element(listing[i - 1], 1).str();
      sorted = cUpper != cPrevious ? cPrevious < cUpper : !(name < previous);
    }
    cPrevious = std::move(cUpper);
  }
  if (sorted) return order;

  struct Row {
    std::string upper;
    const std::string* name;
    uint32_t row;
  };
  std::vector<Row> rows;
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = element(listing[i], 1).str();
    rows.push_back({txt::upper(name), &name, static_cast<uint32_t>(i)});
  }
  auto less = [](const Row& a, const Row& b) {
    if (a.upper != b.upper) return a.upper < b.upper;
    if (*a.name != *b.name) return *a.name < *b.name;
    return a.row < b.row;
  };
  std::sort(rows.begin(), rows.end(), less);
  for (size_t r = 0; r < n; ++r) order[r] = rows[r].row;
  return order;
}

// Reorders the rows by their key, stably: rows of equal keys keep their order. One flat
// vector of (key, place in the order so far), sorted in place, so the sort touches no
// entry and needs no second buffer.
template <class Key, class KeyOf, class Less>
void byKey(std::vector<uint32_t>& order, const Array& listing, size_t k, KeyOf keyOf, Less less) {
  std::vector<std::pair<Key, uint32_t>> rows;
  rows.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i)
    rows.emplace_back(keyOf(element(listing[order[i]], k)), static_cast<uint32_t>(i));
  std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    if (less(a.first, b.first)) return true;
    if (less(b.first, a.first)) return false;
    return a.second < b.second;
  });
  for (auto& row : rows) row.second = order[row.second];
  for (size_t i = 0; i < rows.size(); ++i) order[i] = rows[i].second;
}

// A text of at most eight bytes and no zero byte as one number that orders as the text
// does (bytes compare unsigned, a prefix before the longer text): the times "hh:mm:ss"
// of a listing.
uint64_t shortText(const std::string& s) {
  uint64_t bytes = 0;
  for (size_t i = 0; i < 8; ++i)
    bytes = bytes << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
  return bytes;
}

void sortRows(std::vector<uint32_t>& order, const Array& listing, size_t k) {
  if (listing.empty()) return;
  const Kind kind = element(listing[0], k).kind();
  bool same = true, shortTexts = true;
  for (const Value& e : listing) {
    const Value& v = element(e, k);
    same = same && v.kind() == kind;
    shortTexts = shortTexts && v.str().size() <= 8 && v.str().find('\0') == std::string::npos;
  }
  if (same && kind == Kind::Numeric)
    byKey<double>(
        order, listing, k, [](const Value& v) { return v.num(); }, std::less<>());
  else if (same && kind == Kind::Date)
    byKey<long>(
        order, listing, k, [](const Value& v) { return v.date().day; }, std::less<>());
  else if (same && kind == Kind::Character && shortTexts)
    byKey<uint64_t>(
        order, listing, k, [](const Value& v) { return shortText(v.str()); }, std::less<>());
  else if (same && kind == Kind::Character)
    byKey<const std::string*>(
        order, listing, k, [](const Value& v) { return &v.str(); },
        [](const std::string* a, const std::string* b) { return *a < *b; });
  else
    byKey<const Value*>(
        order, listing, k, [](const Value& v) { return &v; },
        [](const Value* a, const Value* b) { return lessValue(*a, *b); });
}

}  // namespace

void sortOrder(Value& state, long key) {
  if (!wellFormed(state)) return;
  const Value aListing = state.at(kListing);
  const Array* listing = aListing.elements();
  const size_t n = listing->size();
  // Always from the name order, so rows of equal keys stay in their order by name.
  std::vector<uint32_t> order = nameOrder(*listing);
  if (key != 1) sortRows(order, *listing, static_cast<size_t>(key));
  Value index = state.at(kOrder);
  if (index.len() != n) {
    index = Value::array(Array(n));
    state.ref(kOrder) = index;
  }
  for (size_t r = 0; r < n; ++r) index.ref(r + 1) = Value(static_cast<double>(order[r] + 1));
}

Value stateOf(const Value& browse) {
  auto g = browse.as<ui::Grid>();
  return g ? g->cargo : Value();
}

Value FULLPATH() {
  rt::Frame frame;
  std::string cPath = fs::currentDrive() + ":\\";
  // A share has no drive letter: its folder is the whole network path.
  if (cPath == ":\\") cPath = "";
  std::string cDir = fs::currentFolder();
  if (!cDir.empty()) cPath += cDir + "\\";
  return Value(cPath);
}

Value listCurrentFolder() {
  const std::string cFolder = FULLPATH().str();
  ui::Progress progress(
      "Čitanje foldera",
      [cFolder](size_t done, size_t) {
        return cFolder + "\r" + "Pročitano stavki: " + std::to_string(done);
      },
      0, std::chrono::milliseconds(500));
  return fs::listing("*.*", "D", [&](size_t n) { progress.step(n); });
}

Value DIRARRAY() {
  rt::Frame frame;
  Value aFiles = listCurrentFolder();
  const size_t n = aFiles.len();
  Array aOrder(n);
  for (size_t i = 0; i < n; ++i) aOrder[i] = Value(static_cast<double>(i + 1));
  Value aState = Value::array(
      {aFiles, Value(n > 0 ? 1 : 0), Value::array(std::move(aOrder)), Value(1), FULLPATH()});
  sortOrder(aState, 1);
  return aState;
}

Value GUIARRAYBROWSE(Value parent, Value position, Value size, Value presentation, Value state) {
  rt::Frame frame;
  (void)position;
  (void)size;
  auto oParent = parent.as<ui::Window>();
  auto oBrowse = std::make_shared<ui::Grid>();
  if (oParent) {
    ui::Extent area = oParent->drawingArea();
    oBrowse->at = {0, kButtonStrip};
    oBrowse->size = {area.width, std::max(0.0, area.height - kButtonStrip)};
  }
  oBrowse->presentation = presentation;
  oBrowse->cargo = state;

  oBrowse->skipBlock = [state](long n) { return toLong(SKIPARRAY(Value(n), state)); };
  oBrowse->goTopBlock = [state]() mutable {
    if (wellFormed(state)) state.ref(kPosition) = Value(entryCount(state) > 0 ? 1 : 0);
  };
  oBrowse->goBottomBlock = [state]() mutable {
    if (wellFormed(state)) state.ref(kPosition) = Value(entryCount(state));
  };
  oBrowse->posBlock = [state] { return entryCount(state) > 0 ? toLong(state.at(kPosition)) : 0; };
  oBrowse->phyPosBlock = [state] {
    long pos = toLong(state.at(kPosition));
    if (pos < 1 || pos > entryCount(state)) return 0L;
    return toLong(state.at(kOrder).at(static_cast<size_t>(pos)));
  };
  oBrowse->lastPosBlock = [state] { return entryCount(state); };
  oBrowse->firstPosBlock = [] { return 1L; };
  if (oParent) oParent->addGrid(oBrowse);
  return Value(std::static_pointer_cast<Object>(oBrowse));
}

Value SKIPARRAY(Value wanted, Value state) {
  rt::Frame frame;
  if (!wanted.isNum()) wanted = Value(0);
  if (!wellFormed(state)) return Value(0);
  const long n = entryCount(state);
  // An empty listing has no row to move to: the position stays 0.
  if (n == 0) {
    state.ref(kPosition) = Value(0);
    return Value(0);
  }
  const long nPos = toLong(state.at(kPosition));
  const long nWanted = static_cast<long>(wanted.integer());
  long nDone;
  if (nPos + nWanted < 1)
    nDone = 1 - nPos;
  else if (nPos + nWanted > n)
    nDone = n - nPos;
  else
    nDone = nWanted;
  state.ref(kPosition) = Value(nPos + nDone);
  return Value(nDone);
}

Value DIRBLOCK(Value state, Value element) {
  rt::Frame frame;
  const size_t k =
      element.isNum() && element.num() >= 1 ? static_cast<size_t>(element.integer()) : 0;
  return Value::block([state, k](Args&) { return currentEntry(state).at(k); },
                      "{|| aFiles[aOrder[nPos]][" + std::to_string(k) + "]}");
}

Value ICONBLOCK(Value state) {
  rt::Frame frame;
  return Value::block([state](Args&) { return currentEntry(state).at(1); },
                      "{|| aFiles[aOrder[nPos]][1]}");
}

Value SORTFILES(Value browse, Value key) {
  rt::Frame frame;
  auto oBrowse = browse.as<ui::Grid>();
  if (!oBrowse) return Value();
  Value aState = oBrowse->cargo;
  if (!wellFormed(aState)) return Value();
  if (key.isNil()) key = aState.at(kSortKey);
  // Only the ten elements of an entry can order the rows.
  const long nKey = toLong(key);
  if (nKey < 1 || nKey > 10) return Value();

  auto& aColumns = oBrowse->columns;
  const long nOld = toLong(aState.at(kSortKey));
  const size_t nOldColumn = nOld >= 1 ? static_cast<size_t>(nOld) + 1 : 0;
  Value bColour;
  if (nOldColumn >= 1 && nOldColumn <= aColumns.size()) bColour = aColumns[nOldColumn - 1].colour;

  sortOrder(aState, nKey);

  if (nOldColumn >= 1 && nOldColumn <= aColumns.size()) aColumns[nOldColumn - 1].colour = Value();
  aState.ref(kSortKey) = Value(nKey);
  if (static_cast<size_t>(nKey) + 1 <= aColumns.size()) aColumns[nKey].colour = bColour;

  oBrowse->goTop();
  oBrowse->refreshAll();
  return Value();
}

}  // namespace kx::folders
