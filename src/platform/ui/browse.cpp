// Browses, tool bars and the message line over the dialog model, and handles that
// stop naming a dialog or control once it is gone instead of pointing into freed memory.
#include "platform/ui/browse.h"

#include <algorithm>

#include "runtime/text.h"

namespace kx::ui {
namespace {

// Builds browses and tool bars as plain controls, moves a browse's current row, and wraps live
// dialogs and controls in values that procedures can hold. A key handler stored in a browse's
// `keys` changes `row` through setRow and then refreshes the dialog, so every content is read
// anew. Rows and columns count from 1, and row 0 stands for a browse without rows. A handle keeps
// a raw pointer beside a weak one, and the lookups test the weak one before they give the raw one
// out.
std::string cellText(const Value& v) {
  if (v.isChar()) return v.str();
  if (v.isNum()) return txt::numText(v.num());
  if (v.isLog()) return v.log() ? ".T." : ".F.";
  return "";
}

// Rows that PgUp and PgDn move by, whatever the height of the browse.
constexpr size_t kPage = 10;

// Moves by `by` rows, or with `toEnd` to the first or last row, where only the sign of `by`
// counts. The target is signed so that it may pass either end before it is clamped: PgDn from row
// 7 of 12 aims at 17 and lands on 12, PgUp aims at -3 and lands on 1.
void moveRow(Dialog& d, Control& b, long by, bool toEnd = false) {
  size_t n = rowCount(b);
  if (n == 0) return;
  long target = toEnd ? (by < 0 ? 1 : static_cast<long>(n)) : static_cast<long>(b.row) + by;
  setRow(b, static_cast<size_t>(std::clamp<long>(target, 1, static_cast<long>(n))));
  d.refresh();
}

// The pointers own nothing, so a handle never keeps its dialog or control alive. `control` stays
// null for a whole dialog, and that alone decides the class name.
struct Handle : Object {
  Dialog* dialog = nullptr;
  std::weak_ptr<void> dialogLife;
  Control* control = nullptr;
  std::weak_ptr<void> controlLife;
  std::string className() const override { return control ? "XBPBROWSE" : "XBPDIALOG"; }
};

}  // namespace

// The cell callback keeps only the element number and gets the row at each call, so the column
// still works after setData replaces the array.
BrowseColumn column(std::string heading, int width, size_t element, std::string status) {
  BrowseColumn c;
  c.heading = std::move(heading);
  c.width = width;
  c.cell = [element](const Value& row) { return row.isArray() ? cellText(row.at(element)) : ""; };
  c.status = std::move(status);
  return c;
}

Control browse(Value data, Rect at, std::vector<BrowseColumn> columns, Action select) {
  Control c;
  c.kind = ControlKind::Browse;
  c.data = std::move(data);
  c.at = at;
  c.columns = std::move(columns);
  c.row = c.data.len() > 0 ? 1 : 0;
  c.action = select;
  // The handlers find their browse through the focus: only the focused one gets keys.
  auto on = [](auto step) {
    return [step](Dialog& d) {
      if (Control* b = d.focused(); b && b->kind == ControlKind::Browse) step(d, *b);
    };
  };
  // Without `select` Enter is not bound here, so Dialog::keying goes on to look for it among the
  // other controls and the window's keys.
  if (select)
    c.keys.emplace_back("Enter", on([](Dialog& d, Control& b) {
                          // The action is looked up when the key arrives, not when the browse is
                          // built, and row 0 of an empty browse takes nothing.
                          if (b.row >= 1 && b.row <= rowCount(b) && b.action) {
                            Action a = b.action;
                            a(d);
                          }
                        }));
  c.keys.emplace_back("Up", on([](Dialog& d, Control& b) { moveRow(d, b, -1); }));
  c.keys.emplace_back("Down", on([](Dialog& d, Control& b) { moveRow(d, b, 1); }));
  c.keys.emplace_back("PgUp", on([](Dialog& d, Control& b) { moveRow(d, b, -long{kPage}); }));
  c.keys.emplace_back("PgDn", on([](Dialog& d, Control& b) { moveRow(d, b, long{kPage}); }));
  c.keys.emplace_back("Home", on([](Dialog& d, Control& b) { moveRow(d, b, -1, true); }));
  c.keys.emplace_back("End", on([](Dialog& d, Control& b) { moveRow(d, b, 1, true); }));
  return c;
}

ToolButton tool(std::string caption, std::string key, std::string status, Action action) {
  ToolButton t;
  t.caption = std::move(caption);
  t.key = std::move(key);
  t.status = std::move(status);
  t.action = std::move(action);
  return t;
}

// A tool bar cannot take the focus; its buttons are reached by caption in Dialog::pressing and by
// key in Dialog::keying.
Control toolBar(Rect at, std::vector<ToolButton> tools) {
  Control c;
  c.kind = ControlKind::ToolBar;
  c.at = at;
  c.tools = std::move(tools);
  return c;
}

std::string statusOf(const Dialog& d) {
  const Control* f = d.focused();
  if (!f) return "";
  // `column` is checked before it is used as an index less one; when it is out of range or its
  // column has no status, the browse's own status serves.
  if (f->kind == ControlKind::Browse && f->column >= 1 && f->column <= f->columns.size() &&
      !f->columns[f->column - 1].status.empty())
    return f->columns[f->column - 1].status;
  return f->status;
}

Control statusLine(Dialog& dialog, Rect at) {
  Dialog* d = &dialog;  // the line belongs to this dialog and dies with it
  return messageLine(Content([d] { return statusOf(*d); }), at);
}

size_t rowCount(const Control& b) { return b.data.isArray() ? b.data.len() : 0; }

// The empty case comes first because clamp needs its lower bound, 1, to be no greater than n.
void setRow(Control& b, size_t row) {
  size_t n = rowCount(b);
  b.row = n == 0 ? 0 : std::clamp<size_t>(row, 1, n);
}

// The new data must be in place before setRow counts it: row 8 becomes 5 when five rows replace
// ten, and row 0 becomes 1 when rows arrive in an empty browse.
void setData(Dialog& d, Control& b, Value data) {
  b.data = std::move(data);
  setRow(b, b.row);
  d.refresh();
}

// The focus moves first, so its handlers run before the row changes. If one of them ends the
// dialog, the row still becomes current and the result is true, but the action does not run.
bool selectRow(Dialog& d, Control& b, size_t row) {
  if (row < 1 || row > rowCount(b)) return false;
  if (b.focusable()) d.setFocus(b);
  b.row = row;
  Action a = b.action;
  if (a && !d.ended()) a(d);
  return true;
}

std::vector<std::string> cells(const Control& b, size_t row) {
  std::vector<std::string> out;
  Value r = b.data.isArray() ? b.data.at(row) : Value();
  for (const auto& c : b.columns) out.push_back(c.cell ? c.cell(r) : "");
  return out;
}

Value handle(Dialog& dialog) {
  auto h = std::make_shared<Handle>();
  h->dialog = &dialog;
  h->dialogLife = dialog.life();
  return Value(std::shared_ptr<Object>(h));
}

// The token is made with the first handle and shared by later ones. The handle stores the
// control's address, so pass the control held by the dialog, as Dialog::add returns it, not a
// template still to be added.
Value handle(Dialog& dialog, Control& control) {
  if (!control.token) control.token = std::make_shared<int>(0);
  auto h = std::make_shared<Handle>();
  h->dialog = &dialog;
  h->dialogLife = dialog.life();
  h->control = &control;
  h->controlLife = control.token;
  return Value(std::shared_ptr<Object>(h));
}

// A control's handle gives no dialog once the control is gone, even while the dialog itself lives
// on.
Dialog* dialogOf(const Value& v) {
  auto h = v.as<Handle>();
  if (!h || h->dialogLife.expired()) return nullptr;
  if (h->control && h->controlLife.expired()) return nullptr;
  return h->dialog;
}

Control* controlOf(const Value& v) {
  auto h = v.as<Handle>();
  if (!h || !h->control || h->dialogLife.expired() || h->controlLife.expired()) return nullptr;
  return h->control;
}

// Several handles may name one dialog, so an array redraws each dialog once: two controls of one
// dialog and one of another make two refreshes.
void refreshAll(const Value& v) {
  if (v.isArray()) {
    std::vector<Dialog*> done;
    for (size_t i = 1; i <= v.len(); ++i)
      if (Dialog* d = dialogOf(v.at(i));
          d && std::find(done.begin(), done.end(), d) == done.end()) {
        done.push_back(d);
        d->refresh();
      }
    return;
  }
  if (Dialog* d = dialogOf(v)) d->refresh();
}

}  // namespace kx::ui
