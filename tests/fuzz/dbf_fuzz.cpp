// The table reader over any bytes: the header and its field descriptors, every record
// and every field of it, and the copy of its records into a table of our own. A damaged
// file must fail as an error, never read past its data or crash.
#include "fuzz_root.h"
#include "platform/dbf/dbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kx;
  fuzz::freshStart();
  fuzz::writeBytes(fuzz::onC("T.DBF"), data, size);
  if (int area = dbf::use("C:\\T.DBF", "T", /*shared=*/true, /*readOnly=*/true)) {
    dbf::AreaGuard close(area);
    std::vector<dbf::Field> fields = dbf::structure();
    long count = dbf::recCount();
    long seen = 0;
    for (dbf::goTop(); !dbf::eof() && seen <= count; dbf::skip(1), ++seen) {
      (void)dbf::deleted();
      for (const auto& f : fields) (void)literal(dbf::get(f.name));
    }
    dbf::goTo(count + 1);
    dbf::goTo(-1);
  }
  // Field by field into a table with a text, a number, a logical and a date field.
  if (dbf::create(
          "C:\\COPY.DBF",
          {{"NAZIV", 'C', 20, 0}, {"BROJ", 'N', 10, 2}, {"DA", 'L', 1, 0}, {"DATUM", 'D', 8, 0}})) {
    if (int area = dbf::use("C:\\COPY.DBF", "COPY", /*shared=*/false)) {
      dbf::AreaGuard close(area);
      dbf::appendFrom("C:\\T.DBF");
    }
  }
  dbf::closeAll();
  return 0;
}
