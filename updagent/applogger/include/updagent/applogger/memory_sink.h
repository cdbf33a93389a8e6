// A sink that keeps what is written in memory, for tests that check log lines.
// Safe for concurrent use.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "updagent/applogger/sink.h"

namespace updagent::applogger {

class MemorySink : public Sink {
 public:
  // A failing sink answers every write with "disk full".
  explicit MemorySink(bool failing = false) : failing_(failing) {}

  updagent::Error Write(std::string_view bytes) override {
    if (failing_) return updagent::Error("disk full");
    std::lock_guard lock(mutex_);
    text_ += bytes;
    return {};
  }
  updagent::Error Sync() override { return {}; }

  std::string Text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::string text = Text();
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    text_.clear();
  }

 private:
  bool failing_;
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace updagent::applogger
