// The start-up path over a SERVER.DBF of any bytes: the check of the table, its removal
// when unusable (and the program end), its load into the DB_ variables and the
// fall-back to the zero data folder.
#include "fileserver/fileserver.h"
#include "fuzz_root.h"
#include "platform/dbf/dbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kx;
  fuzz::freshStart();
  // The program's own handler: a damaged table ends the program, as at a real start.
  rt::setErrorBlock(Value());
  fuzz::writeBytes(fuzz::onC("KARDONEX/tester/SERVER.DBF"), data, size);
  try {
    fileserver::X_DB_PUT();
  } catch (const rt::ProgramEnd&) {
  }
  dbf::closeAll();
  return 0;
}
