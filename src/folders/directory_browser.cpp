// The directory browser: its window and buttons, the grid of the folder's entries with
// the sort menu, recording and entering folders, and the window's own event loop.
#include <algorithm>

#include "folders/browse_state.h"
#include "folders/folders.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/grid.h"
#include "platform/ui/ui.h"
#include "platform/ui/window.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::folders {
namespace {

// Runs a folder pick whose answer travels through two named variables, zemofolder and
// zemofolderpath. DIRECTORYBROWSER declares them, lets DIRECTORY_BROWSER run its event loop, and
// returns what is left in them. Meanwhile READNAMEDIRECTORY overwrites them from folder rows and
// cancelPick empties them. Handlers end the loop by setting lExit, which is read before each
// event. The grid and its callbacks share one browse state array, so CHANGEDIRECTORY shows another
// folder by writing into that array and letting SORTFILES redraw.
constexpr double kWidth = 430;
constexpr double kHeight = 400;
constexpr double kDesktopWidth = 1024;
constexpr double kDesktopHeight = 768;
constexpr double kButtonStrip = 40;

std::string text(const Value& v) { return v.isChar() ? v.str() : ""; }

// Both variables are emptied together, since the caller takes an empty name as no pick.
void cancelPick() {
  rt::set("zemofolderpath", Value(""));
  rt::set("zemofolder", Value(""));
}

// Lets a caller add its own separator without doubling it: "C:\" becomes "C:", and "C:" + "\" +
// "KARDONEX" is right again. Only one backslash is taken off.
std::string withoutTrailingBackslash(std::string s) {
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// Element 5 is the entry's attribute text; the search gives 0 when it holds no D.
bool isFolder(const Value& entry) { return txt::at("D", text(entry.at(5))) > 0; }

Value desktopCentre() {
  Value aSize = Value::array({kWidth, kHeight});
  Value aDesktop = Value::array({kDesktopWidth, kDesktopHeight});
  if (host::has("CENTERPOS")) return host::call("CENTERPOS", {aSize, aDesktop});
  // Without the host's operation the window is centred the same way here.
  return Value::array({static_cast<double>(static_cast<long>((kDesktopWidth - kWidth) / 2)),
                       static_cast<double>(static_cast<long>((kDesktopHeight - kHeight) / 2))});
}

}  // namespace

Value GUISTDDIALOG(Value title) {
  rt::Frame frame;
  if (title.isNil()) title = Value("Folder dialog");
  auto oDlg = std::make_shared<ui::Window>();
  Value aPos = desktopCentre();
  oDlg->at = {aPos.at(1).num(), aPos.at(2).num()};
  oDlg->size = {kWidth, kHeight};
  oDlg->icon = 1;
  oDlg->taskList = true;
  oDlg->title = text(title);
  // Closing only asks the loop to end; DIRECTORY_BROWSER destroys the window itself once the loop
  // is left.
  oDlg->onClose = [](ui::Window&) {
    cancelPick();
    rt::set("lExit", Value(true));
  };
  // Accepting leaves the recorded folder untouched, which is the whole difference from Exit: both
  // set lExit, but Exit empties the pick first.
  oDlg->buttons.push_back(
      {"Preuzmi naziv foldera", {12, 6}, {130, 30}, true, [] { rt::set("lExit", Value(true)); }});
  oDlg->buttons.push_back({"Uputstvo za rad", {154, 6}, {130, 30}, true, [] {}});
  oDlg->buttons.push_back({"Exit", {296, 6}, {110, 30}, true, [] {
                             cancelPick();
                             rt::set("lExit", Value(true));
                           }});
  return Value(std::static_pointer_cast<Object>(oDlg));
}

Value CONTEXTMENU(Value browse) {
  rt::Frame frame;
  auto oBrowse = browse.as<ui::Grid>();
  if (!oBrowse) return Value();
  auto oMenu = std::make_shared<ui::Menu>();
  // The menu belongs to the browse: its items must not keep the browse alive.
  std::weak_ptr<ui::Grid> wBrowse = oBrowse;
  const char* const kItems[] = {" ~Name ", " ~Size ", " ~Date ", " ~Time "};
  // k is both the item's place and the sort key, so the order of kItems must follow the entry
  // elements: name 1, size 2, date 3, time 4.
  for (int k = 1; k <= 4; ++k)
    oMenu->addItem(kItems[k - 1], [wBrowse, k] {
      if (auto b = wBrowse.lock()) SORTFILES(Value(std::static_pointer_cast<Object>(b)), Value(k));
    });
  // The browse holds the menu from here on, which is why others may keep just a weak pointer to
  // it.
  oBrowse->menus.push_back(oMenu);
  return Value(std::static_pointer_cast<Object>(oMenu));
}

Value READNAMEDIRECTORY(Value browse) {
  rt::Frame frame;
  Value aState = stateOf(browse);
  Value aEntry = currentEntry(aState);
  // A file row returns before anything is set, so a folder recorded earlier stays the pick while
  // the cursor passes over files.
  if (aEntry.isNil() || !isFolder(aEntry)) return Value();
  std::string cName = text(aEntry.at(1));
  std::string cPath = withoutTrailingBackslash(text(aState.at(kFolder))) + "\\" + cName;
  rt::set("zemofolder", Value(cName));
  rt::set("zemofolderpath", Value(cPath));
  if (auto oBrowse = browse.as<ui::Grid>(); oBrowse && oBrowse->parent())
    oBrowse->parent()->setTitle(cPath);
  return Value();
}

Value CHANGEDIRECTORY(Value browse) {
  rt::Frame frame;
  Value aState = stateOf(browse);
  Value aEntry = currentEntry(aState);
  if (aEntry.isNil() || !isFolder(aEntry)) return Value();
  std::string cName = text(aEntry.at(1));
  // The root "C:\" becomes "C:" here, which holds no backslash; that is how the ".." branch knows
  // there is no parent to go to.
  std::string cPath = withoutTrailingBackslash(text(aState.at(kFolder)));

  if (cName == ".") return Value();
  if (cName == "..") {
    long nAt = txt::rat("\\", cPath);
    if (nAt == 0) return Value();
    cPath = txt::left(cPath, nAt - 1);
    // A drive path gets its backslash back, because "C:" alone would mean the drive's current
    // folder and not its root. From "C:\KARDONEX" the last backslash is at 3, the cut leaves "C:",
    // and the result is "C:\".
    if (txt::rat(":", cPath) == 2) cPath += "\\";
  } else {
    cPath += "\\" + cName;
  }

  // \\COMPUTER alone names no folder: a share has to follow.
  if (txt::left(cPath, 2) == "\\\\" && txt::rat("\\", cPath) == 2) {
    ui::systemBox("Directory cannot be changed", "Stop");
    return Value();
  }

  // A folder that cannot be entered leaves the current one, which is listed again.
  fs::changeFolder(cPath);
  // The folder is read back from the system, not taken from cPath, so the state matches the
  // listing even when the change failed.
  aState.ref(kFolder) = FULLPATH();
  Value aFiles = listCurrentFolder();
  const size_t n = aFiles.len();
  Array aOrder(n);
  // Order entries are 1-based listing numbers: three files start as {1, 2, 3}. Listing and order
  // must be replaced together, or old numbers would point past a shorter listing.
  for (size_t i = 0; i < n; ++i) aOrder[i] = Value(static_cast<double>(i + 1));
  aState.ref(kListing) = aFiles;
  aState.ref(kOrder) = Value::array(std::move(aOrder));
  aState.ref(kPosition) = Value(n > 0 ? 1 : 0);
  // Sorting comes last because it needs the new listing and order; it keeps the key the user had
  // chosen and redraws the grid.
  SORTFILES(browse, aState.at(kSortKey));
  return Value();
}

Value DIRECTORY_BROWSER() {
  rt::Frame frame;
  // The listing is taken from the current folder, so the caller has to change to the start folder
  // before this call.
  Value aState = DIRARRAY();
  rt::declarePrivate("oDlg", GUISTDDIALOG(Value("Poslovne godine firme:")));
  auto oDlg = rt::get("oDlg").as<ui::Window>();

  Value aPresentation = Value::array({
      Value::array({Value("HEADER_FG"), Value(static_cast<double>(ui::rgb(255, 255, 255)))}),
      Value::array({Value("HEADER_BG"), Value(static_cast<double>(ui::rgb(0, 64, 128)))}),
      Value::array({Value("CELL_FG"), Value(static_cast<double>(ui::rgb(0, 0, 0)))}),
      Value::array({Value("CELL_BG"), Value(static_cast<double>(ui::rgb(255, 255, 255)))}),
      Value::array({Value("HILITE_FG"), Value(static_cast<double>(ui::rgb(255, 255, 255)))}),
      Value::array({Value("HILITE_BG"), Value(static_cast<double>(ui::rgb(0, 96, 192)))}),
      Value::array({Value("ROW_HEIGHT"), Value(18)}),
      Value::array({Value("HEADER_HEIGHT"), Value(20)}),
  });
  ui::Extent area = oDlg->drawingArea();
  Value oBrowse =
      GUIARRAYBROWSE(rt::get("oDlg"), Value::array({0, kButtonStrip}),
                     Value::array({area.width, area.height - kButtonStrip}), aPresentation, aState);
  auto pBrowse = oBrowse.as<ui::Grid>();

  // The icon column goes in first, so element k of an entry is shown by columns[k]; the name is
  // columns[1] here but column 2 in the grid's own 1-based count.
  pBrowse->columns.push_back({"", 2, ICONBLOCK(aState), Value(), true});
  static const std::pair<int, const char*> kColumns[] = {
      {15, "File name"},  {8, "Size"},          {8, "Date"},          {8, "Time"},
      {8, "Attribute"},   {8, "Size of attr."}, {8, "Creation date"}, {8, "Creation time"},
      {8, "Access date"}, {8, "Access time"},
  };
  for (int k = 1; k <= 10; ++k) {
    const auto& [nWidth, cHeading] = kColumns[k - 1];
    pBrowse->columns.push_back({cHeading, nWidth, DIRBLOCK(aState, Value(k)), Value(), false});
  }
  // The highlight belongs to the column that the rows are sorted by.
  std::weak_ptr<ui::Grid> wBrowse = pBrowse;
  // A new state is sorted by name, hence the name column. The grid owns this block, so the block
  // holds the grid weakly; a strong pointer would keep both alive for good.
  pBrowse->columns[1].colour = Value::block(
      [wBrowse](Args&) {
        auto b = wBrowse.lock();
        return Value::array(
            {b ? Value(static_cast<double>(b->predefinedColour(3))) : Value(), Value()});
      },
      "{|| {GRA_CLR_HILITE, NIL}}");

  Value oMenu = CONTEXTMENU(oBrowse);
  pBrowse->frozenLeft = 1;
  pBrowse->panLeftRequest = [](ui::Grid& b) { return b.column() != 2; };
  std::weak_ptr<ui::Menu> wMenu = oMenu.as<ui::Menu>();
  pBrowse->itemRbDown = [wMenu](ui::Grid&, ui::Point at) {
    if (auto m = wMenu.lock()) m->popup(at);
  };
  // Resting on a row records it, while selecting it enters the folder.
  pBrowse->itemMarked = [](ui::Grid& b) {
    READNAMEDIRECTORY(Value(std::static_pointer_cast<Object>(b.self())));
  };
  pBrowse->itemSelected = [](ui::Grid& b) {
    CHANGEDIRECTORY(Value(std::static_pointer_cast<Object>(b.self())));
  };
  oDlg->onResize = [](ui::Window& w, ui::Extent, ui::Extent newSize) {
    // The button strip keeps its height and the grid takes the rest; a window lower than the strip
    // gives height 0 and not a negative one.
    if (w.grid) w.grid->setSize({newSize.width, std::max(0.0, newSize.height - kButtonStrip)});
  };

  oDlg->show();
  pBrowse->setColumn(pBrowse->column() + 1);
  oDlg->focusGrid();

  // Reset just before the loop, since a true left by an earlier run would end it at once.
  rt::set("lExit", Value(false));
  while (!rt::get("lExit").log()) {
    ui::Event e = ui::nextEvent(*oDlg);
    // The window handles the event first; the shortcuts below then apply only to keys aimed at the
    // grid.
    oDlg->handle(e);
    if (e.kind == ui::Event::Key && e.target == pBrowse.get()) {
      switch (e.key) {
        case ui::key::Alt1:
          SORTFILES(oBrowse, Value(1));
          break;
        case ui::key::Alt2:
          SORTFILES(oBrowse, Value(2));
          break;
        case ui::key::Alt3:
          SORTFILES(oBrowse, Value(3));
          break;
        case ui::key::Alt4:
          SORTFILES(oBrowse, Value(4));
          break;
        case ui::key::Esc:
          cancelPick();
          rt::set("lExit", Value(true));
          break;
        default:
          break;
      }
    }
    // With nothing left to answer the window, waiting on would never end.
    if (oDlg->exhausted()) break;
  }

  ui::clearTypeahead();
  oDlg->destroy();
  return Value();
}

Value DIRECTORYBROWSER(Value start) {
  rt::Frame frame;
  Value cSam = host::call("GDE_SAM");
  // Declared before the browser runs, because its handlers set these by name. They start empty, so
  // leaving without resting on a folder returns {"", ""}.
  rt::declarePrivate("zemofolderpath", Value(""));
  rt::declarePrivate("zemofolder", Value(""));
  // A blank or non-text start browses the folder that is current already.
  if (start.isChar() && !txt::alltrim(start.str()).empty()) fs::changeFolder(start.str());
  DIRECTORY_BROWSER();
  fs::changeFolder(text(cSam));
  return Value::array({rt::get("zemofolderpath"), rt::get("zemofolder")});
}

}  // namespace kx::folders
