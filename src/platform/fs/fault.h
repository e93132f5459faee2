// Faults on purpose: a volume wrapper that makes the N-th call of a chosen operation fail
// with an errno value, or ends the process there, so tests reach every failure path.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/fs/volume.h"

namespace kx::fs::fault {

enum class Op {
  kStat,
  kMakeFolder,
  kRemoveFolder,
  kRemove,
  kRename,
  kReadFile,
  kReplaceFile,
  kList,
  kRemoveTree,
  kOpen,
  kRead,
  kWrite,
  kSize,
  kTruncate,
  kLock,
  kUnlock,
  kSync,
  kSyncFolder,
  // Not an operation: every call that changes what is stored (write, truncate, sync,
  // rename, remove, replace, make, remove or sync a folder, remove a tree), counted
  // together.
  kAnyChange,
};
inline constexpr int kOpCount = static_cast<int>(Op::kAnyChange) + 1;
const char* name(Op op);
std::optional<Op> opNamed(const std::string& name);

// The end of the process instead of an errno value; the process exits with kExitStatus
// at once, as a kill would leave it: no destructor, no buffer flushed.
inline constexpr int kEnd = -1;
inline constexpr int kExitStatus = 86;

// From now on, the nth call (counted from 1) of op through a wrapped volume fails with
// err (or ends the process); the calls before and after it pass. Counting starts anew.
void arm(Op op, long nth, int err);
// The same, but the nth call runs `at` first and then goes through: a test takes what a
// power cut would leave there.
void armCall(Op op, long nth, std::function<void()> at);
// Whether op counts among kAnyChange.
bool changes(Op op);
void disarm();
// Calls of op seen since the last arm or disarm.
long calls(Op op);

// "write:3:EIO", "anychange:5:end", "lock:1:EAGAIN" (errno names EIO, ENOSPC, EACCES,
// EAGAIN, or a number); false when the text is not of that form.
bool armFromText(const std::string& plan);

// The plan KARDONEX_FAULT names, armed; false (a text that is no plan said on stderr)
// when there is none to arm.
bool armFromEnvironment();

// The volume with every call going through the plan.
std::shared_ptr<Volume> wrap(std::shared_ptr<Volume> inner);

}  // namespace kx::fs::fault
