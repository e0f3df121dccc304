// A fresh directory for the files one test views, removed with everything in
// it at the end. Shared by the suites that run the real binary.
#pragma once

#include <string>

namespace testfiles {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Write a file and answer its full path.
  std::string write(const std::string& name, const std::string& content);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testfiles
