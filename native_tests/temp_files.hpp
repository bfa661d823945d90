// Temporary files for the reader and batch-run tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/base/errors.hpp"
#include "core/base/failure.hpp"

namespace vantrel::testing {

// A fresh directory per test, removed afterwards.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes `bytes` exactly as given to a file in the directory.
  std::string write(std::string_view name, std::string_view bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// The message of the failure that `body` ends with: a fatal failure, or a
// refused open (the batch run reports both as they stand).
template <class Body>
std::string failure_of(Body&& body) {
  try {
    body();
  } catch (const FatalFailure& failure) {
    return failure.message();
  } catch (const FileOpenError& failure) {
    return failure.message();
  }
  return "<no failure>";
}

}  // namespace vantrel::testing
