// A running dialog as Qt widgets: every control at its template's place, brought up to
// date at each refresh, with clicks, keys, typing and the close control given to the model.
#include <QtWidgets/qdrawutil.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QToolButton>
#include <algorithm>

#include "platform/ui/browse.h"
#include "platform/ui/qt/qt_views.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace kx::ui::qt {
namespace {

// Shows one Dialog as a window of Qt widgets and gives what the user does back to it. Each control
// gets an Item that ties it to its widget; build makes the widget and apply writes the control's
// present state into it. Clicks, typing and keys caught by the event filter run through act, which
// changes the model and then either ends the loop or calls sync to bring the widgets into line.
// While widgets are being written syncing_ is set, so that the signals they raise are not taken
// for the user's. Scripted answers in play raise the same events and signals as a real user.
std::string rtrim(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// An invalid colour leaves its role as the palette has it, so a control can set the foreground
// alone or the background alone.
void paint(QWidget* w, Colour fg, Colour bg, QPalette::ColorRole fgRole,
           QPalette::ColorRole bgRole) {
  QPalette p = w->palette();
  if (QColor c = colour(fg); c.isValid()) p.setColor(fgRole, c);
  if (QColor c = colour(bg); c.isValid()) p.setColor(bgRole, c);
  w->setPalette(p);
}

// Tells the keys a line edit uses itself from those the dialog may act on. With Ctrl or Alt held a
// key goes to the dialog, while Shift does not matter, so capitals count as typing. Tab and Enter
// carry control characters as their text, which are not printable, so they are no editing keys
// either.
bool editingKey(const QKeyEvent& e) {
  if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  switch (e.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return true;
    default:
      return !e.text().isEmpty() && e.text()[0].isPrint();
  }
}

}  // namespace

FrameBox::FrameBox(QWidget* parent) : QGroupBox(parent) {}

void FrameBox::paintEvent(QPaintEvent* event) {
  // The style's own border picture, read once and told its format: the style's own load
  // leaves the format to be found, and Qt then asks every image plugin first, loading each.
  static const QPixmap border = [] {
    QImageReader r(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png", "PNG");
    r.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(r.read());
  }();
  // The picture belongs to the Fusion style; under another style, or when it cannot be read, the
  // whole box is left to Qt.
  if (border.isNull() || style()->name() != QLatin1String("fusion")) {
    QGroupBox::paintEvent(event);
    return;
  }
  // The frame where the style sets it, below the title's line, and the rest by the style.
  QStylePainter p(this);
  QStyleOptionGroupBox o;
  initStyleOption(&o);
  // The frame is drawn by hand below, so it is taken out of what the style draws at the end, or it
  // would appear twice.
  o.subControls &= ~QStyle::SC_GroupBoxFrame;
  const QRect frame =
      style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxFrame, this);
  const int titleLine = std::max(
      style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &o, this), o.fontMetrics.height());
  // The frame starts 3 pixels down without a title. With a title, a font 16 high and an indicator
  // 13 high, it starts 19 down.
  const int top = (title().isEmpty() && !isCheckable() ? 0 : titleLine) + 3;
  // The 6 pixel margins keep the corners of the picture at their own size while the parts between
  // them fill the rest.
  qDrawBorderPixmap(&p, frame.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6), border);
  p.drawComplexControl(QStyle::CC_GroupBox, o);
}

int BrowseModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and the cells of a table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BrowseModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(c_.columns.size());
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const {
  // The test is against the rows copied by the last reload, not against the control, whose rows
  // may have changed since.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const size_t col = static_cast<size_t>(index.column());
  if (role == Qt::DisplayRole) {
    const auto& r = rows_[static_cast<size_t>(index.row())];
    // A row may hold fewer cells than there are columns; the missing ones show empty.
    return col < r.size() ? qs(r[col]) : QString();
  }
  if (role == Qt::ForegroundRole && col < c_.columns.size())
    if (QColor fg = colour(c_.columns[col].fg); fg.isValid()) return fg;
  return {};
}

QVariant BrowseModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Vertical) return section + 1;
  const size_t col = static_cast<size_t>(section);
  return col < c_.columns.size() ? qs(c_.columns[col].heading) : QString();
}

// Copies every row's texts, so the view paints without asking the control again. The reset makes
// the view forget its current row and selection, which is why apply sets them anew after each
// reload.
void BrowseModel::reload() {
  beginResetModel();
  rows_.clear();
  // The qualified name is needed, as the member rowCount would hide the free function. Control
  // rows count from 1, those of rows_ from 0.
  for (size_t r = 1; r <= ui::rowCount(c_); ++r) rows_.push_back(cells(c_, r));
  endResetModel();
}

DialogView::DialogView(QtUi& ui, Dialog& dialog, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ui_(ui),
      d_(dialog) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowModality(Qt::ApplicationModal);
  setFont(dialogFont());
  // Measured after setFont, since the size and the place of every control are worked out in these
  // cells.
  cell_ = cellOf(font());
  setWindowTitle(qs(QtUi::titleOver(d_.title, parent)));
  QRect client = place(d_.size, cell_, 0);
  // A size given in pixels is used as it stands, not scaled by the cell.
  if (d_.size.unit == Unit::Pixels)
    client = QRect(0, 0, static_cast<int>(d_.size.width), static_cast<int>(d_.size.height));
  // Filling an entry raises textChanged, which must not count as typing while the widgets are
  // first built.
  syncing_ = true;
  for (size_t i = 0; i < d_.count(); ++i) build(d_.control(i));
  syncing_ = false;
  // A message line at the right edge has room for every status it shows: the window
  // and what reaches its right edge widen by what the longest lacks, as on the terminal.
  if (const int extra = statusSlack(client.width()); extra > 0) {
    for (auto& it : items_) {
      // A widget reaches the edge when it ends there or at most one pixel short. With a margin of
      // 8 and a client width of 400, one that ends at 407 widens and one that ends at 406 stays.
      if (!it.widget || it.widget->geometry().right() + 1 < margin_ + client.width() - 1) continue;
      QRect g = it.widget->geometry();
      g.setWidth(g.width() + extra);
      it.widget->setGeometry(g);
    }
    client.setWidth(client.width() + extra);
    syncing_ = true;
    // Tool buttons and shortened display lines are laid out from the width of their widget, so
    // they are worked out again after the widening.
    for (auto& it : items_) apply(it);
    syncing_ = false;
  }
  // The window is as wide as what it holds; a title wider than that is the window
  // manager's to shorten, never a reason for an empty band beside the controls.
  setFixedSize(client.width() + 2 * margin_, client.height() + 2 * margin_);
  // Installed on the application, the filter sees a key before the focused widget does, whichever
  // widget that is.
  qApp->installEventFilter(this);
}

DialogView::~DialogView() { qApp->removeEventFilter(this); }

// Gives the pixels by which the longest status exceeds the room of a message line at the right
// edge, or 0 when all fit. Statuses of controls, browse columns and tools all count, since
// hovering or the focus may bring them up. The items must be built first, as their real geometry
// and font are measured.
int DialogView::statusSlack(int clientWidth) const {
  std::vector<std::string> statuses;
  for (size_t i = 0; i < d_.count(); ++i) {
    const Control& c = d_.control(i);
    statuses.push_back(c.status);
    for (const auto& col : c.columns) statuses.push_back(col.status);
    for (const auto& t : c.tools) statuses.push_back(t.status);
  }
  int extra = 0;
  for (const auto& it : items_) {
    if (it.control->kind != ControlKind::MessageLine || !it.widget) continue;
    auto* l = static_cast<QLabel*>(it.widget);
    if (l->geometry().right() + 1 < margin_ + clientWidth - 1) continue;
    const QFontMetrics fm(l->font());
    int need = 0;
    for (const auto& s : statuses) need = std::max(need, fm.horizontalAdvance(qs(s)));
    // Contents 300 wide with an indent of 3 leave room for 295; a status 320 wide then asks for 25
    // more.
    const int room = l->contentsRect().width() - l->indent() - 2;
    extra = std::max(extra, need - room);
  }
  return extra;
}

// Null for a control that has no widget, such as a hidden key, so callers must test the result.
QWidget* DialogView::widgetOf(const Control& c) const {
  for (const auto& it : items_)
    if (it.control == &c) return it.widget;
  return nullptr;
}

// The widget asked about may lie inside a control's widget, as a tool button does in its bar, so
// ancestors count too.
const Control* DialogView::controlOf(const QWidget* w) const {
  for (const auto& it : items_) {
    if (it.widget && (it.widget == w || it.widget->isAncestorOf(w))) return it.control;
  }
  return nullptr;
}

QAbstractButton* DialogView::toolButton(const std::string& caption) const {
  const std::string wanted = withoutMarks(txt::alltrim(caption));
  for (const auto& it : items_) {
    if (it.control->kind != ControlKind::ToolBar) continue;
    // The buttons were made when the bar was built and the control's tools may have changed since,
    // so both lengths bound the index.
    for (size_t i = 0; i < it.tools.size() && i < it.control->tools.size(); ++i) {
      std::string shown = withoutMarks(txt::alltrim(it.control->tools[i].caption));
      // A ";" in a caption may be given as a blank: a tool captioned "Save;all" is found by "Save
      // all".
      if (shown == wanted || txt::strtran(shown, ";", " ") == wanted) return it.tools[i];
    }
  }
  return nullptr;
}

// The way by which what the user does reaches the model. It does nothing once the dialog has ended
// or a failure is held, so late events cannot act on a finished dialog.
void DialogView::act(const std::function<void()>& f) {
  if (ui_.failed() || d_.ended()) return;
  rt::newTurn();
  // Qt does not support exceptions passing through its event handling, so a failure is caught here
  // and handed over with ui_.fail.
  try {
    f();
  } catch (...) {
    ui_.fail(std::current_exception());
    return;
  }
  // Tested before sync: an ended dialog leaves the loop and its widgets are not written again.
  if (d_.ended()) {
    ui_.quitLoop();
    return;
  }
  sync();
}

// Makes the widget of one control and connects its signals; the constructor uses it for the first
// controls and sync for those added later. The slots keep the control's address, so a control must
// stay at the same address for as long as its item lives.
void DialogView::build(Control& c) {
  Item it;
  it.control = &c;
  QRect r = place(c.at, cell_, margin_);
  switch (c.kind) {
    case ControlKind::Frame: {
      auto* g = new FrameBox(this);
      it.widget = g;
      break;
    }
    case ControlKind::Box: {
      auto* f = new QFrame(this);
      f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      f->setLineWidth(1);
      it.widget = f;
      break;
    }
    case ControlKind::Picture: {
      auto* l = new QLabel(this);
      l->setAlignment(Qt::AlignCenter);
      it.widget = l;
      break;
    }
    case ControlKind::Display:
    case ControlKind::MessageLine: {
      auto* l = new QLabel(this);
      l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      l->setIndent(3);
      l->setTextFormat(Qt::PlainText);
      it.widget = l;
      break;
    }
    case ControlKind::Button: {
      auto* b = new QPushButton(this);
      b->setAutoDefault(false);
      Control* pc = &c;
      connect(b, &QPushButton::clicked, this, [this, pc] {
        act([this, pc] {
          // A click gives the button the focus before its action runs.
          if (pc->focusable()) d_.setFocus(*pc);
          // Copied out before the call, because the action may change or remove the control that
          // holds it. Moving the focus can end the dialog, hence the test.
          Action a = pc->action;
          if (a && !d_.ended()) a(d_);
        });
      });
      // A template that gives the button no width or height gets the size Qt suggests.
      if (r.width() <= 0 || r.height() <= 0) r.setSize(b->sizeHint());
      it.widget = b;
      break;
    }
    // The item is kept without a widget, so that sync finds the control known and does not build
    // it again.
    case ControlKind::HiddenKey:
      break;
    case ControlKind::Entry: {
      auto* e = new QLineEdit(this);
      Control* pc = &c;
      connect(e, &QLineEdit::textChanged, this, [this, pc](const QString& t) {
        // The signal comes for a setText by apply as well as for typing, and syncing_ tells the
        // two apart.
        if (syncing_) return;
        act([this, pc, t] {
          if (d_.focused() != pc) d_.setFocus(*pc);
          // The text is given only if the entry really got the focus. Otherwise the sync that
          // follows writes the model's text back.
          if (d_.focused() == pc) d_.type(ss(t));
        });
      });
      it.widget = e;
      break;
    }
    case ControlKind::Browse: {
      auto* v = new QTableView(this);
      auto* m = new BrowseModel(c, v);
      v->setModel(m);
      v->setSelectionBehavior(QAbstractItemView::SelectRows);
      v->setSelectionMode(QAbstractItemView::SingleSelection);
      v->setEditTriggers(QAbstractItemView::NoEditTriggers);
      v->verticalHeader()->hide();
      v->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
      v->horizontalHeader()->setStretchLastSection(true);
      v->setTabKeyNavigation(false);
      Control* pc = &c;
      connect(v, &QTableView::pressed, this, [this, pc](const QModelIndex& i) {
        act([this, pc, i] {
          if (pc->focusable()) d_.setFocus(*pc);
          // View rows count from 0 and the control's from 1, so a press on the third line, index
          // 2, sets row 3.
          setRow(*pc, static_cast<size_t>(i.row()) + 1);
          d_.refresh();
        });
      });
      connect(v, &QTableView::doubleClicked, this, [this, pc](const QModelIndex& i) {
        act([this, pc, i] { selectRow(d_, *pc, static_cast<size_t>(i.row()) + 1); });
      });
      it.widget = v;
      it.model = m;
      break;
    }
    case ControlKind::ToolBar: {
      auto* bar = new QFrame(this);
      const int n = static_cast<int>(c.tools.size());
      for (int i = 0; i < n; ++i) {
        auto* t = new QToolButton(bar);
        // Using a tool leaves the focus on the control where the user was working.
        t->setFocusPolicy(Qt::NoFocus);
        t->setToolButtonStyle(Qt::ToolButtonTextOnly);
        t->setAutoRaise(false);
        Control* pc = &c;
        connect(t, &QToolButton::clicked, this, [this, pc, i] {
          act([this, pc, i] {
            // Looked up at the click and not when the button was made, since the list may have
            // become shorter meanwhile.
            if (static_cast<size_t>(i) >= pc->tools.size()) return;
            Action a = pc->tools[static_cast<size_t>(i)].action;
            if (a) a(d_);
          });
        });
        t->installEventFilter(this);
        it.tools.push_back(t);
      }
      it.widget = bar;
      break;
    }
  }
  if (it.widget) {
    it.widget->setGeometry(r);
    if (!c.focusable() && c.kind != ControlKind::Browse && c.kind != ControlKind::Entry)
      it.widget->setFocusPolicy(Qt::NoFocus);
    // Qt keeps a child hidden when it is added to a window already on show, as happens when sync
    // builds a new control.
    it.widget->show();
  }
  items_.push_back(it);
  apply(items_.back());
}

// Runs for every item at each sync, so writes that would load a picture again, move the cursor or
// undo a column width set by the user are held back when nothing calls for them.
void DialogView::apply(Item& it) {
  Control& c = *it.control;
  QWidget* w = it.widget;
  if (!w) return;
  const QFont f = c.font.empty() ? dialogFont() : fontFromName(c.font);
  if (w->font() != f) w->setFont(f);
  w->setToolTip(c.tooltip.empty() ? QString() : brokenLines(c.tooltip));
  if (!c.pointer.empty()) w->setCursor(pointerOf(c.pointer));
  // A display stays enabled whatever the control says, so its text is not greyed.
  w->setEnabled(c.enabled || c.kind == ControlKind::Display);
  switch (c.kind) {
    case ControlKind::Frame:
      static_cast<QGroupBox*>(w)->setTitle(qs(c.shown()));
      break;
    case ControlKind::Picture: {
      auto* l = static_cast<QLabel*>(w);
      const QString name = qs(c.shown());
      // The name last loaded is kept on the label, so the picture is read again only when the name
      // changes.
      if (l->property("picture").toString() != name) {
        l->setProperty("picture", name);
        QPixmap p = pictureOf(c.shown());
        if (p.isNull())
          l->setText(name);
        else
          l->setPixmap(p);
      }
      break;
    }
    case ControlKind::Display: {
      auto* l = static_cast<QLabel*>(w);
      const QString all = qs(c.shown());
      QString shown = all;
      const int room = l->contentsRect().width() - l->indent() - 2;
      const QFontMetrics fm(l->font());
      // With room for 200 pixels and an end 80 wide, the head is cut to 120. The tooltip was set
      // from the control above, so the full line replaces it only while the text is too long.
      if (c.keepEnd > 0 && room > 0 && fm.horizontalAdvance(all) > room) {
        // The head gives way, the end stays in view, and the whole line is the tooltip.
        const QString tail = all.right(c.keepEnd);
        shown = fm.elidedText(all.left(all.size() - tail.size()), Qt::ElideRight,
                              room - fm.horizontalAdvance(tail)) +
                tail;
        l->setToolTip(all);
      }
      l->setText(shown);
      paint(w, c.fg, c.bg, QPalette::WindowText, QPalette::Window);
      break;
    }
    case ControlKind::MessageLine:
      // A status line follows the focus, which moves without a refresh; the pointer over
      // a control with a status of its own shows that one.
      static_cast<QLabel*>(w)->setText(qs(hover_.empty() ? c.caption() : hover_));
      paint(w, c.fg, c.bg, QPalette::WindowText, QPalette::Window);
      break;
    case ControlKind::Button: {
      auto* b = static_cast<QPushButton*>(w);
      b->setText(captionText(c.shown()));
      paint(w, c.fg, c.bg, QPalette::ButtonText, QPalette::Button);
      break;
    }
    case ControlKind::Entry: {
      auto* e = static_cast<QLineEdit*>(w);
      e->setReadOnly(c.readOnly);
      e->setEchoMode(c.hidden ? QLineEdit::Password : QLineEdit::Normal);
      // Without a scroll length the limit is 32767, the line edit's own default.
      e->setMaxLength(c.scroll > 0 ? c.scroll : 32767);
      const std::string shown = c.pad ? rtrim(c.shown()) : c.shown();
      // Blanks the user typed at the end stay where the cursor is.
      if (rtrim(ss(e->text())) != rtrim(shown)) e->setText(qs(shown));
      paint(w, c.fg, c.bg, QPalette::Text, QPalette::Base);
      break;
    }
    case ControlKind::Browse: {
      auto* v = static_cast<QTableView*>(w);
      // Must come before the current row is set below, since the reset drops it.
      it.model->reload();
      const QFontMetrics fm(f);
      const Cell bc = cellOf(f);
      for (size_t i = 0; i < c.columns.size(); ++i) {
        // The wider of the column's own width and its heading: 10 characters in cells 7 wide make
        // 70, but a heading 80 wide with its 12 spare pixels makes 92.
        const int width = std::max(static_cast<int>(c.columns[i].width * bc.width),
                                   fm.horizontalAdvance(qs(c.columns[i].heading)) + 12);
        // Widths are set on the first pass only, so those the user has dragged outlive later
        // refreshes.
        if (v->property("sized").toBool() == false) v->setColumnWidth(static_cast<int>(i), width);
      }
      v->setProperty("sized", true);
      v->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
      // A row of 0 or past the end leaves no line current.
      if (c.row >= 1 && c.row <= rowCount(c)) {
        QModelIndex i = it.model->index(static_cast<int>(c.row) - 1, 0);
        v->selectionModel()->setCurrentIndex(
            i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        v->scrollTo(i);
      }
      break;
    }
    case ControlKind::ToolBar: {
      const int n = static_cast<int>(it.tools.size());
      const QRect r = w->rect();
      for (int i = 0; i < n; ++i) {
        const ToolButton& t = c.tools[static_cast<size_t>(i)];
        QAbstractButton* b = it.tools[static_cast<size_t>(i)];
        // Both edges come from the same formula, so neighbours meet without a gap: a bar 100 wide
        // with three tools is cut at 33 and 66, and the last takes 34.
        const int x0 = r.width() * i / n, x1 = r.width() * (i + 1) / n;
        b->setGeometry(x0, 0, x1 - x0, r.height());
        b->setText(brokenLines(t.caption));
        b->setFont(f);
        b->setToolTip(qs(t.tooltip.empty() ? t.status : t.tooltip));
        // Read back by the event filter when the pointer enters the button, so a tool shows its
        // own status and not the bar's.
        b->setProperty("status", qs(t.status));
        if (!c.pointer.empty()) b->setCursor(pointerOf(c.pointer));
        b->setAutoFillBackground(true);
        // A tool without a colour of its own takes the bar's.
        paint(b, t.fg != kNoColour ? t.fg : c.fg, t.bg != kNoColour ? t.bg : c.bg,
              QPalette::ButtonText, QPalette::Button);
      }
      break;
    }
    default:
      break;
  }
}

// Brings the widgets into line with the model: removed controls first, then new ones, then the
// state of all, and the focus last. The flag also turns away a nested call that a widget's signal
// might cause.
void DialogView::sync() {
  if (syncing_) return;
  syncing_ = true;
  // Controls added since the last look get widgets; those of removed controls go.
  std::vector<Control*> now;
  for (size_t i = 0; i < d_.count(); ++i) now.push_back(&d_.control(i));
  for (auto it = items_.begin(); it != items_.end();) {
    // Compared by address only, because the control of a stale item may no longer exist.
    if (std::find(now.begin(), now.end(), it->control) == now.end()) {
      // Takes the browse model or the tool buttons along, as they are children of the widget.
      delete it->widget;
      it = items_.erase(it);
    } else {
      ++it;
    }
  }
  for (Control* c : now) {
    bool known =
        std::any_of(items_.begin(), items_.end(), [c](const Item& it) { return it.control == c; });
    if (!known) build(*c);
  }
  for (auto& it : items_) apply(it);
  // Comes after apply, since a widget must be enabled before it can take the focus. The tests
  // leave alone a widget that has it already.
  if (const Control* f = d_.focused())
    if (QWidget* w = widgetOf(*f); w && (focusWidget() != w || !w->hasFocus())) w->setFocus();
  syncing_ = false;
}

// An empty status brings back the message line's own caption. Only the message lines are written,
// so moving the pointer does not reload a browse.
void DialogView::hover(const std::string& status) {
  if (hover_ == status) return;
  hover_ = status;
  for (auto& it : items_)
    if (it.control->kind == ControlKind::MessageLine) apply(it);
}

bool DialogView::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  // The filter sits on the application, so events of other windows arrive too and are passed on
  // untouched.
  if (!w || w->window() != this) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(event);
      const std::string name = keyName(*k);
      if (name.empty() || ui_.failed()) return false;
      const Control* focused = d_.focused();
      // Typing and the editing keys belong to an editable entry, unless the entry
      // handles that key itself.
      if (focused && focused->kind == ControlKind::Entry && !focused->readOnly && editingKey(*k)) {
        bool own = std::any_of(focused->keys.begin(), focused->keys.end(),
                               [&](const auto& ka) { return sameKey(ka.first, name); });
        if (!own) return false;
      }
      auto f = d_.keying(name);
      // The arrows a control does not take move the focus, as on the terminal, so that
      // the same keys walk a dialog in both: Up and Down always, Left and Right from a
      // button (an entry edits with them, a browse changes its column).
      if (!f && (name == "Up" || name == "Down" ||
                 ((name == "Left" || name == "Right") && focused &&
                  focused->kind == ControlKind::Button)))
        f = d_.keying(name == "Up" || name == "Left" ? "Shift+Tab" : "Tab");
      // Tab is swallowed even when the model has no move for it, or Qt would move the focus behind
      // the model's back.
      if (!f) return name == "Tab" || name == "Shift+Tab";
      act(f);
      // The key was the dialog's, so the widget does not see it, even if the action failed.
      return true;
    }
    case QEvent::FocusIn: {
      // Only the user moves the focus this way; the model's own moves come by sync.
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (syncing_ || (reason != Qt::MouseFocusReason && reason != Qt::ShortcutFocusReason))
        return false;
      const Control* c = controlOf(w);
      // Nothing runs when the model already has its focus here, which spares a needless turn and
      // sync.
      if (c && c->focusable() && d_.focused() != c) {
        Control* pc = const_cast<Control*>(c);
        act([this, pc] { d_.setFocus(*pc); });
      }
      return false;
    }
    case QEvent::Enter: {
      const QVariant s = w->property("status");
      // A tool button has this property even when its status is empty; entering it then clears the
      // hover text and does not fall back to the bar's.
      if (s.isValid()) {
        hover(ss(s.toString()));
      } else if (const Control* c = controlOf(w); c && !c->status.empty()) {
        hover(c->status);
      }
      return false;
    }
    case QEvent::Leave:
      hover("");
      return false;
    default:
      return false;
  }
}

void DialogView::closeEvent(QCloseEvent* event) {
  // Qt would hide the window on an accepted close. The model is asked instead, and act leaves the
  // loop only if the dialog has really ended.
  event->ignore();
  act([this] { d_.close(); });
}

// True means that the answer found its target, not that it changed anything: a click on a disabled
// button does nothing and still counts.
bool DialogView::play(const Answer& a) {
  switch (a.kind) {
    case Answer::Press: {
      // Controls come before tools, so a tool is looked for only when no button control answers to
      // the name.
      if (Control* c = d_.find(a.arg))
        if (auto* b = qobject_cast<QAbstractButton*>(widgetOf(*c))) {
          b->click();
          return true;
        }
      if (QAbstractButton* t = toolButton(a.arg)) {
        t->click();
        return true;
      }
      return false;
    }
    case Answer::Key: {
      int key = 0;
      Qt::KeyboardModifiers mods;
      QString text;
      if (!keyFromName(a.arg, &key, &mods, &text)) return false;
      QWidget* target = focusWidget();
      if (!target) target = this;
      QKeyEvent press(QEvent::KeyPress, key, mods, text);
      // Sent through the application, so the key meets the event filter first as a real one does;
      // the call returns only once it is handled.
      QApplication::sendEvent(target, &press);
      return true;
    }
    case Answer::Text: {
      const Control* f = d_.focused();
      if (!f || f->kind != ControlKind::Entry) return false;
      // Done outside sync, so textChanged takes the new text for typing, and it replaces the whole
      // entry. A read-only entry is left as it is.
      if (auto* e = qobject_cast<QLineEdit*>(widgetOf(*f)); e && !e->isReadOnly())
        e->setText(qs(a.arg));
      return true;
    }
    case Answer::Row: {
      const Control* f = d_.focused();
      if (!f || f->kind != ControlKind::Browse || a.number < 1 ||
          a.number > static_cast<double>(rowCount(*f)))
        return false;
      auto* v = static_cast<QTableView*>(widgetOf(*f));
      // Raises the signal of a mouse press, so the connected slot sets focus and row; answer 3
      // becomes index 2 and the slot makes it row 3 again.
      emit v->pressed(v->model()->index(static_cast<int>(a.number) - 1, 0));
      return true;
    }
    case Answer::Close:
      // Ends up in closeEvent, like the close control of the window, so the dialog may still stay
      // open.
      close();
      return true;
    default:
      return false;
  }
}

}  // namespace kx::ui::qt
