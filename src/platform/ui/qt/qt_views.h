// The widgets behind a running dialog and a waiting window: built from the model,
// brought up to date from it, and turning what the user does into the model's acts.
#pragma once

#include <QAbstractTableModel>
#include <QGroupBox>
#include <QTableView>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/qt/qt_support.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/window.h"

class QLabel;
class QLineEdit;
class QAbstractButton;

namespace kx::ui::qt {

// A dialog's frame: a group box as the style draws it.
class FrameBox : public QGroupBox {
 public:
  explicit FrameBox(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The rows of a dialog's browse, read through the browse's own cell callbacks.
class BrowseModel : public QAbstractTableModel {
 public:
  explicit BrowseModel(Control& browse, QObject* parent)
      : QAbstractTableModel(parent), c_(browse) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void reload();

 private:
  Control& c_;
  std::vector<std::vector<std::string>> rows_;
};

class DialogView : public QWidget {
 public:
  DialogView(QtUi& ui, Dialog& dialog, QWidget* parent);
  ~DialogView() override;

  // The widgets follow the model: new and removed controls, contents, fonts, colours,
  // the enabled state, the current rows and the focus.
  void sync();
  Dialog& dialog() { return d_; }
  // The widget of a control (null for a hidden key or a control that is gone).
  QWidget* widgetOf(const Control& c) const;
  const Control* controlOf(const QWidget* w) const;
  // A tool bar's button by its caption, line breaks written as ";" or as blanks.
  QAbstractButton* toolButton(const std::string& caption) const;
  // The player's next answer, played as the user would; false when it fits nothing.
  bool play(const Answer& a);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Item {
    Control* control = nullptr;
    QWidget* widget = nullptr;
    BrowseModel* model = nullptr;
    std::vector<QAbstractButton*> tools;
  };
  void build(Control& c);
  void apply(Item& item);
  // Runs a user's act on the model; a program end stops the loop and goes on above.
  void act(const std::function<void()>& f);
  void hover(const std::string& status);
  // The pixels a message line at the right edge lacks for the longest status it shows.
  int statusSlack(int clientWidth) const;

  QtUi& ui_;
  Dialog& d_;
  Cell cell_;
  int margin_ = 6;
  std::vector<Item> items_;
  bool syncing_ = false;
  std::string hover_;
};

// The rows of a grid, walked once through its callbacks at each redraw.
class GridModel : public QAbstractTableModel {
 public:
  GridModel(std::shared_ptr<Grid> grid, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void reload();

 private:
  struct CellData {
    QString text;
    QColor fg, bg;
    QString icon;  // the name whose file icon an icon column shows
  };
  std::shared_ptr<Grid> g_;
  std::vector<std::vector<CellData>> rows_;
};

class WindowView : public QWidget {
 public:
  WindowView(QtUi& ui, QWidget* parent);
  // Shows the window as it now is and waits for the user's next act on it.
  Event wait(Window& w);
  QTableView* table() const { return table_; }
  QAbstractButton* button(const std::string& caption) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild(Window& w);
  void layout(Window& w);
  void emitEvent(Event e);
  bool play(const Answer& a, Window& w);
  void rightClick(int row, QPoint global);

  QtUi& ui_;
  std::shared_ptr<Grid> grid_;
  QTableView* table_ = nullptr;
  QTableView* frozen_ = nullptr;
  GridModel* model_ = nullptr;
  std::vector<QAbstractButton*> buttons_;
  std::deque<Event> events_;  // what the user did, oldest first
  bool shown_ = false;
  bool building_ = false;
};

}  // namespace kx::ui::qt
