// The door's entry: options first (the folder to run in, the caller's line a host hands
// over, help, version), then either a sysop's command or a visit for the words the BBS
// passes, joined by blanks: the command tail a door gets.
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "common/sysop_text.h"
#include "door/command_line.h"
#include "door/start.h"
#include "platform/posix_platform.h"
#include "sysop/commands.h"

namespace {

// Standard output or error as a stream for the sysop's commands, writing through stdio as
// std::cout and std::cerr do. <iostream> would build its eight streams and the classic
// locale before main on every start, a visit's included, which writes nothing through them.
class StdioBuffer final : public std::streambuf {
 public:
  explicit StdioBuffer(std::FILE* file) : file_(file) {}

 private:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    return static_cast<std::streamsize>(
        std::fwrite(bytes, 1, static_cast<std::size_t>(count), file_));
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

  std::FILE* file_;
};

void put(std::FILE* file, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file);
}

// A mistake's line for the sysop, unless standard error is the --stdio caller's line: a host
// that gives the door one pty for all three streams would show it to the caller, and the
// exit status tells the host as much.
void say_mistake(bool stdio_asked, std::string_view text) {
  if (stdio_asked && craps::standard_error_on_standard_line()) return;
  put(stderr, text);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  const std::vector<craps::CommandSyntax> commands = craps::sysop_command_syntax();
  const craps::CommandLine command = craps::parse_command_line(words, commands);
  switch (command.action) {
    case craps::CommandLine::Action::kHelp:
      put(stdout, craps::usage_text(commands));
      return 0;
    case craps::CommandLine::Action::kVersion:
      put(stdout, craps::version_text() + '\n');
      return 0;
    case craps::CommandLine::Action::kMistake:
      say_mistake(craps::asks_for_stdio(words), craps::usage_error_text(command.mistake));
      return 2;
    case craps::CommandLine::Action::kRun:
    case craps::CommandLine::Action::kCommand:
      break;
  }
  const bool stdio = command.host_line.kind == craps::HostLine::Kind::kStdio;
  for (const std::string& folder : command.folders) {
    if (const auto reason = craps::enter_folder(folder)) {
      say_mistake(stdio, "craps: cannot enter the folder " + craps::quote_for_sysop(folder) + ": " +
                             *reason + '\n');
      return 2;
    }
  }
  if (command.action == craps::CommandLine::Action::kCommand) {
    const auto platform = craps::make_posix_platform({.console = false});
    StdioBuffer out_buffer(stdout), err_buffer(stderr);
    std::ostream out(&out_buffer), err(&err_buffer);
    return craps::run_sysop_command(command, *platform, out, err);
  }
  craps::PosixOptions options;
  // No sysop's terminal where the caller is on standard input and output, or with --headless.
  options.console = !command.headless && !stdio;
  auto platform = craps::make_posix_platform(options);
  craps::SeededRandom random;
  return craps::run_door(*platform, random, command.tail,
                         {.host_line = command.host_line,
                          .aliases = command.aliases,
                          .save_on_hangup = command.save_on_hangup,
                          .shell = command.shell,
                          .score_page_path = command.score_page_path,
                          .log = command.log});
}
