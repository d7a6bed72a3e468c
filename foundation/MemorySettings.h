// Settings kept in memory: the store of programs and tests without a profile on disk.
// Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/ISettings.h"

namespace kestrune {

class MemorySettings : public ISettings {
 public:
  int GetInt(std::string_view section, std::string_view key, int defaultValue) override;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue) override;
  [[nodiscard]] bool WriteInt(std::string_view section, std::string_view key, int value) override;
  [[nodiscard]] bool WriteString(std::string_view section, std::string_view key,
                                 std::string_view value) override;

  // Whether the value exists, as a number or a text.
  bool Contains(std::string_view section, std::string_view key) const;

 private:
  using Key = std::pair<std::string, std::string>;
  struct Value {
    bool isText = false;
    int number = 0;
    std::string text;
  };
  mutable std::mutex lock_;
  std::map<Key, Value> values_;
};

}  // namespace kestrune
