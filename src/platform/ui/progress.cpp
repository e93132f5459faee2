// The progress notice over long work: shown at once or after a delay, told of each step
// no oftener than the eye follows, and gone with the object that shows it.
#include "platform/ui/ui.h"

namespace kx::ui {
namespace {

Progress*& innermost() {
  static Progress* p = nullptr;
  return p;
}

Progress::Clock& clock() {
  static Progress::Clock c;
  return c;
}

std::chrono::steady_clock::time_point now() {
  return clock() ? clock()() : std::chrono::steady_clock::now();
}

constexpr std::chrono::milliseconds kStep(100);

}  // namespace

Progress::Progress(std::string title, Text text, size_t total, std::chrono::milliseconds after)
    : title_(std::move(title)),
      text_(std::move(text)),
      total_(total),
      start_(now()),
      after_(after),
      outer_(innermost()) {
  innermost() = this;
  if (after_.count() <= 0) {
    shown_ = true;
    last_ = start_;
    backend().ask(request(Ask::Progress));
  }
}

Progress::~Progress() {
  innermost() = outer_;
  if (!shown_) return;
  try {
    backend().ask(request(Ask::ProgressEnd));
  } catch (...) {
    // Going away on the way out of a failure: the notice goes with the backend's next act.
  }
}

void Progress::step(size_t done) {
  done_ = done;
  const auto t = now();
  if (!shown_) {
    if (t - start_ < after_) return;
    shown_ = true;
  } else if (t - last_ < kStep) {
    return;
  }
  last_ = t;
  backend().ask(request(Ask::Progress));
}

void Progress::restart(size_t total) {
  total_ = total;
  step(0);
}

Progress* Progress::current() { return innermost(); }

void Progress::setClock(Clock c) { clock() = std::move(c); }

Request Progress::request(Ask ask) const {
  Request r;
  r.ask = ask;
  r.op = "PROGRESS";
  r.title = title_;
  r.text = text_ ? text_(done_, total_) : "";
  r.sep = LineSep::LineEnd;
  r.done = done_;
  r.total = total_;
  return r;
}

}  // namespace kx::ui
