// This computer's name from the registry: the general value reader and the three
// wrappers of the registry calls, which pass their arguments on in the same order.
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/registry/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::startup {
namespace {

// A key or handle as the system takes it: the 32-bit number, also when the caller
// writes a root key in its signed form. Anything else is no key at all.
std::uint32_t toKey(const Value& v) {
  if (!v.isNum()) return 0;
  double n = v.num();
  if (n != std::floor(n) || n < -2147483648.0 || n > 4294967295.0) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(n));
}

// A count the system takes unsigned; NIL, negatives and fractions give 0.
std::uint32_t toCount(const Value& v) {
  if (!v.isNum() || v.num() < 0 || v.num() > 4294967295.0) return 0;
  return static_cast<std::uint32_t>(v.num());
}

}  // namespace

Value NETNAME() {
  rt::Frame frame;
  return QUERYREGISTRY(2147483650.0, registry::kComputerNameKey, registry::kComputerNameValue);
}

Value QUERYREGISTRY(Value root, Value keypath, Value valuename) {
  rt::Frame frame;
  Value nHandle = 0;
  Value nType = 0;
  Value nSize = 0;
  Value cText = "";

  if (REGOPENKEYEXA(root, keypath, 0, 1, nHandle).num() != 0) return "";

  REGQUERYVALUEEXA(nHandle, valuename, 0, nType, cText, nSize);
  if (nSize.num() > 0) {
    cText = txt::space(static_cast<long>(nSize.num()) - 1);
    // A second query that fails leaves only the blanks, which are no name.
    if (REGQUERYVALUEEXA(nHandle, valuename, 0, nType, cText, nSize).num() != 0) cText = "";
  }

  REGCLOSEKEY(nHandle);
  return cText;
}

Value REGOPENKEYEXA(Value root, Value keypath, Value reserved, Value access, Value& handle) {
  rt::Frame frame;
  std::uint32_t hKey = 0;
  long nResult = registry::provider().openKey(toKey(root), keypath.str(), toCount(reserved),
                                              toCount(access), hKey);
  handle = static_cast<double>(hKey);
  return static_cast<double>(nResult);
}

Value REGQUERYVALUEEXA(Value handle, Value valuename, Value reserved, Value& type, Value& data,
                       Value& size) {
  rt::Frame frame;
  std::uint32_t nType = toCount(type);
  std::string cData = data.str();
  std::uint32_t nSize = toCount(size);
  long nResult = registry::provider().queryValue(toKey(handle), valuename.str(), toCount(reserved),
                                                 nType, cData, nSize);
  if (nResult == registry::kErrorSuccess || nResult == registry::kErrorMoreData) {
    type = static_cast<double>(nType);
    size = static_cast<double>(nSize);
  }
  if (nResult == registry::kErrorSuccess) data = cData;
  return static_cast<double>(nResult);
}

Value REGCLOSEKEY(Value handle) {
  rt::Frame frame;
  return static_cast<double>(registry::provider().closeKey(toKey(handle)));
}

}  // namespace kx::startup
