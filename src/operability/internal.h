// What status, doctor and users share: the sandbox of a dry run, the look at SERVER.DBF
// that changes nothing, and the status as a JSON object.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "operability/journal.h"
#include "platform/fs/overlay.h"

namespace kx::operability {

// A box the start would have shown: its operation, title and first line.
struct Box {
  std::string op, title, text;
};

// While it lives every volume keeps its changes in memory, the backend shows nothing and
// answers nothing, the journal is captured, and a held table is not waited for; on the way
// out the publics, the runtime's settings, the backend and the volumes are put back and a
// session opened meanwhile is closed.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  const std::vector<Box>& boxes() const;
  const fs::overlay::Changes& changes() const;
  const std::vector<journal::Entry>& decisions() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// While it lives the backend shows nothing and answers nothing (each box takes its
// default): the repairs run the library's procedures without their dialogs.
class Quiet {
 public:
  Quiet();
  ~Quiet();
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
  const std::vector<Box>& boxes() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// SERVER.DBF as a shared read-only open finds it. health: sound, missing, damaged, old
// (fewer than seven fields), empty (no record), held (by another program), denied.
struct TableFacts {
  std::string path;
  std::string health;
  std::string detail;  // the engine's message when it could not be opened
  int fields = 0;
  long records = 0;
  std::vector<std::pair<std::string, std::string>> record;  // address, firm, year, ...
  std::string value(const std::string& key) const;
};
TableFacts readTable(const std::string& path);

nlohmann::ordered_json collectStatus();
std::string renderStatus(const nlohmann::ordered_json& status);

}  // namespace kx::operability
