#pragma once

// Starts the built enclave-batch in a fresh directory and reads what it left there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace batch_test {

namespace fs = std::filesystem;

// Where the child's standard output goes.
enum class TStdout { File, Closed, Full };

struct TChildSetup {
  TStdout Stdout = TStdout::File;
  bool IgnoreInterrupt = false;        // start with SIGINT ignored, as a script's background job
  std::optional<rlim_t> AddressSpace;  // RLIMIT_AS in bytes
  std::optional<rlim_t> StackSize;     // RLIMIT_STACK: the default stack of every new thread
  std::optional<rlim_t> OpenFiles;     // RLIMIT_NOFILE: descriptors open at once
};

struct TExit {
  int Status = 0;       // exit status, or 128 + the signal that ended it
  long PeakKbytes = 0;  // the child's peak resident memory
};

// A fresh, empty directory for one test, removed afterwards.
class BatchProcess : public testing::Test {
 protected:
  void SetUp() override {
    Dir =
        fs::temp_directory_path() / ("enclave-batch-test-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Starts the program with Arguments, standard error to "stderr" in the directory and
  // standard output as Setup says (to "stdout" there by default).
  pid_t Start(const std::vector<std::string>& Arguments, const TChildSetup& Setup = {}) {
    std::vector<std::string> Words = {ENCLAVE_BATCH_BINARY};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    const std::string Out = (Dir / "stdout").string();
    const std::string Err = (Dir / "stderr").string();
    const pid_t Child = fork();
    if (Child == 0) {
      // Only calls that are safe after fork in a threaded process.
      const int ErrFd = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(ErrFd, 2);
      if (Setup.Stdout == TStdout::Closed) {
        close(1);
      } else {
        const int OutFd = Setup.Stdout == TStdout::Full
                              ? open("/dev/full", O_WRONLY)
                              : open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(OutFd, 1);
      }
      if (Setup.IgnoreInterrupt) signal(SIGINT, SIG_IGN);
      if (Setup.StackSize) {
        const rlimit Limit{*Setup.StackSize, *Setup.StackSize};
        setrlimit(RLIMIT_STACK, &Limit);
      }
      if (Setup.OpenFiles) {
        const rlimit Limit{*Setup.OpenFiles, *Setup.OpenFiles};
        setrlimit(RLIMIT_NOFILE, &Limit);
      }
      if (Setup.AddressSpace) {
        const rlimit Limit{*Setup.AddressSpace, *Setup.AddressSpace};
        setrlimit(RLIMIT_AS, &Limit);
      }
      execv(Argv[0], Argv.data());
      _exit(127);
    }
    EXPECT_GT(Child, 0);
    return Child;
  }

  static TExit Wait(pid_t Child) {
    int Status = 0;
    rusage Usage{};
    wait4(Child, &Status, 0, &Usage);
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status), Usage.ru_maxrss};
  }

  int Run(const std::vector<std::string>& Arguments, const TChildSetup& Setup = {}) {
    return Wait(Start(Arguments, Setup)).Status;
  }

  static std::string Read(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
  }

  std::string Errors() const { return Read(Dir / "stderr"); }

  std::vector<std::string> Files() const {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir)) Names.push_back(Entry.path().filename());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  // True when no temporary file of the program is left in the directory.
  bool NoTemporaryFile() const {
    for (const std::string& Name : Files()) {
      if (Name.find(".tmp-") != std::string::npos) return false;
    }
    return true;
  }

  // Waits until a temporary file beside Name holds rows.
  bool WaitForRows(const std::string& Name) const {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < Deadline) {
      for (const auto& Entry : fs::directory_iterator(Dir)) {
        if (Entry.path().filename().string().rfind(Name + ".tmp-", 0) == 0 &&
            fs::file_size(Entry.path()) > 0) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  fs::path Dir;
};

// Every line of Text is whole and has the header's fields.
inline void ExpectWholeRows(const std::string& Text) {
  ASSERT_FALSE(Text.empty());
  EXPECT_EQ(Text.back(), '\n');
  std::istringstream Lines(Text);
  std::string Line;
  std::getline(Lines, Line);
  EXPECT_EQ(Line.rfind("run,replicate,seed,", 0), 0u);
  const auto Commas = std::count(Line.begin(), Line.end(), ',');
  while (std::getline(Lines, Line))
    ASSERT_EQ(std::count(Line.begin(), Line.end(), ','), Commas) << Line;
}

#ifdef ENCLAVE_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace batch_test
