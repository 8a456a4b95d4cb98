#pragma once

// Starts the built enclave-batch in a fresh directory and reads what it left there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CsvTable.h"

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
  void TearDown() override {
    // A test that failed before waiting for its child leaves nothing running behind it.
    for (const pid_t Child : Children_) {
      kill(Child, SIGKILL);
      waitpid(Child, nullptr, 0);
    }
    for (const int Descriptor : {Terminal_, TerminalSide_})
      if (Descriptor >= 0) close(Descriptor);
    fs::remove_all(Dir);
  }

  // Starts the program with Arguments, standard error to "stderr" in the directory and
  // standard output as Setup says (to "stdout" there by default).
  pid_t Start(const std::vector<std::string>& Arguments, const TChildSetup& Setup = {}) {
    return Launch(Arguments, Setup, (Dir / "stderr").string());
  }

  // Starts the program with standard error on a terminal of the test's own, as a user in a
  // shell sees it: with the progress bar, which ReadTerminal reads.
  pid_t StartOnTerminal(const std::vector<std::string>& Arguments) {
    Terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char* Name = Terminal_ >= 0 && grantpt(Terminal_) == 0 && unlockpt(Terminal_) == 0
                           ? ptsname(Terminal_)
                           : nullptr;
    // Held open by the test too, so that the terminal lives from before the program opens it
    // until after it has ended.
    if (Name) TerminalSide_ = open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (TerminalSide_ < 0) {
      ADD_FAILURE() << "no terminal: " << std::strerror(errno);
      return -1;
    }
    return Launch(Arguments, {}, Name);
  }

  // What the program has written to its terminal so far; with Awaited, once it matches that,
  // waiting up to kDeadline for it.
  std::string ReadTerminal(const std::string& Awaited = {}) {
    const std::regex Pattern(Awaited);
    const auto Deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
      TakeTerminalOutput(Awaited.empty() ? 0 : 100);
      if (Awaited.empty() || std::regex_search(Shown_, Pattern) ||
          std::chrono::steady_clock::now() > Deadline)
        return Shown_;
    }
  }
  // True once the program's terminal shows a match of Awaited, within kDeadline.
  bool TerminalShows(const std::string& Awaited) {
    return std::regex_search(ReadTerminal(Awaited), std::regex(Awaited));
  }

  // Waits for Child to end. One still running after kDeadline has hung: it fails the test and
  // is killed, rather than holding the whole test run up.
  TExit Wait(pid_t Child) {
    if (Child <= 0) return {-1, 0};  // not started, which Start has reported
    int Status = 0;
    rusage Usage{};
    const auto Deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
      const pid_t Ended = wait4(Child, &Status, WNOHANG, &Usage);
      if (Ended == Child) break;
      if (Ended < 0) {
        ADD_FAILURE() << "no child " << Child << " to wait for";
        return {-1, 0};
      }
      if (std::chrono::steady_clock::now() > Deadline) {
        ADD_FAILURE() << "enclave-batch still runs after " << kDeadline.count() << " s; killed";
        kill(Child, SIGKILL);
        wait4(Child, &Status, 0, &Usage);
        break;
      }
      // A program that writes to its terminal must not wait for the test to read it.
      TakeTerminalOutput(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Children_.erase(std::remove(Children_.begin(), Children_.end(), Child), Children_.end());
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

  // Waits, up to kDeadline, until a temporary file beside Name holds rows.
  bool WaitForRows(const std::string& Name) const {
    const auto Deadline = std::chrono::steady_clock::now() + kDeadline;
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

  // How long a wait lasts before the test fails: only a hang takes that long, even under the
  // sanitizers on a busy machine.
  static constexpr std::chrono::seconds kDeadline{120};

  fs::path Dir;

 private:
  pid_t Launch(const std::vector<std::string>& Arguments, const TChildSetup& Setup,
               const std::string& Err) {
    std::vector<std::string> Words = {ENCLAVE_BATCH_BINARY};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    const std::string Out = (Dir / "stdout").string();
    const pid_t Child = fork();
    if (Child == 0) {
      // Only calls that are safe after fork in a threaded process.
      const int ErrFd = open(Err.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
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
    if (Child > 0) Children_.push_back(Child);
    return Child;
  }

  // Adds what the terminal holds to Shown_, waiting up to Milliseconds for the first of it.
  void TakeTerminalOutput(int Milliseconds) {
    if (Terminal_ < 0) return;
    pollfd Ready{Terminal_, POLLIN, 0};
    while (poll(&Ready, 1, Milliseconds) > 0) {
      char Bytes[4096];
      const ssize_t Read = read(Terminal_, Bytes, sizeof Bytes);
      if (Read <= 0) return;
      Shown_.append(Bytes, static_cast<std::size_t>(Read));
      Milliseconds = 0;
    }
  }

  std::vector<pid_t> Children_;  // started and not yet waited for
  int Terminal_ = -1;            // StartOnTerminal's: the side the test reads
  int TerminalSide_ = -1;        // and the program's side
  std::string Shown_;            // what the program wrote to it so far
};

// Every line of Text is whole and has the header's fields.
inline void ExpectWholeRows(const std::string& Text) {
  ASSERT_FALSE(Text.empty());
  EXPECT_EQ(Text.back(), '\n');
  const csv_test::TCsvTable Table(Text);
  ASSERT_GE(Table.Header.size(), 3u);
  EXPECT_EQ(std::vector(Table.Header.begin(), Table.Header.begin() + 3),
            (std::vector<std::string>{"run", "replicate", "seed"}));
  for (const std::vector<std::string>& Row : Table.Rows)
    ASSERT_EQ(Row.size(), Table.Header.size()) << csv_test::JoinFields(Row);
}

#ifdef ENCLAVE_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace batch_test
