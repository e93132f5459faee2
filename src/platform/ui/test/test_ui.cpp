// The test backend: a record of what was shown, replies from a queue, and dialogs
// driven by a function of the test.
#include "platform/ui/test/test_ui.h"

#include "platform/ui/transcript.h"

namespace kx::ui {

std::vector<std::string> TestUi::ops() const {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(r.op);
  return out;
}

const Request* TestUi::last(const std::string& op) const {
  for (auto it = requests.rbegin(); it != requests.rend(); ++it)
    if (it->op == op) return &*it;
  return nullptr;
}

Reply TestUi::ask(const Request& r) {
  requests.push_back(r);
  for (auto& l : block(r)) transcript.push_back(std::move(l));
  switch (r.ask) {
    case Ask::Question:
    case Ask::Choice:
    case Ask::Input:
    case Ask::Number:
      if (!replies.empty()) {
        Reply reply = replies.front();
        replies.pop_front();
        return reply;
      }
      return {};
    default:
      return {};
  }
}

void TestUi::run(Dialog& d) {
  Request opened;
  opened.op = "DIALOG";
  opened.title = d.title;
  requests.push_back(opened);
  for (auto& l : listing(d)) transcript.push_back(std::move(l));
  if (onDialog) {
    auto hook = onDialog;  // the hook may replace itself for the dialogs that follow
    hook(d);
  }
  if (!d.ended()) d.close();
  if (!d.ended()) d.end();
}

void TestUi::refreshed(Dialog& d) {
  ++refreshes;
  for (auto& l : listing(d)) transcript.push_back(std::move(l));
}

}  // namespace kx::ui
