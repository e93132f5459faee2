// A host program in C++: options and the start through the C entry points, then calls
// through the C++ face with Value arguments, a by-reference one among them.
#include <kardonex/face.h>
#include <kardonex/kardonex.h>

#include <iostream>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: face MACHINE_ROOT\n";
    return 2;
  }
  kx_set_option("root", argv[1]);
  kx_set_option("user", "host");
  kx_set_option("computer", "PC7");
  char started[8];
  if (kx_eval("NIL", started, sizeof started) != KX_OK) return 1;

  kx::CallResult name = kx::call("NETNAME");
  kx::Args open = {kx::Value(2147483650.0),
                   kx::Value("System\\CurrentControlSet\\Control\\ComputerName\\ComputerName"),
                   kx::Value(0), kx::Value(1), kx::Value(0)};
  kx::CallResult opened = kx::call("REGOPENKEYEXA", open);
  kx::CallResult missing = kx::call("NO_SUCH_PROCEDURE");
  const bool ok = name.found && name.value.str() == "PC7" && opened.value.num() == 0 &&
                  open[4].num() != 0 && !missing.found;
  std::cout << "face: " << kx::literal(name.value) << (ok ? ", all answers as expected" : ", wrong")
            << "\n";
  return ok ? 0 : 1;
}
