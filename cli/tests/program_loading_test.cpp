// The program without GDAL until an input needs it: the executable does not
// need libgdal, a run that reads no OGR input never maps it, and the module
// that reads through OGR, when missing or unfit, fails the runs that need it
// with one line naming it, while every other run goes on as ever.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ogr_module.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLakePath = TESSARY_SOURCE_DIR "/cli/examples/lake.geojson";
constexpr int kFailureStatus = 1;

std::vector<std::string> LakeCover(bool through_ogr) {
  std::vector<std::string> args = {"cover", "--bounds", "-180,-90,180,90", "--ndiv", "64"};
  if (through_ogr) args.push_back("--ogr");
  args.push_back(kLakePath);
  return args;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A word for the shell; the tests' words hold no quote.
std::string ShellWord(const std::string& word) { return "'" + word + "'"; }

struct ProcessRun {
  int exit_status = -1;  // -1 when a signal ended it
  std::string out, err;
};

// Runs the shell's command, its standard error kept in `error_file`.
ProcessRun RunCommand(const std::string& command, const fs::path& error_file) {
  const std::string whole = command + " 2>" + ShellWord(error_file) + " </dev/null";
  FILE* pipe = popen(whole.c_str(), "r");
  if (pipe == nullptr) return {};
  ProcessRun run;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    run.out.append(chunk, got);
  }
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.err = ReadWhole(error_file);
  return run;
}

// The libraries that the ELF file at `path` names as DT_NEEDED, as readelf
// shows them.
std::vector<std::string> NeededLibraries(const fs::path& path, const fs::path& error_file) {
  const ProcessRun run = RunCommand("readelf --dynamic --wide " + ShellWord(path), error_file);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> needed;
  const std::string marker = "(NEEDED)";
  for (std::size_t at = run.out.find(marker); at != std::string::npos;
       at = run.out.find(marker, at + 1)) {
    const std::size_t open = run.out.find('[', at);
    const std::size_t close = run.out.find(']', open);
    needed.push_back(run.out.substr(open + 1, close - open - 1));
  }
  return needed;
}

bool NamesGdal(const std::string& text) { return text.find("libgdal.so") != std::string::npos; }

class ProgramLoadingTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "tessary-loading-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    // As the program finds its own folder: every link resolved.
    folder_ = fs::canonical(name);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs `program` with `args`, `environment` (NAME=VALUE ...) set.
  ProcessRun RunProgram(const fs::path& program, const std::vector<std::string>& args,
                        const std::string& environment = "") const {
    std::string command = environment + " " + ShellWord(program);
    for (const std::string& arg : args) command += " " + ShellWord(arg);
    return RunCommand(command, folder_ / "stderr");
  }

  fs::path folder_;
};

TEST_F(ProgramLoadingTest, OnlyTheModuleNeedsGdal) {
  const struct {
    const char* path;
    bool needs_gdal;
  } cases[] = {{TESSARY_PATH, false}, {TESSARY_OGR_MODULE, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<std::string> needed = NeededLibraries(c.path, folder_ / "stderr");
    // The C library, which both need, shows that the list was read.
    ASSERT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());
    EXPECT_EQ(std::any_of(needed.begin(), needed.end(), NamesGdal), c.needs_gdal);
  }
}

// The loader's log (LD_DEBUG=libs) of each run names every library it looks
// for, those that dlopen loads among them.
TEST_F(ProgramLoadingTest, OnlyAnInputThroughOgrMapsGdal) {
  std::ofstream(folder_ / "triangle.txt") << "0 0\n4 2\n0 4\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool maps_gdal;
  } cases[] = {
      {"GeoJSON", LakeCover(false), false},
      {"the text form", {"cover", "--ndiv", "8", (folder_ / "triangle.txt").string()}, false},
      {"help", {"--help"}, false},
      {"GeoJSON through OGR", LakeCover(true), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessRun run = RunProgram(TESSARY_PATH, c.args, "LD_DEBUG=libs");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    ASSERT_NE(run.err.find("libc.so.6"), std::string::npos) << "no loader's log";
    EXPECT_EQ(NamesGdal(run.err), c.maps_gdal);
    EXPECT_EQ(run.err.find("tessary_ogr.so") != std::string::npos, c.maps_gdal);
  }
}

// The program copied alone into a folder of its own, where the module it
// looks for is missing or no fit.
TEST_F(ProgramLoadingTest, AnUnfitModuleFailsOnlyTheRunsThatNeedIt) {
  const fs::path program = folder_ / "bin" / "tessary";
  fs::create_directories(program.parent_path());
  fs::copy_file(TESSARY_PATH, program);
  const fs::path module = (program.parent_path() / TESSARY_OGR_MODULE_PATH).lexically_normal();
  fs::create_directories(module.parent_path());
  const ProcessRun plain = RunProgram(TESSARY_PATH, LakeCover(false));
  ASSERT_EQ(plain.exit_status, 0) << plain.err;

  const struct {
    const char* name;
    std::optional<fs::path> copied;  // into the module's place
    const char* text;                // else written there, unless null
    std::string reason;              // what the line ends in
  } cases[] = {
      {"missing", std::nullopt, nullptr,
       "cannot open shared object file: No such file or directory"},
      {"no shared object", std::nullopt,
       "A text file where the module should be, longer than "
       "the header of an ELF file.\n",
       "invalid ELF header"},
      {"no entry", TESSARY_NO_ENTRY_MODULE, nullptr, "undefined symbol: tessary_ogr_module"},
      {"another version", TESSARY_OTHER_VERSION_MODULE, nullptr,
       "it is of version " + std::to_string(kOgrModuleVersion + 1) + ", the program of " +
           std::to_string(kOgrModuleVersion)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(module);
    if (c.copied) fs::copy_file(*c.copied, module);
    if (c.text != nullptr) std::ofstream(module) << c.text;

    const ProcessRun through_ogr = RunProgram(program, LakeCover(true));
    EXPECT_EQ(through_ogr.exit_status, kFailureStatus);
    EXPECT_EQ(through_ogr.out, "");
    EXPECT_EQ(through_ogr.err, "tessary: cannot load " + module.string() +
                                   ", the module that reads through GDAL's OGR: " + c.reason +
                                   "\n");

    const ProcessRun without_ogr = RunProgram(program, LakeCover(false));
    EXPECT_EQ(without_ogr.exit_status, 0) << without_ogr.err;
    EXPECT_EQ(without_ogr.out, plain.out);
  }
}

}  // namespace
}  // namespace tessary
