// Folder picking: the array browse model over a folder listing, the directory browser
// built on it, and the adoption of a business-year folder as the passive address.
#pragma once

#include "runtime/value.h"

namespace kx::folders {

// The browse state is an array of five: {listing, position, order index, sort key,
// folder}. The listing holds the ten-element entries in listing order; the order index
// says which entry each row shows, and only it moves when the rows are sorted. On an
// empty listing the position is 0 and no row is there to read.

// The current folder as drive + ":\" + path + "\" ("C:\", "C:\KARDONEX\"); on a share
// the share path ("\\SRV\KARDONEX\FIRME\").
Value FULLPATH();
// A new browse state for the current folder, its rows by name.
Value DIRARRAY();
// A grid in the parent window above its 40-pixel button strip, bound to the state; the
// position and size arguments are not used.
Value GUIARRAYBROWSE(Value parent, Value position, Value size, Value presentation, Value state);
// Moves the position by the wanted number of rows, kept inside the listing; the rows
// actually moved.
Value SKIPARRAY(Value wanted, Value state);
// A block giving element `element` of the entry on the current row (NIL on no row).
Value DIRBLOCK(Value state, Value element);
// The same for the name, for the icon column.
Value ICONBLOCK(Value state);
// Re-sorts the rows by element `key` (1 name, 2 size, 3 date, 4 time; equal keys by
// name), moves the highlight to that column, goes to the first row and redraws.
Value SORTFILES(Value browse, Value key);

// The directory browser from the start folder: {path, name} of the folder last rested
// on, or {"", ""}. The current folder is the data folder (GDE_SAM) afterwards.
Value DIRECTORYBROWSER(Value start);
// The browser's window on the current folder, until the user leaves it.
Value DIRECTORY_BROWSER();
// The browser's window (430 x 400, centred, still hidden) with its three buttons.
Value GUISTDDIALOG(Value title);
// The pop-up menu of the four sort keys, owned by the browse.
Value CONTEXTMENU(Value browse);
// Records the folder on the cursor row in zemofolder and zemofolderpath and shows it
// in the title; a file row records nothing.
Value READNAMEDIRECTORY(Value browse);
// Enters the folder on the cursor row ("." stays, ".." goes up) and lists it.
Value CHANGEDIRECTORY(Value browse);

// Picks a business-year folder in the browser (side 1: the client's tree, otherwise
// the server's) and, when the user confirms, writes it into SERVER.NET.
Value FI_SERVER_FILEDIALOG(Value side);
// The system's file-open dialog at the start: the chosen file's path, NIL on cancel.
Value FAJL_DIALOGBOX(Value start);

}  // namespace kx::folders
