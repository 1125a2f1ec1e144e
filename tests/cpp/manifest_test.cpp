#include "manifest.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

namespace kx::test {
namespace {

// What the reader makes of a manifest: the renamed crate's name, "" for its
// own name, "?" when it asks for the workspace root.
std::string str(Str s) { return std::string(s.ptr, s.len); }

std::string name_in(const char *manifest, const char *root = nullptr) {
  char out[64];
  uint32_t len = 0;
  Str root_text = root ? Str(root) : Str();
  switch (runtime_crate_name(Str(manifest), root ? &root_text : nullptr, out, sizeof out, &len)) {
  case RuntimeName::Own:
    return "";
  case RuntimeName::Renamed:
    return std::string(out, len);
  case RuntimeName::NeedsRoot:
    return "?";
  }
  return "unreachable";
}

TEST(ManifestTest, RenamesInEveryForm) {
  struct Case {
    const char *what;
    const char *manifest;
    const char *expected;
  } cases[] = {
      {"own name", "[dependencies]\nkestrix = { path = \"../kestrix\" }\n", ""},
      {"version only", "[dependencies]\nkestrix = \"0.1\"\nerrs = \"1\"\n", ""},
      {"not a dependency", "[package]\nname = \"kestrix\"\n[dependencies]\nserde = \"1\"\n", ""},
      {"inline table", "[dependencies]\nerrs = { package = \"kestrix\", path = \"k\" }\n", "errs"},
      {"dashes become underscores", "[dependencies]\nmy-errs = { package = 'kestrix' }\n",
       "my_errs"},
      {"dotted key", "[dependencies]\nerrs.package = \"kestrix\"\nerrs.path = \"k\"\n", "errs"},
      {"its own table",
       "[dependencies.errs]  # comment\npackage = \"kestrix\"\n\n[features]\nx = []\n", "errs"},
      {"quoted key", "[dependencies]\n\"errs\" = { package = \"kestrix\" }\n", "errs"},
      {"target table", "[target.'cfg(unix)'.dependencies]\nerrs = { package = \"kestrix\" }\n",
       "errs"},
      {"target's own table",
       "[target.\"x86_64-pc-windows-msvc\".dependencies.errs]\n"
       "package = \"kestrix\"\n",
       "errs"},
      {"dev-dependencies", "[dev-dependencies]\nerrs = { package = \"kestrix\" }\n", "errs"},
      {"CRLF, BOM, arrays and multi-line strings",
       "\xEF\xBB\xBF[package]\r\ndescription = \"\"\"\n[dependencies]\nno = { package = "
       "\"kestrix\" }\n\"\"\"\r\nkeywords = [\"a\", [1, 2],\n  \"b\"]\r\n[dependencies]\r\n"
       "errs = { package = \"kestrix\" }\r\n",
       "errs"},
      {"an array of tables holds no dependency",
       "[[bin]]\nname = \"x\"\ndependencies.errs.package = \"kestrix\"\n", ""},
      {"inline table over lines", "[dependencies]\nerrs = {\n  package = \"kestrix\",\n}\n",
       "errs"},
      // Renamed twice: the table every target sees, else the first.
      {"normal before dev",
       "[dev-dependencies]\ndev = { package = \"kestrix\" }\n[dependencies]\n"
       "main = { package = \"kestrix\" }\n",
       "main"},
      {"first of a kind",
       "[dependencies]\na = { package = \"kestrix\" }\nb = { package = \"kestrix\" }\n", "a"},
      {"own name wins over a later rename",
       "[dependencies]\nkestrix = \"0.1\"\n[target.'cfg(unix)'.dependencies]\n"
       "errs = { package = \"kestrix\" }\n",
       ""},
      // Nothing that cannot be read makes up a name.
      {"broken TOML", "[dependencies\nerrs = { package = \"kestrix\" }\n", ""},
      {"unterminated string", "[dependencies]\nerrs = { package = \"kestrix }\n", ""},
      {"escaped package name", "[dependencies]\nerrs = { package = \"kes\\u0074rix\" }\n", ""},
      {"not a crate name", "[dependencies]\n\"my errs\" = { package = \"kestrix\" }\n", ""},
      {"a keyword", "[dependencies]\ntype = { package = \"kestrix\" }\n", ""},
      {"garbage", "\x01\x02{{{{", ""},
      {"empty", "", ""},
      // An inherited entry needs the workspace root to tell.
      {"inherited", "[dependencies]\nerrs = { workspace = true }\n", "?"},
      {"inherited, dotted", "[dependencies]\nerrs.workspace = true\n", "?"},
      {"a rename before an inherited entry needs no root",
       "[dependencies]\nerrs = { package = \"kestrix\" }\nother.workspace = true\n", "errs"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(name_in(c.manifest), c.expected) << c.what;
}

TEST(ManifestTest, InheritedEntriesResolveThroughTheRoot) {
  const char *member = "[package]\nversion.workspace = true\n[dependencies]\n"
                       "anyhow = { workspace = true }\nerrs = { workspace = true }\n";
  struct Case {
    const char *what;
    const char *root;
    const char *expected;
  } cases[] = {
      {"renamed in the root",
       "[workspace]\nmembers = [\"a\"]\n[workspace.dependencies]\nanyhow = \"1\"\n"
       "errs = { package = \"kestrix\", path = \"k\" }\n",
       "errs"},
      {"root's own table", "[workspace.dependencies.errs]\npackage = \"kestrix\"\n", "errs"},
      {"not kestrix in the root", "[workspace]\n[workspace.dependencies]\nerrs = \"1\"\n", ""},
      {"not a workspace root", "[package]\nname = \"up\"\n", "?"},
      {"unreadable root", "[workspace\n", "?"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(name_in(member, c.root), c.expected) << c.what;
  EXPECT_EQ(name_in("[dependencies]\nkestrix.workspace = true\n",
                    "[workspace.dependencies]\nkestrix = { path = \"k\" }\n"),
            "");
}

// The package's own manifest, as the derive reads it: from
// CARGO_MANIFEST_DIR, up to the workspace root for an inherited entry, and
// again when the package changes.
TEST(ManifestTest, ReadsThePackageInCargoManifestDir) {
  std::string root = testing::TempDir() + "kestrix-manifest-test";
  auto write = [](const std::string &path, const char *text) { std::ofstream(path) << text; };
  mkdir(root.c_str(), 0755);
  mkdir((root + "/member").c_str(), 0755);
  mkdir((root + "/plain").c_str(), 0755);
  write(root + "/Cargo.toml",
        "[workspace]\n[workspace.dependencies]\nws-errs = { package = \"kestrix\" }\n");
  write(root + "/member/Cargo.toml", "[dependencies]\nws-errs.workspace = true\n");
  write(root + "/plain/Cargo.toml", "[dependencies]\nkestrix = \"0.1\"\n");
  struct Case {
    const char *dir; // under root; null: the variable unset
    const char *expected;
  } cases[] = {
      {"/member", "ws_errs"},  {"/plain", "kestrix"}, {"/member/", "ws_errs"},
      {"/missing", "kestrix"}, {nullptr, "kestrix"},
  };
  for (const Case &c : cases) {
    if (c.dir)
      setenv("CARGO_MANIFEST_DIR", (root + c.dir).c_str(), 1);
    else
      unsetenv("CARGO_MANIFEST_DIR");
    EXPECT_EQ(str(package_runtime_name()), c.expected) << (c.dir ? c.dir : "unset");
  }
}

} // namespace
} // namespace kx::test
