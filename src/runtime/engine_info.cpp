// The engines' numbered settings, kept per engine and component for the whole process,
// as the host runtime keeps them for each loaded engine.
#include "runtime/engine_info.h"

#include <map>
#include <tuple>

#include "runtime/text.h"

namespace kx::rt {
namespace {

using Key = std::tuple<std::string, int, long long>;

std::map<Key, Value>& store() {
  static std::map<Key, Value> s;
  return s;
}

// The key of a well-formed request; false for a component or number the engines lack.
bool keyOf(const std::string& engine, const Value& component, const Value& setting, Key& key) {
  if (!component.isNum() || !setting.isNum()) return false;
  long long nComponent = component.integer();
  long long nSetting = setting.integer();
  if (nComponent != kEngineData && nComponent != kEngineOrder) return false;
  if (nSetting < 1 || static_cast<double>(nSetting) != setting.num()) return false;
  key = Key(txt::upper(txt::alltrim(engine)), static_cast<int>(nComponent), nSetting);
  return true;
}

Value componentName(const std::string& engine, int component) {
  if (engine == "DBFNTX") return Value(component == kEngineData ? "DBF" : "NTX");
  return Value(engine);
}

}  // namespace

Value engineInfo(const std::string& engine, const Value& component, const Value& setting) {
  Key key;
  if (!keyOf(engine, component, setting, key)) return Value();
  if (std::get<2>(key) == 1) return componentName(std::get<0>(key), std::get<1>(key));
  auto it = store().find(key);
  return it == store().end() ? Value() : it->second;
}

Value engineInfo(const std::string& engine, const Value& component, const Value& setting,
                 Value newValue) {
  Value old = engineInfo(engine, component, setting);
  Key key;
  if (!keyOf(engine, component, setting, key) || std::get<2>(key) == 1) return old;
  store()[key] = std::move(newValue);
  return old;
}

void resetEngineInfo() { store().clear(); }

}  // namespace kx::rt
