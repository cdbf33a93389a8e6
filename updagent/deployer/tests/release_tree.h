// Folder trees and release archives made from them with the zip tool, for
// tests of the deployer and the installer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "updagent/testsupport/temp_dir.h"

namespace updagent::deployer::testing {

namespace fs = std::filesystem;
using updagent::testsupport::ReadAll;
using updagent::testsupport::TempDir;
using updagent::testsupport::WriteAll;

inline void RunShell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A tree of files (name -> content; a name ending in "/" is a folder).
using Tree = std::map<std::string, std::string>;

inline void MakeTree(const fs::path& root, const Tree& tree) {
  for (const auto& [name, content] : tree) {
    if (name.back() == '/') {
      fs::create_directories(root / name);
    } else {
      WriteAll((root / name).string(), content);
    }
  }
}

// What is on disk under root, in the same form (links as "->target").
inline Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      tree[name] = "->" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[name + "/"] = "";
    } else {
      tree[name] = ReadAll(it->path().string());
    }
  }
  return tree;
}

// A release archive made by the zip tool from a tree, with folder entries.
// Every entry gets one fixed time, so that two archives share the bytes of
// what they share, however long apart they are made.
inline std::string ZipTree(const TempDir& dir, const Tree& tree, const std::string& name = "release.zip") {
  fs::path source = dir.path() / ("src-" + name);
  MakeTree(source, tree);
  // 2024-01-01 12:00 UTC
  const fs::file_time_type fixedTime = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1704110400}});
  for (const auto& entry : fs::recursive_directory_iterator(source))
    if (!entry.is_symlink()) fs::last_write_time(entry.path(), fixedTime);
  std::string archive = dir / name;
  // -X leaves out the Unix time field: it carries the access time, which would
  // differ between two archives of one tree made across a second boundary.
  std::string names;
  for (const auto& entry : fs::directory_iterator(source)) names += " '" + entry.path().filename().string() + "'";
  RunShell("cd '" + source.string() + "' && zip -q -X -r '" + archive + "'" + names);
  return archive;
}

}  // namespace updagent::deployer::testing
