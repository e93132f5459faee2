// The browse, the tool bar and the message line of the dialog pack, and the handles
// through which procedures reach a live dialog or browse that they get as an argument.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace kx::ui {

// A column showing element `element` of each row (a row that is not an array shows
// nothing); texts as they are, numbers as the runtime writes them.
BrowseColumn column(std::string heading, int width, size_t element, std::string status = "");

// A browse over the rows of an array. `select` runs when a row is taken by Enter or by
// a double click. Up, Down, Home, End, PgUp and PgDn move the current row.
Control browse(Value data, Rect at, std::vector<BrowseColumn> columns, Action select = {});
ToolButton tool(std::string caption, std::string key, std::string status, Action action);
Control toolBar(Rect at, std::vector<ToolButton> tools);
// The message line of a dialog: the status text of the control that has the focus (for a
// browse, that of its current column when the column has one).
Control statusLine(Dialog& dialog, Rect at);
std::string statusOf(const Dialog& dialog);

size_t rowCount(const Control& browse);
// The current row, kept inside the data: 0 when it has no rows, else 1 to the count.
void setRow(Control& browse, size_t row);
// Replaces the data array, keeps the current row inside it and redraws the dialog.
void setData(Dialog& dialog, Control& browse, Value data);
// A double click on that row: it becomes current and is taken. False when it is not a row.
bool selectRow(Dialog& dialog, Control& browse, size_t row);
// The texts of one row, one a column.
std::vector<std::string> cells(const Control& browse, size_t row);

// A value that names the dialog, or a control of it, for as long as it exists; after
// that it names nothing and the lookups give null.
Value handle(Dialog& dialog);
Value handle(Dialog& dialog, Control& control);
Dialog* dialogOf(const Value& handle);
Control* controlOf(const Value& handle);  // null for a handle of a whole dialog
// Redraws whatever the value names: a dialog, a control's dialog, or an array of them.
// Anything else, and a handle whose dialog is gone, is left alone.
void refreshAll(const Value& controls);

}  // namespace kx::ui
