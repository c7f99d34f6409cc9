// Where a test writes the pictures it saves to be looked at: the folder its program was built
// with as DDZ_SHOT_DIR (the test's build folder), else the current folder (CTest runs each
// test in its build folder). Needs nothing beyond the standard library.
#pragma once

#include <filesystem>
#include <string>

namespace ddztest {

inline std::string ShotPath(const std::string& name) {
#ifdef DDZ_SHOT_DIR
  return (std::filesystem::path(DDZ_SHOT_DIR) / name).string();
#else
  return (std::filesystem::current_path() / name).string();
#endif
}

}  // namespace ddztest
