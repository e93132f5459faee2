// The procedure table, gathered from the subsystems in the order of their families,
// and the lookup by name that ignores case.
#include "frame/table.h"

#include <algorithm>

#include "address/procedures.h"
#include "ads/procedures.h"
#include "dialogs/procedures.h"
#include "fileserver/procedures.h"
#include "folders/procedures.h"
#include "startup/procedures.h"
#include "startup/report.h"
#include "years/procedures.h"

namespace kx {

const std::vector<Procedure>& procedures() {
  static const std::vector<Procedure> table = [] {
    std::vector<Procedure> t;
    address::addProcedures(t);
    fileserver::addProcedures(t);
    startup::addProcedures(t);
    startup::addReportProcedures(t);
    ads::addProcedures(t);
    dialogs::addProcedures(t);
    years::addProcedures(t);
    folders::addProcedures(t);
    return t;
  }();
  return table;
}

const Procedure* findProcedure(const std::string& name) {
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  for (const auto& p : procedures())
    if (key == p.name) return &p;
  return nullptr;
}

}  // namespace kx
