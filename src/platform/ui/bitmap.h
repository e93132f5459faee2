// A picture object: a bitmap resource of a library, as a window's picture shows it;
// two objects are the same picture only when they are the same object.
#pragma once

#include <string>

#include "runtime/value.h"

namespace kx::ui {

struct Bitmap : Object {
  std::string library;
  int number = 0;
  std::string file;  // where the backend finds the bitmap; "" when it is missing

  std::string className() const override { return "BITMAP"; }
  // What a transcript shows: "KOVRA.DLL#11011".
  std::string name() const { return library + "#" + std::to_string(number); }
};

// The bitmaps' folder a host gives (empty: share/kardonex as installed beside the program
// or the library), and the file of a bitmap resource of a library ("" when it is not there).
void setResourceFolder(const std::string& folder);
std::string resourceFile(const std::string& library, int number);

}  // namespace kx::ui
