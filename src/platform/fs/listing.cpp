// Folder listings by Windows path: the Win32 reading of a mask, the order of the entries,
// the entries and the ten-element values DIRECTORY() gives for them, built so that a large
// folder is held once, and the tallies of a folder's plain files.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "platform/fs/fs.h"
#include "platform/fs/volume_map.h"
#include "platform/fs/win_path.h"
#include "runtime/text.h"

namespace kx::fs {
namespace {

// The local date of a moment, with its time of day left in tm; false when it has none.
bool localMoment(const timespec& ts, Date& date, struct tm& tm) {
  time_t t = ts.tv_sec;
  if (!localtime_r(&t, &tm)) return false;
  date = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return true;
}

std::string timeOfDay(const struct tm& tm) {
  char buf[16];
  snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void stamp(const timespec& ts, Date& date, std::string& time) {
  struct tm tm;
  if (localMoment(ts, date, tm)) time = timeOfDay(tm);
}

// The characters of a UTF-8 text, one string each, counted as every text is counted.
std::vector<std::string_view> chars(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = txt::decodeAt(s, i).len;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

bool glob(std::string_view mask, std::string_view name) {
  auto p = chars(mask), n = chars(name);
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] != "*" && (p[pi] == "?" || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == "*") {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == "*") ++pi;
  return pi == p.size();
}

// The Win32 reading of a mask: a final ".*" may also match nothing (so "*.*" is every
// name), and a final "." matches names without an extension.
bool maskMatches(const std::string& upperMask, const std::string& name) {
  const std::string& m = upperMask;
  if (m == "*" || m == "*.*") return true;  // every name, as a whole listing asks
  const std::string n = txt::upper(name);
  if (glob(m, n)) return true;
  if (m.size() >= 2 && m.compare(m.size() - 2, 2, ".*") == 0)
    return glob(std::string_view(m).substr(0, m.size() - 2), n);
  if (!m.empty() && m.back() == '.' && n.find('.') == std::string::npos)
    return glob(trimBlanksDots(m), n);
  return false;
}

// An entry's attributes: "D" a folder, "RA" a file that cannot be written, "A" any other
// file, each after an "H" for a hidden entry.
constexpr const char* kAttributes[] = {"D", "RA", "A", "HD", "HRA", "HA"};
size_t attributesOf(const Item& it) {
  return (it.hidden ? 3 : 0) + (it.folder ? 0 : it.readOnly ? 1 : 2);
}

Entry makeEntry(Item&& it) {
  Entry e;
  e.name = std::move(it.name);
  e.size = it.folder ? 0 : it.size;
  stamp(it.modified, e.date, e.time);
  stamp(it.created, e.created, e.createdTime);
  stamp(it.accessed, e.accessed, e.accessedTime);
  e.attributes = kAttributes[attributesOf(it)];
  return e;
}

// The texts a large listing repeats, made once and shared by every entry that holds them:
// the times of day and the attributes.
class TextPool {
 public:
  // The date of a moment, and its time of day as "hh:mm:ss".
  Value stamp(const timespec& ts, Date& date) {
    struct tm tm;
    if (!localMoment(ts, date, tm)) return Value("");
    // A leap second is the 86,401st of its day.
    if (times_.empty()) times_.resize(86401);
    const int second = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    Value& v = times_[static_cast<size_t>(std::min(second, 86400))];
    if (v.isNil()) v = Value(timeOfDay(tm));
    return v;
  }
  Value attributes(const Item& it) {
    Value& v = attributes_[attributesOf(it)];
    if (v.isNil()) v = Value(kAttributes[attributesOf(it)]);
    return v;
  }

 private:
  std::vector<Value> times_;
  Value attributes_[std::size(kAttributes)];
};

// The ten-element array of an entry: name, size, date, time, attributes, ea size (always
// 0), creation date and time, last access date and time. Built in place: a list of
// initial values would copy every element once more.
Value tenElements(Value name, double size, Date date, Value time, Value attributes, Date created,
                  Value createdTime, Date accessed, Value accessedTime) {
  Array a;
  a.reserve(10);
  a.emplace_back(std::move(name));
  a.emplace_back(size);
  a.emplace_back(date);
  a.emplace_back(std::move(time));
  a.emplace_back(std::move(attributes));
  a.emplace_back(0);
  a.emplace_back(created);
  a.emplace_back(std::move(createdTime));
  a.emplace_back(accessed);
  a.emplace_back(std::move(accessedTime));
  return Value::array(std::move(a));
}

Value entryValue(Item&& it, TextPool& pool) {
  Date date, created, accessed;
  Value time = pool.stamp(it.modified, date);
  Value createdTime = pool.stamp(it.created, created);
  Value accessedTime = pool.stamp(it.accessed, accessed);
  return tenElements(Value(std::move(it.name)), it.folder ? 0 : it.size, date, std::move(time),
                     pool.attributes(it), created, std::move(createdTime), accessed,
                     std::move(accessedTime));
}

// "." and ".." first, then by name ignoring case; the items change places where they are,
// so a large folder is never held twice.
void sortListing(std::vector<Item>& items) {
  const size_t n = items.size();
  std::vector<uint32_t> from(n);
  {
    // Each name is upper-cased once, not at every comparison.
    struct Key {
      int rank;
      std::string upper;
      uint32_t at;
    };
    std::vector<Key> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const std::string& nm = items[i].name;
      keys.push_back({nm == "."    ? 0
                      : nm == ".." ? 1
                                   : 2,
                      txt::upper(nm), static_cast<uint32_t>(i)});
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
      if (x.rank != y.rank) return x.rank < y.rank;
      if (x.upper != y.upper) return x.upper < y.upper;
      return items[x.at].name < items[y.at].name;
    });
    for (size_t i = 0; i < n; ++i) from[i] = keys[i].at;
  }
  // Place i takes the item at from[i]: follow each cycle of the permutation once.
  std::vector<bool> placed(n);
  for (size_t i = 0; i < n; ++i) {
    if (placed[i]) continue;
    Item first = std::move(items[i]);
    size_t j = i;
    for (;;) {
      placed[j] = true;
      const size_t k = from[j];
      if (k == i) {
        items[j] = std::move(first);
        break;
      }
      items[j] = std::move(items[k]);
      j = k;
    }
  }
}

// The items that a mask at the end of the path matches, in listing order, each marked
// hidden as the listing shows it.
std::vector<Item> listedItems(const std::string& winPathWithMask, const std::string& attributes,
                              const Progress& progress) {
  const std::string& in = winPathWithMask;
  size_t cut = in.find_last_of("\\/");
  if (cut == std::string::npos && in.size() >= 2 && isLetter(in[0]) && in[1] == ':') cut = 1;
  std::string folder = cut == std::string::npos ? "" : in.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? in : in.substr(cut + 1);
  while (!mask.empty() && mask.back() == ' ') mask.pop_back();
  if (mask.empty()) mask = "*.*";
  mask = txt::upper(mask);

  std::vector<Item> items;
  const std::string attrs = txt::upper(attributes);
  const bool wantDirs = attrs.find('D') != std::string::npos;
  const bool wantHidden = attrs.find('H') != std::string::npos;
  auto r = resolve(folder);
  if (!r) return items;
  if (r->vol->list(r->parts, &items, progress) != 0) return {};
  // The ones to keep move to the front, in the order they came.
  size_t kept = 0;
  for (auto& it : items) {
    const std::string& n = it.name;
    bool dots = n == "." || n == "..";
    if (dots && r->win.isRoot()) continue;
    bool hidden = !dots && (it.hidden || n.empty() || n[0] == '.');
    if (hidden && !wantHidden) continue;
    if (it.folder ? !wantDirs : !it.regular) continue;
    if (!maskMatches(mask, n)) continue;
    it.hidden = hidden;
    if (&items[kept] != &it) items[kept] = std::move(it);
    ++kept;
  }
  items.resize(kept);
  sortListing(items);
  return items;
}

}  // namespace

Value Entry::toValue() const& { return Entry(*this).toValue(); }

Value Entry::toValue() && {
  return tenElements(Value(std::move(name)), size, date, Value(std::move(time)),
                     Value(std::move(attributes)), created, Value(std::move(createdTime)), accessed,
                     Value(std::move(accessedTime)));
}

std::vector<Entry> list(const std::string& winPathWithMask, const std::string& attributes,
                        const Progress& progress) {
  std::vector<Item> items = listedItems(winPathWithMask, attributes, progress);
  std::vector<Entry> out;
  out.reserve(items.size());
  for (auto& it : items) out.push_back(makeEntry(std::move(it)));
  return out;
}

Value listing(const std::string& winPathWithMask, const std::string& attributes,
              const Progress& progress) {
  std::vector<Item> items = listedItems(winPathWithMask, attributes, progress);
  const size_t n = items.size();
  Array rows(n);
  TextPool pool;
  // From the back, so each item is let go once it is converted.
  for (size_t i = n; i-- > 0;) {
    rows[i] = entryValue(std::move(items.back()), pool);
    items.pop_back();
    if (items.size() < items.capacity() / 2) items.shrink_to_fit();
  }
  return Value::array(std::move(rows));
}

FileTally tallyFiles(const std::string& winFolder) {
  FileTally t;
  auto r = resolve(winFolder);
  if (r) r->vol->tallyFiles(r->parts, &t);
  return t;
}

std::vector<FileTally> tallyFolders(const std::string& winFolder,
                                    const std::vector<std::string>& names,
                                    const Progress& progress) {
  std::vector<FileTally> out(names.size());
  // Each path is looked up as tallyFiles looks it up; those that lie side by side in one
  // folder of one volume, as a firm's years do, go to the volume together.
  std::vector<std::optional<Resolved>> paths;
  bool together = true;
  for (const auto& name : names) {
    paths.push_back(resolve(winFolder + "\\" + name));
    const auto& r = paths.back();
    const auto& first = paths.front();
    together = together && r && !r->parts.empty() && r->vol == first->vol &&
               std::equal(r->parts.begin(), r->parts.end() - 1, first->parts.begin(),
                          first->parts.end() - 1);
  }
  if (together && !paths.empty()) {
    Parts dir(paths.front()->parts.begin(), paths.front()->parts.end() - 1);
    std::vector<std::string> lasts;
    for (const auto& r : paths) lasts.push_back(r->parts.back());
    paths.front()->vol->tallyFolders(dir, lasts, &out, progress);
    return out;
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i]) paths[i]->vol->tallyFiles(paths[i]->parts, &out[i]);
    if (progress) progress(i + 1);
  }
  return out;
}

}  // namespace kx::fs
