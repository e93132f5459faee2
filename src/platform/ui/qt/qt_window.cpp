// A window that its caller drives event by event: push buttons and a grid over the
// grid's callbacks, with its frozen icon column, sort highlight, pop-up menu and resize.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/fs/fs.h"
#include "platform/ui/qt/qt_views.h"
#include "runtime/text.h"

namespace kx::ui::qt {
namespace {

// A colour callback's answer: a predefined colour of the grid (1 to 4) or an RGB value.
QColor gridColour(const Grid& g, const Value& v) {
  // Anything but a number gives an invalid QColor, which data() answers with an empty value, so
  // the view paints that cell in its own default colours.
  if (!v.isNum()) return QColor();
  const long n = static_cast<long>(v.num());
  // The values 1 to 4 are taken by the grid's own palette, so they can't be used as RGB values; 0
  // and everything else goes to colour() as it is.
  if (n >= 1 && n <= 4) return colour(g.predefinedColour(static_cast<int>(n)));
  return colour(n);
}

// The file an icon column names: an entry of the folder the process is in.
QIcon fileIcon(const QString& name) {
  static const auto* provider = new QFileIconProvider;  // kept to the end of the process
  if (name.isEmpty()) return QIcon();
  std::string folder = fs::currentFolder();
  // An empty folder means the root of the drive, so the extra backslash is left out: drive C,
  // folder DATA and name A.TXT give C:\DATA\A.TXT, and in the root C:\A.TXT.
  std::string win = fs::currentDrive() + ":\\" + (folder.empty() ? "" : folder + "\\") + ss(name);
  if (auto host = fs::toHost(win)) {
    QFileInfo info(qs(*host));
    if (info.exists()) return provider->icon(info);
  }
  // A name that has no host path, or whose file does not exist, still gets the general file icon;
  // only an empty name leaves the cell without one.
  return provider->icon(QAbstractFileIconProvider::File);
}

// The model measures y from the bottom of the window up to the lower edge of a control, Qt from
// the top down to its upper edge. In a window 400 high, y 10 and height 24 give 400 - 10 - 24 =
// 366. Both values are rounded on their own, as the heights in layout() are, so the lower edge
// stays exactly at the rounded y.
int flip(double y, double h, int parentHeight) {
  return parentHeight - static_cast<int>(std::lround(y)) - static_cast<int>(std::lround(h));
}

}  // namespace

GridModel::GridModel(std::shared_ptr<Grid> grid, QObject* parent)
    : QAbstractTableModel(parent), g_(std::move(grid)) {}

// Counts the rows that reload() copied, not those the grid has now. A valid parent gives 0 because
// the cells of a table have no children.
int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(g_->columns.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const auto& row = rows_[static_cast<size_t>(index.row())];
  // The column count is read live from the grid while the cells are copies from the last reload(),
  // so a row can be shorter than the grid's column list.
  if (static_cast<size_t>(index.column()) >= row.size()) return {};
  const CellData& c = row[static_cast<size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return c.icon.isEmpty() ? QVariant(c.text) : QVariant();
    case Qt::DecorationRole:
      // The icon is looked up at each request from the view, so the name is resolved against the
      // folder that is current then, not the one at the last reload().
      return c.icon.isEmpty() ? QVariant() : QVariant(fileIcon(c.icon));
    case Qt::ForegroundRole:
      return c.fg.isValid() ? QVariant(c.fg) : QVariant();
    case Qt::BackgroundRole:
      return c.bg.isValid() ? QVariant(c.bg) : QVariant();
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || section < 0 || static_cast<size_t>(section) >= g_->columns.size())
    return {};
  const GridColumn& c = g_->columns[static_cast<size_t>(section)];
  // The column that carries a colour callback is the one the rows are sorted by.
  const bool sorted = !c.colour.isNil();
  if (role == Qt::DisplayRole) return qs(c.heading);
  if (role == Qt::FontRole && sorted) {
    QFont f;
    f.setBold(true);
    return f;
  }
  if (role == Qt::ForegroundRole && sorted) return colour(g_->predefinedColour(3));
  return {};
}

// Copies every cell's text and colours by walking the grid's cursor from top to bottom, so that
// painting and scrolling never move the cursor or run the data callbacks. The reset makes attached
// views drop their selection and current row, which rebuild() sets again afterwards.
void GridModel::reload() {
  beginResetModel();
  rows_.clear();
  const size_t n = g_->rowCount();
  if (n > 0) {
    // The walk moves the caller's cursor, so its row is remembered here and restored below: from
    // row 5, go to the top and skip 4.
    const size_t keep = g_->row();
    g_->goTop();
    for (size_t r = 1; r <= n; ++r) {
      std::vector<CellData> cells;
      for (const auto& col : g_->columns) {
        CellData cd;
        Value v = eval(col.data);
        if (col.icon) {
          cd.icon = v.isChar() ? qs(v.str()) : QString();
        } else {
          cd.text = qs(cellText(v));
        }
        if (!col.colour.isNil()) {
          // The colour callback is handed the cell's value and answers with an array: first the
          // text colour, then the background. A shorter array, or no array, leaves the missing
          // colours at the view's defaults.
          Value fb = eval(col.colour, {v});
          if (fb.isArray()) {
            if (fb.len() >= 1) cd.fg = gridColour(*g_, fb.at(1));
            if (fb.len() >= 2) cd.bg = gridColour(*g_, fb.at(2));
          }
        }
        cells.push_back(std::move(cd));
      }
      rows_.push_back(std::move(cells));
      // No skip follows the last row: 3 rows take 2 skips. When a skip does not move by exactly
      // one row the walk ends early, and the table shows only the rows read so far.
      if (r < n && g_->skip(1) != 1) break;
    }
    g_->goTop();
    if (keep > 1) g_->skip(static_cast<long>(keep - 1));
  }
  endResetModel();
}

WindowView::WindowView(QtUi& ui, QWidget* parent) : QWidget(parent, Qt::Window), ui_(ui) {
  setWindowModality(Qt::ApplicationModal);
  setFont(dialogFont());
}

QAbstractButton* WindowView::button(const std::string& caption) const {
  // Both sides are compared without their marks and outer blanks but with case kept; when two
  // buttons have the same caption, the first one wins.
  const std::string wanted = txt::alltrim(withoutMarks(caption));
  for (auto* b : buttons_)
    if (txt::alltrim(withoutMarks(ss(b->text()))) == wanted) return b;
  return nullptr;
}

void WindowView::emitEvent(Event e) {
  // Keys typed faster than the caller handles them wait their turn.
  if (building_) return;
  // The queue is filled before the loop is told to quit, because wait() leaves its loop on finding
  // the queue non-empty.
  events_.push_back(std::move(e));
  ui_.quitLoop();
}

// Brings the widgets in line with the model. Buttons are made anew each time, the table only when
// the window has another grid, so column widths survive an ordinary redraw. While building_ is
// set, emitEvent() drops everything, so that the changes made here are not taken for acts of the
// user.
void WindowView::rebuild(Window& w) {
  building_ = true;
  setWindowTitle(qs(QtUi::titleOver(w.title, parentWidget())));
  const QSize area(static_cast<int>(w.size.width), static_cast<int>(w.size.height));
  if (size() != area) resize(area);
  qDeleteAll(buttons_);
  buttons_.clear();
  for (const auto& pb : w.buttons) {
    auto* b = new QPushButton(captionText(pb.caption), this);
    b->setAutoDefault(false);
    b->setFocusPolicy(pb.tabStop ? Qt::StrongFocus : Qt::NoFocus);
    // The handler keeps its own copy of the caption as the model writes it, since the button's
    // text has been through captionText() and the model's list may change before a click.
    const std::string caption = pb.caption;
    connect(b, &QPushButton::clicked, this,
            [this, caption] { emitEvent(Event::ofActivate(caption)); });
    b->show();
    buttons_.push_back(b);
  }
  if (w.grid != grid_) {
    // The frozen view goes first: it uses the model and the selection of table_, and the model is
    // a child of table_ and is deleted with it.
    delete frozen_;
    delete table_;
    frozen_ = nullptr;
    table_ = nullptr;
    model_ = nullptr;
    grid_ = w.grid;
    if (grid_) {
      table_ = new QTableView(this);
      model_ = new GridModel(grid_, table_);
      table_->setModel(model_);
      table_->setSelectionBehavior(QAbstractItemView::SelectRows);
      table_->setSelectionMode(QAbstractItemView::SingleSelection);
      table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
      table_->setContextMenuPolicy(Qt::CustomContextMenu);
      table_->verticalHeader()->hide();
      // Tab then moves on to the next widget instead of the next cell.
      table_->setTabKeyNavigation(false);
      table_->installEventFilter(this);
      connect(table_, &QTableView::pressed, this, [this](const QModelIndex& i) {
        // A right press also raises this signal, but rightClick() reports that row itself; without
        // this test one right click would give two events.
        if (QApplication::mouseButtons() & Qt::RightButton) return;
        // Qt counts rows from 0 and the grid from 1, so the top row is reported as 1.
        emitEvent(Event::ofMark(static_cast<size_t>(i.row()) + 1));
      });
      // The first press of a double click has already been queued as a mark, so the caller sees
      // the mark and then this select.
      connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        emitEvent(Event::ofSelect(static_cast<size_t>(i.row()) + 1));
      });
      connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& p) {
        QModelIndex i = table_->indexAt(p);
        if (i.isValid()) rightClick(i.row(), table_->viewport()->mapToGlobal(p));
      });
      // The frozen columns: a second view over the same rows laid over the left edge.
      if (grid_->frozenLeft > 0) {
        frozen_ = new QTableView(this);
        frozen_->setModel(model_);
        // With one selection for both views, the highlight runs across the whole row whichever
        // half was clicked.
        frozen_->setSelectionModel(table_->selectionModel());
        frozen_->setSelectionBehavior(QAbstractItemView::SelectRows);
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The keyboard focus stays with table_, the only widget whose keys eventFilter() turns
        // into events.
        frozen_->setFocusPolicy(Qt::NoFocus);
        frozen_->verticalHeader()->hide();
        frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setStyleSheet("QTableView { border: none; }");
        // Each scroll bar drives the other. It does not go round for ever, because setting a bar
        // to the value it already has raises no signal.
        connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged,
                table_->verticalScrollBar(), &QAbstractSlider::setValue);
        connect(table_->verticalScrollBar(), &QAbstractSlider::valueChanged,
                frozen_->verticalScrollBar(), &QAbstractSlider::setValue);
        // Clicks on the frozen columns are passed on as signals of table_, so they run through the
        // same handlers as clicks on the rest of the row.
        connect(frozen_, &QTableView::pressed, table_, &QTableView::pressed);
        connect(frozen_, &QTableView::doubleClicked, table_, &QTableView::doubleClicked);
        frozen_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(frozen_, &QTableView::customContextMenuRequested, this, [this](const QPoint& p) {
          QModelIndex i = frozen_->indexAt(p);
          if (i.isValid()) rightClick(i.row(), frozen_->viewport()->mapToGlobal(p));
        });
      }
      // Children added to a window that is already visible stay hidden until they are shown
      // explicitly.
      table_->show();
      if (frozen_) frozen_->show();
    }
  }
  if (grid_) {
    model_->reload();
    const QFontMetrics fm(table_->font());
    const Cell cell = cellOf(table_->font());
    for (size_t i = 0; i < grid_->columns.size(); ++i) {
      const auto& col = grid_->columns[i];
      // The model gives widths in characters: 10 characters of 7 pixels make 70. An icon column
      // gets at least 24 pixels; the first time, a text column is widened to fit its heading and
      // contents, so a heading of 66 pixels plus 14 makes it 80.
      int width = static_cast<int>(col.width * cell.width);
      if (col.icon)
        width = std::max(width, 24);
      else if (!table_->property("sized").toBool()) {
        table_->resizeColumnToContents(static_cast<int>(i));
        // The heading as the header draws it (its own font, margins and sort mark).
        width = std::max({width, fm.horizontalAdvance(qs(col.heading)) + 14,
                          table_->horizontalHeader()->sectionSizeHint(static_cast<int>(i)),
                          table_->columnWidth(static_cast<int>(i))});
      }
      // Widths are set only once for each table, so later redraws keep what the user has dragged
      // them to.
      if (!table_->property("sized").toBool()) table_->setColumnWidth(static_cast<int>(i), width);
      if (frozen_) {
        frozen_->setColumnWidth(static_cast<int>(i), table_->columnWidth(static_cast<int>(i)));
        // The frozen view has all columns of the shared model and hides those from frozenLeft on:
        // with 1, only column 0 remains visible.
        frozen_->setColumnHidden(static_cast<int>(i), i >= grid_->frozenLeft);
      }
    }
    // The mark sits on the table widget itself, so a table made for another grid starts without it
    // and is measured afresh.
    table_->setProperty("sized", true);
    table_->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    // Both views need the same row height, or the frozen cells would not line up with their rows.
    if (frozen_) frozen_->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
  }
  // The cursor is brought into view once the grid has its size.
  layout(w);
  if (grid_) {
    // The grid counts its rows and columns from 1, and a row of 0 means no cursor, so nothing is
    // selected then.
    const size_t r = grid_->row();
    if (r >= 1) {
      QModelIndex i = model_->index(static_cast<int>(r) - 1, static_cast<int>(grid_->column()) - 1);
      table_->selectionModel()->setCurrentIndex(
          i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      table_->scrollTo(i);
      // Nor may it hide under the frozen columns.
      if (frozen_) {
        const int covered = frozen_->width() - table_->visualRect(i).left();
        if (covered > 0 && static_cast<size_t>(i.column()) >= grid_->frozenLeft)
          table_->horizontalScrollBar()->setValue(table_->horizontalScrollBar()->value() - covered);
      }
    }
    if (w.gridHasFocus()) table_->setFocus();
  }
  building_ = false;
}

// Places the widgets by the model's positions and the window's present height. A resize by the
// user does not call it directly: the caller gets the event first, and the widgets move when a
// later wait() rebuilds.
void WindowView::layout(Window& w) {
  const int h = height();
  for (size_t i = 0; i < buttons_.size() && i < w.buttons.size(); ++i) {
    const PushButton& pb = w.buttons[i];
    buttons_[i]->setGeometry(static_cast<int>(std::lround(pb.at.x)),
                             flip(pb.at.y, pb.size.height, h),
                             static_cast<int>(std::lround(pb.size.width)),
                             static_cast<int>(std::lround(pb.size.height)));
  }
  if (grid_ && table_) {
    QRect r(static_cast<int>(std::lround(grid_->at.x)), flip(grid_->at.y, grid_->size.height, h),
            static_cast<int>(std::lround(grid_->size.width)),
            static_cast<int>(std::lround(grid_->size.height)));
    table_->setGeometry(r);
    if (frozen_) {
      // Frozen columns of 24 and 80 pixels make an overlay 104 wide. It is set inside the table's
      // frame and ends above the horizontal scroll bar, so both stay visible.
      int fw = 0;
      for (size_t i = 0; i < grid_->frozenLeft && i < grid_->columns.size(); ++i)
        fw += table_->columnWidth(static_cast<int>(i));
      const int top = table_->frameWidth();
      frozen_->setGeometry(r.x() + top, r.y() + top, fw,
                           table_->viewport()->height() + table_->horizontalHeader()->height());
      frozen_->raise();
    }
  }
}

// Shows the items of all the grid's menus as one pop-up and reports one event: the chosen item
// with its row, or a plain mark of the row when there is no item or the menu is dismissed.
void WindowView::rightClick(int row, QPoint global) {
  if (!grid_) return;
  QMenu menu(this);
  for (const auto& m : grid_->menus)
    if (m)
      for (const auto& item : m->items)
        menu.addAction(captionText(item.caption))->setData(qs(item.caption));
  // Each action carries the caption as the model writes it, because the text shown has been
  // through captionText().
  Event e = Event::ofMark(static_cast<size_t>(row) + 1);
  if (!menu.isEmpty())
    if (QAction* chosen = menu.exec(global))
      e = Event::ofMenu(e.row, ss(chosen->data().toString()));
  emitEvent(e);
}

bool WindowView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    const long code = keyCode(keyName(*static_cast<QKeyEvent*>(event)));
    // A key without a code is left to the table's own handling. The others are swallowed, so the
    // table doesn't move its cursor itself; the caller moves the grid and the next rebuild shows
    // it.
    if (code == 0) return false;
    emitEvent(Event::ofKey(code));
    return true;
  }
  return false;
}

void WindowView::closeEvent(QCloseEvent* event) {
  // The window never closes by itself: the wish is reported as an event and the caller decides.
  event->ignore();
  emitEvent(Event::ofClose());
}

void WindowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Sizes set by rebuild() or arising while the window first opens are not the user's, so they
  // raise no event.
  if (building_ || !shown_) return;
  emitEvent(Event::ofResize(Extent{static_cast<double>(width()), static_cast<double>(height())}));
}

// Plays one answer through the same signals and handlers as a real act. False means that it fits
// nothing here, and wait() then reports it.
bool WindowView::play(const Answer& a, Window& w) {
  switch (a.kind) {
    case Answer::Press:
      if (QAbstractButton* b = button(a.arg)) {
        b->click();
        return true;
      }
      return false;
    case Answer::Row:
      if (!table_ || a.number < 1 || a.number > model_->rowCount()) return false;
      emit table_->pressed(model_->index(static_cast<int>(a.number) - 1, 0));
      return true;
    case Answer::Key: {
      int key = 0;
      Qt::KeyboardModifiers mods;
      QString text;
      if (!table_ || !keyFromName(a.arg, &key, &mods, &text)) return false;
      QKeyEvent press(QEvent::KeyPress, key, mods, text);
      QApplication::sendEvent(table_, &press);
      // The key is delivered before sendEvent() returns, so an empty queue here means that it had
      // no code and the window has no event for it.
      return !events_.empty();
    }
    case Answer::Close:
      close();
      return true;
    case Answer::Other:
      // `menu ITEM`: the right button on the cursor row, then that item.
      if (txt::lower(a.raw).rfind("menu ", 0) == 0 && grid_) {
        // The event is made directly, without opening the pop-up, which would wait for a click.
        // The item keeps its case: "MENU Delete" asks for "Delete".
        Event e = Event::ofMenu(grid_->row(), txt::alltrim(a.raw.substr(5)));
        if (!w.fits(e)) return false;
        emitEvent(e);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Returns exactly one event for each call. Events left from earlier are handed out first, in
// order, though a changed window is still redrawn before that.
Event WindowView::wait(Window& w) {
  // The change mark is taken even on the first call, where rebuild() runs anyway; otherwise the
  // next wait would rebuild again for nothing.
  const bool changed = w.takeChanged();
  if (changed || !shown_) rebuild(w);
  if (!isVisible()) {
    show();
    activateWindow();
  }
  if (!shown_) {
    // Showing can change the window's size, so the widgets are placed again before the picture is
    // taken. Only after that does shown_ let resizes through as events.
    layout(w);
    snapshot(*this, ss(windowTitle()));
    shown_ = true;
  }
  std::function<void()> step;
  step = [this, &w, &step] {
    // With an event already waiting or a failure pending, no answer is taken from the file, so it
    // stays there for the next wait.
    if (!events_.empty() || ui_.failed()) return;
    auto a = ui_.nextAnswer();
    if (!a) {
      // When the answers run out, the window is marked and a close is reported, so an unattended
      // run doesn't wait for a user who isn't there.
      w.setExhausted();
      emitEvent(Event::ofClose());
      return;
    }
    if (!play(*a, w)) {
      ui_.notUnderstood(*a);
      // An answer that did not fit is followed by the next one, through the timer again, so the
      // event loop gets its turn in between.
      if (events_.empty()) QTimer::singleShot(0, this, step);
    }
  };
  // The timer fires only once the loop below is running, so the answer is played into a window
  // that is already waiting.
  if (ui_.playing() && events_.empty()) QTimer::singleShot(0, this, step);
  ui_.waitFor([this] { return !events_.empty(); });
  // A failure is rethrown by waitFor() and never gets here, so the queue holds at least one event.
  Event e = events_.front();
  events_.pop_front();
  return e;
}

}  // namespace kx::ui::qt
