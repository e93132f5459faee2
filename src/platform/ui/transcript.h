// The written form of boxes and dialogs that the script backend prints and the test
// backend keeps: a header line, then the text or the controls, one a line.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"

namespace kx::ui {

// Splits a text as a box shows it: at every line end (CR LF counts once) and, for
// LineSep::Semicolon, at ";" too.
std::vector<std::string> splitLines(const std::string& text, LineSep sep);

// "[OP] TITLE [extra, extra]": the title is left out when empty; the extras are the
// runtime's literals, trailing NILs dropped, and the brackets are left out when none remain.
std::string header(const std::string& op, const std::string& title, const Args& extras);

// The whole block of a request: the header, the text lines indented by two blanks
// (none for an empty text), and for a choice one line a button: `  button 1 "Da"`.
std::vector<std::string> block(const Request& request);

// One line a control: two blanks (or "* " on the focused one), the kind, the caption
// or content as a literal, then ` key NAME`, ` read-only` where they apply.
std::string controlLine(const Control& control, bool focused);
// A browse's rows under its line: `    2 "2005" "slobodno"`, the current one marked `  > `.
std::vector<std::string> browseRows(const Control& browse);
// "[DIALOG] TITLE" and one line a control, in creation order, a browse's rows after it.
std::vector<std::string> listing(const Dialog& dialog);

}  // namespace kx::ui
