// The power cut at every file operation of a whole visit and of each sysop command, in the
// manner of a power-loss runner. What the disk holds afterwards is the fake's durable state:
// each file's bytes as of its last sync and each folder's entries as of its last sync,
// with the bytes written since then lost or kept. Whatever the moment, every play the
// caller was shown is on the disk, no record is torn or doubled, no removed player or
// deleted month comes back, and a restart clears what the cut left half done.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include "door/command_line.h"
#include "support/game_world.h"
#include "sysop/commands.h"

namespace craps::testing {
namespace {

constexpr std::string_view kPlayers = "CRAPSUSR.DAT";
// The log is appended to without a sync (a sync would cost every visit's start-up a disk
// flush): a cut may lose its last lines, never the game's files, and never leaves a line
// in part.
constexpr std::string_view kLog = "CRAPS.LOG";

DurableFiles without_log(DurableFiles files) {
  files.erase(std::string(kLog));
  return files;
}
constexpr std::string_view kAnsi = "CRAPS.SCR";
constexpr std::string_view kPlain = "CRAPS.BBS";

const std::string kAlice = player_record("ALICE", "12-20-1990", " 900");
const std::string kBob = player_record("BOB", "12-20-1990", " 480");

// What a run showed before the power went: the console for a visit, standard output for a
// command.
struct Told {
  std::string_view text;                // shown once these files are done
  std::vector<std::string_view> files;  // which must then be on the disk as the run leaves them
};

struct PoweredRun {
  std::string_view name;
  std::function<void(GameWorld&)> set_up;
  std::function<int(GameWorld&, std::ostringstream&)> play;
  std::vector<Told> told;
  bool resets = false;  // the monthly reset deletes the bulletins on the way
};

int sysop(GameWorld& game, std::ostringstream& out, std::vector<std::string_view> words) {
  const std::vector<CommandSyntax> syntax = sysop_command_syntax();
  const CommandLine line = parse_command_line(words, syntax);
  std::ostringstream err;
  return run_sysop_command(line, game.world, out, err);
}

std::optional<std::string> durable_file(const DurableFiles& files, std::string_view name) {
  const auto found = files.find(std::string(name));
  if (found == files.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> records_of(const std::string& file) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + 59 <= file.size(); at += 59) records.push_back(file.substr(at, 59));
  return records;
}

// Every file the folder shows now, with its bytes.
DurableFiles visible(GameWorld& game) {
  DurableFiles files;
  const std::filesystem::path root = game.world.root();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[entry.path().lexically_relative(root).string()] =
        game.world.read_file(entry.path().lexically_relative(root).string());
  }
  return files;
}

bool is_temporary(const std::string& name) {
  return name.find(".new-") != std::string::npos;
}

// A state the disk may hold: whole records, each name once, each record as it was before
// or as the run leaves it; bulletins as before or after, or gone where the run deletes them.
void expect_whole(const DurableFiles& disk, const DurableFiles& before, const DurableFiles& after,
                  bool resets, std::string_view log) {
  // The log: the first lines of what the whole run logs, each line whole.
  const std::string logged = durable_file(disk, kLog).value_or("");
  EXPECT_TRUE(log.starts_with(logged) && (logged.empty() || logged.back() == '\n'))
      << "the log after the cut: " << logged;
  const std::string players = durable_file(disk, kPlayers).value_or("");
  EXPECT_EQ(players.size() % 59, 0u) << "a torn record";
  std::set<std::string> names, known = {player_record("Sysop", kNewDate, " 250")};
  for (const auto& file : {before, after}) {
    for (const std::string& record : records_of(durable_file(file, kPlayers).value_or(""))) {
      known.insert(record);
    }
  }
  for (const std::string& record : records_of(players)) {
    EXPECT_TRUE(names.insert(record.substr(0, 30)).second) << "a doubled record: " << record;
    EXPECT_TRUE(known.contains(record)) << "a record of neither state: " << record;
  }
  // Every other file: as before, as after, or gone where the run deletes it.
  std::set<std::string> others;
  for (const auto& file : {before, after, disk}) {
    for (const auto& [name, bytes] : file) {
      if (name != kPlayers && name != kLog && !is_temporary(name)) others.insert(name);
    }
  }
  for (const std::string& name : others) {
    const auto now = durable_file(disk, name);
    EXPECT_TRUE(now == durable_file(before, name) || now == durable_file(after, name) ||
                (resets && !now))
        << name << ": " << now.value_or("(none)");
  }
}

// Cuts the power at every file operation of the run; gives the number of cut points.
int cut_everywhere(const PoweredRun& run) {
  GameWorld clean;
  run.set_up(clean);
  clean.world.faulty_files().keep_durable_state();
  const DurableFiles before = clean.world.faulty_files().durable(false);
  std::ostringstream clean_out;
  EXPECT_EQ(run.play(clean, clean_out), 0);
  const int operations = clean.world.faulty_files().operations();
  // A finished run is on the disk whatever happens next, bytes and entries alike.
  const DurableFiles after = without_log(clean.world.faulty_files().durable(false));
  EXPECT_EQ(after, without_log(clean.world.faulty_files().durable(true)));
  EXPECT_EQ(after, without_log(visible(clean)));
  const std::string log = durable_file(visible(clean), kLog).value_or("");
  for (const Told& told : run.told) {
    EXPECT_THAT(clean.world.console_output() + clean_out.str(),
                ::testing::HasSubstr(std::string(told.text)));
  }

  for (int n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    GameWorld game;
    run.set_up(game);
    FaultyFiles& files = game.world.faulty_files();
    files.keep_durable_state();
    std::ostringstream out;
    std::string shown;
    files.cut_power_at(n, [&] { shown = game.world.console_output() + out.str(); });
    run.play(game, out);
    EXPECT_TRUE(files.power_cut());
    for (const bool unsynced_survive : {false, true}) {
      SCOPED_TRACE(unsynced_survive ? "unsynced writes kept" : "unsynced writes lost");
      const DurableFiles& disk = files.after_cut(unsynced_survive);
      expect_whole(disk, before, after, run.resets, log);
      for (const Told& told : run.told) {
        if (shown.find(told.text) == std::string::npos) continue;
        for (const std::string_view name : told.files) {
          EXPECT_EQ(durable_file(disk, name), durable_file(after, name))
              << name << " after '" << told.text << "' was shown";
        }
      }
    }

    // The restart: the disk as the cut left it, the run again, and nothing left beside.
    GameWorld again;
    run.set_up(again);
    for (const auto& [name, bytes] : files.after_cut(false)) again.world.write_file(name, bytes);
    for (const std::string_view name : {kPlayers, kAnsi, kPlain}) {
      if (!files.after_cut(false).contains(std::string(name))) {
        std::filesystem::remove(again.world.path(name));
      }
    }
    std::ostringstream again_out;
    const int again_status = run.play(again, again_out);
    EXPECT_EQ(durable_file(DurableFiles{{std::string(kPlayers), again.players()}}, kPlayers),
              durable_file(after, kPlayers).value_or(""));
    // A command that finds its work done already writes nothing, so it clears nothing.
    if (again_status != 0) continue;
    for (const auto& entry : std::filesystem::directory_iterator(again.world.root())) {
      EXPECT_FALSE(is_temporary(entry.path().filename().string()))
          << entry.path().filename() << " left after the restart";
    }
  }
  return operations;
}

TEST(PowerCut, AtEveryOperationOfAVisitOrACommandTheDiskHoldsOnlyWhatWasWholeAndTold) {
  const auto history = [](GameWorld& game) {
    game.write_players({kAlice, kBob});
    game.world.write_file(kAnsi, "old ansi\r\n");
    game.world.write_file(kPlain, "old plain\r\n");
  };
  const auto league = [&](GameWorld& game) {
    history(game);
    game.world.write_file("LEAGUE.CFG",
                          "league = TESTLG\nepoch = 2026-12\naddress = 21:1/101\nbbs = Leaf One\n"
                          "area = CRAPSLEAGUE\nmessages = msgs\nnodes = 21:1/100 21:1/101\n"
                          "ansi_bulletin = LEAGUE.SCR\nplain_bulletin = LEAGUE.BBS\n");
    game.world.write_file("LEAGUE.SEQ", "7\r\n");
    game.world.write_file("LEAGUE.SCR", "old league ansi\r\n");
    std::filesystem::create_directory(game.world.path("msgs"));
  };
  const auto visit = [](GameWorld& game, std::ostringstream&) { return game.play_local(); };
  const std::vector<std::string_view> all = {kPlayers, kAnsi, kPlain};
  const PoweredRun runs[] = {
      {"a new caller's visit",
       [&](GameWorld& game) {
         history(game);
         game.console_answers({"Y", "", "P", "100", "", "Q", ""});
         game.bet_dice({4, 3});
       },
       visit,
       {{"YOU HAVE $", all}}},
      {"a visit on the first of the month",
       [&](GameWorld& game) {
         history(game);
         game.world.set_time(1991, 1, 1, 9, 0, 0);
         game.console_answers({"Y", "", "P", "100", "", "Q", ""});
         game.bet_dice({4, 3});
       },
       visit,
       {{"YOU HAVE $", all}},
       true},
      {"--remove",
       history,
       [](GameWorld& game, std::ostringstream& out) {
         return sysop(game, out, {"--remove", "ALICE", "LOCAL"});
       },
       {{"Removed 'ALICE'", {kPlayers}}, {"afresh from the players", all}}},
      {"--reset",
       history,
       [](GameWorld& game, std::ostringstream& out) {
         return sysop(game, out, {"--reset", "LOCAL"});
       },
       {{"Deleted", all}}},
      {"--league-export",
       league,
       [](GameWorld& game, std::ostringstream& out) {
         return sysop(game, out, {"--league-export"});
       },
       {{"Exported board 8", {"LEAGUE.SEQ", "msgs/2.msg"}}}},
      {"--league-import",
       league,
       [](GameWorld& game, std::ostringstream& out) {
         return sysop(game, out, {"--league-import"});
       },
       {{"Wrote LEAGUE.SCR", {"LEAGUE.SCR", "LEAGUE.BBS"}}}},
  };
  for (const PoweredRun& run : runs) {
    SCOPED_TRACE(run.name);
    const int cut_points = cut_everywhere(run);
    std::cout << "[ power    ] " << run.name << ": " << cut_points << " cut points\n";
  }
}

}  // namespace
}  // namespace craps::testing
