// Replacing a file whole so that a cut-off leaves the old file or the new one, on any
// volume: what a replacement leaves beside a file for a moment, and how it is put back
// or cleared away.
#pragma once

#include <ctime>
#include <string>

#include "platform/fs/volume.h"

namespace kx::fs {

// The path of the entry `name` in the folder of p.
Parts beside(const Parts& p, const std::string& name);
// The folder p lies in.
Parts folderPart(const Parts& p);
// ".kx-<name>.kept": the old file while the new one takes the name, on a volume that
// cannot rename over a file in one step.
std::string keptName(const std::string& name);
bool present(Volume& v, const Parts& p);

// On a volume that cannot rename over a file: a kept copy beside the missing name at p goes
// back once its writer's turn is over. True when the name is there now. inTurn: the answer
// is taken in the writers' turn even when no kept copy is seen, so that writers taking
// their steps between two looks cannot make a file that is there look missing.
bool putBackKept(Volume& v, const Parts& p, bool inTurn = false);
// `from` takes `to`'s place: in one step where the volume can, else in three that can each
// be recovered (see putBackKept); EAGAIN when the file stays busy.
int renameOver(Volume& v, const Parts& from, const Parts& to);
// A writer clears what earlier replacements in its folder left behind, once a folder a
// process.
void sweepLeftovers(Volume& v, const Parts& dir);
// From now on every folder is swept anew: the volumes have been handed out again.
void forgetSweeps();
// The folder synced after a change in it: a folder we may not open to sync still holds
// the change; a failing disk does not (its error is the caller's).
int syncedFolder(Volume& v, const Parts& dir);
// Writes bytes whole in place of the file at p, keeping `modified` as its time of last
// change when given: 0 or an errno value, the old file left as it was on a failure.
int replaceWhole(Volume& v, const Parts& p, const std::string& bytes, const timespec* modified);

}  // namespace kx::fs
