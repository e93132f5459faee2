// The library's face: the only place that catches the program end, so a host gets
// a result back instead of a killed process.
#include "frame/face.h"

#include "ads/ads.h"
#include "frame/table.h"
#include "runtime/error.h"
#include "runtime/settings.h"

namespace kx {

CallResult call(const std::string& name, Args& args) {
  CallResult r;
  const Procedure* p = findProcedure(name);
  if (!p) {
    r.found = false;
    return r;
  }
  rt::newTurn();
  try {
    r.value = p->invoke(args);
  } catch (const rt::ProgramEnd& end) {
    ads::disconnectAll();  // no server session outlives the program's end
    r.ended = true;
    r.reason = end.reason();
  }
  return r;
}

CallResult call(const std::string& name, Args&& args) {
  Args local = std::move(args);
  return call(name, local);
}

}  // namespace kx
