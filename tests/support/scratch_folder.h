// A folder of a test's own under the system's temporary folder: made empty, optionally
// the current folder while it lives, and removed with everything in it at the end. The
// same on POSIX and Windows, so that a test of either system starts from nothing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>

namespace support {

class ScratchFolder {
 public:
  ScratchFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device random;
    const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // A name nobody holds: create_directory fails on one that exists, link or not.
    for (unsigned attempt = 0; !ec && attempt < 100; ++attempt) {
      const fs::path candidate =
          base / ("tambrilo-test-" + std::to_string((clock + attempt) % 1000000007ull) + "-" + std::to_string(random()));
      if (fs::create_directory(candidate, ec)) {
        path_ = candidate;
        return;
      }
    }
    ADD_FAILURE() << "no scratch folder under " << base.string() << ": " << ec.message();
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (entered_) std::filesystem::current_path(*entered_, ec);
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Makes sub (the folder itself when empty) the current folder until the object goes.
  void Enter(const std::filesystem::path& sub = {}) {
    if (!entered_) entered_ = std::filesystem::current_path();
    std::filesystem::current_path(sub.empty() ? path_ : path_ / sub);
  }
  // Every entry below the folder, as a path from it with '/' between the parts.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_))
      names.insert(e.path().lexically_relative(path_).generic_string());  // links not followed
    return names;
  }

 private:
  std::filesystem::path path_;
  std::optional<std::filesystem::path> entered_;
};

// A test that runs inside a scratch folder of its own; dir_ is its path as text.
class InScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    folder_->Enter();
    dir_ = folder_->Path().string();
  }
  void TearDown() override { folder_.reset(); }
  std::set<std::string> Names() const { return folder_->Names(); }

  std::optional<ScratchFolder> folder_;
  std::string dir_;
};

}  // namespace support
