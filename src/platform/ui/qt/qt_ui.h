// The desktop backend: boxes, dialogs and windows as Qt 6 widgets, modal loops that end
// when the window closes, and snapshots of every window shown.
#pragma once

#include <QPointer>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/script/script.h"
#include "platform/ui/ui.h"
#include "platform/ui/window.h"

class QApplication;
class QDialog;
class QEventLoop;
class QProgressDialog;
class QWidget;

namespace kx::ui::qt {

class DialogView;
class WindowView;

struct Options {
  std::string snapshotDir;  // every window shown is saved there as a PNG; "" for none
  // Answers in the script backend's form, played as the user's clicks and keys on the
  // windows (for unattended runs); "" to wait for the user.
  std::string playFile;
};

class QtUi : public Backend, public WindowBackend {
 public:
  // Needs a QApplication; makes one when there is none.
  explicit QtUi(Options options = {});
  ~QtUi() override;

  Reply ask(const Request& request) override;
  void run(Dialog& dialog) override;
  void refreshed(Dialog& dialog) override;
  void clearTypeahead() override;
  Event nextEvent(Window& window) override;
  void gone(const Window& window) override;

  // For the tests: the live view of a running dialog or a waiting window.
  DialogView* viewOf(const Dialog& dialog) const;
  WindowView* viewOf(const Window& window) const;
  QWidget* notice() const;
  QProgressDialog* progress() const { return progress_.get(); }

  // Inside the views: a program end (or any failure) thrown by what a user's act ran
  // ends the innermost loop and goes on from its caller.
  void fail(std::exception_ptr e);
  bool failed() const { return static_cast<bool>(pending_); }
  void quitLoop();
  // A modal loop: events are processed until `done` holds or a failure ends it (then
  // rethrown here).
  void waitFor(const std::function<bool()>& done);
  // The window the next one opens above.
  QWidget* top() const;
  // What a window without a title of its own is called: the title of the window it
  // stands over, else the application's.
  std::string titleFor(const std::string& title) const;
  static std::string titleOver(const std::string& title, const QWidget* over);
  static constexpr const char* kApplicationTitle = "KARDONEX";
  // The player, when answers are played.
  bool playing() const { return play_.is_open(); }
  std::optional<Answer> nextAnswer();
  void notUnderstood(const Answer& a);

 private:
  Reply showBox(const Request& r);
  Reply showInput(const Request& r);
  Reply showFileDialog(const Request& r);
  Reply execDialog(QDialog& box, const std::string& title,
                   const std::function<std::optional<Reply>(const Answer&)>& answer,
                   const std::function<Reply()>& result);

  Options options_;
  QApplication* app_ = nullptr;
  bool ownApp_ = false;
  std::ifstream play_;
  std::exception_ptr pending_;
  std::vector<QEventLoop*> loops_;
  std::map<const Dialog*, DialogView*> dialogs_;
  // A window's view lives from its first wait until the window is destroyed (gone); the
  // pointer clears itself when Qt deletes the view with the window it stood over.
  std::map<const Window*, QPointer<WindowView>> windows_;
  std::vector<QWidget*> stack_;  // the windows open, innermost last
  std::unique_ptr<QWidget> notice_;
  std::unique_ptr<QProgressDialog> progress_;  // long work, while it lasts
};

}  // namespace kx::ui::qt
