// A BBS's door folder in a league, on real files, and the boards other BBSes send it: the
// fixture the league's tests share.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/version.h"
#include "league/league.h"
#include "league/stored_message.h"
#include "support/folder_platform.h"
#include "support/pty_runner.h"
#include "sysop/commands.h"

namespace craps::testing::league_fixture {

inline constexpr LocalTime kToday{
    .year = 2026, .month = 12, .day = 22, .hour = 7, .minute = 5, .second = 9, .day_number = 20809};

inline std::string league_file(std::string_view address = "21:1/101") {
  return "# the test league\n"
         "league = TESTLG\n"
         "epoch = 2026-12\n"
         "address = " +
         std::string(address) +
         "\n"
         "bbs = Leaf One\n"
         "area = CRAPSLEAGUE\n"
         "messages = msgs\n"
         "nodes = 21:1/100 21:1/101 21:1/102\n"
         "ansi_bulletin = LEAGUE.SCR\n"
         "plain_bulletin = LEAGUE.BBS\n";
}

inline LeagueConfig config_of(std::string_view text) {
  auto parsed = parse_league_file(text);
  if (auto* error = std::get_if<LeagueFileError>(&parsed)) ADD_FAILURE() << error->text;
  return std::get<LeagueConfig>(parsed);
}

inline MessageHeader tossed_header() {
  return {.from = "Stoopside Craps",
          .to = "All",
          .subject = "League TESTLG board 4",
          .date_time = "22 Dec 26  07:05:09",
          .orig_node = 100,
          .orig_net = 1,
          .attribute = kAttributeSent};
}

// The text of a board as another BBS sent it and a tosser stored it.
inline std::vector<std::string> board_text(std::string_view node, std::string_view header,
                                           std::vector<std::string> players, bool ending = true) {
  std::vector<std::string> lines = {"\x01MSGID: " + std::string(node) + " 1a2b3c4d",
                                    "\x01"
                                    "CHRS: CP437 2",
                                    std::string(header)};
  lines.insert(lines.end(), players.begin(), players.end());
  if (ending) {
    lines.insert(lines.end(),
                 {"--- " + name_and_version(), " * Origin: The Hub (" + std::string(node) + ")",
                  "SEEN-BY: 1/100 101 102", "\x01PATH: 1/100"});
  }
  return lines;
}

inline std::string header_of(std::string_view node, int seq, std::string_view league = "TESTLG",
                             std::string_view epoch = "2026-12") {
  return "CRAPSLEAGUE/1 league=" + std::string(league) + " epoch=" + std::string(epoch) +
         " node=" + std::string(node) + " seq=" + std::to_string(seq) + " date=2026-12-21";
}

inline std::string board_message(std::string_view node, int seq, std::vector<std::string> players) {
  return encode_message(tossed_header(),
                        board_text(node, header_of(node, seq), std::move(players)));
}

// A BBS's door folder with its league file and message area, on real files.
struct LeagueFolder {
  explicit LeagueFolder(std::string_view address = "21:1/101") {
    folder.write("LEAGUE.CFG", league_file(address));
    std::filesystem::create_directory(folder.file("msgs"));
  }
  void message(std::string_view name, std::string_view bytes) {
    folder.write("msgs/" + std::string(name), bytes);
  }
  // The command as the sysop's command table runs it, exit status and all.
  int run(std::string_view command) {
    out.str(""), err.str("");
    static const std::vector<CommandSyntax> commands = sysop_command_syntax();
    const std::vector<std::string_view> words{command};
    return run_sysop_command(parse_command_line(words, commands), platform, out, err);
  }
  std::variant<MessageBoard, SkippedMessage> read(std::string_view bytes,
                                                  const std::string& config = league_file()) {
    folder.write("one.msg", bytes);
    File file(platform.files(), "one.msg", FileMode::kRead);
    return read_board_message(file, config_of(config));
  }

  TempFolder folder;
  FolderPlatform platform{folder.path(), kToday};
  std::ostringstream out, err;
};

// Signed boards. A BBS's key pair as --league-keygen makes it, and the key line it prints.
struct Keyed {
  explicit Keyed(std::string_view address) : bbs(address) {
    EXPECT_EQ(bbs.run("--league-keygen"), 0) << bbs.err.str();
    line = bbs.out.str();
  }
  LeagueFolder bbs;
  std::string line;  // "key ADDRESS = BASE64\n"
};

// The message's text with one piece replaced, as a forger on the way would change it.
inline std::string changed(std::string message, std::string_view from, std::string_view to) {
  const std::size_t at = message.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) message.replace(at, from.size(), to);
  return message;
}

}  // namespace craps::testing::league_fixture
