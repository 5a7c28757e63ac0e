// Many copies of the real door at once on one folder, as the nodes of a busy BBS run it:
// each copy plays visit after visit for callers who type a plausible game with random
// bytes between, hang up at random, and now and then have their door killed outright,
// also while it writes the player file or the bulletins. Afterwards the files must hold
// no torn record or bulletin, no name twice, and every caller who saw the scoreboard
// after a play must be in the player file. Prints one line and fails unless all is well.
//
// Usage: door_soak [COPIES [VISITS]]   (32 copies of 300 visits by default)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/door_files.h"
#include "support/host_runner.h"
#include "support/pty_runner.h"

namespace {

using namespace craps::testing;
using std::chrono::milliseconds;

constexpr std::size_t kRecordSize = 59;
constexpr int kSharedNames = 96;
constexpr double kKillChance = 0.05, kHangUpChance = 0.15, kNoiseChance = 0.3;
constexpr double kBetChance = 0.1;
constexpr milliseconds kLingering{2000};  // a door still running this long after the script
constexpr milliseconds kAfterHangUp{5000};
constexpr int kHighestClosed = 1024;

// What the caller sees only after the door has written the record of a play.
constexpr std::string_view kScoreboardShown = "YOU HAVE $";
constexpr std::string_view kPlayedToday = "already had your play today";

struct Totals {
  std::atomic<int> visits{0}, killed{0}, stuck{0};
  std::mutex saved_lock;
  std::set<std::string> saved;  // names, padded to 30, whose play reached its save
  std::set<std::string> known;  // every name a visit used
};

std::string padded(std::string name) {
  name.resize(30, ' ');
  return name;
}

// One visit's caller: answers in order, random bytes between some of them, and where the
// caller hangs up or the door is killed, if at all.
struct Script {
  std::vector<std::string> steps;
  std::optional<std::size_t> hang_up_after, kill_after;
  milliseconds kill_delay{0};
};

Script random_script(std::mt19937& random) {
  std::uniform_real_distribution<double> chance(0, 1);
  Script script;
  std::vector<std::string> answers = {chance(random) < 0.5 ? "Y\r" : "N\r", "\r", "P\r"};
  if (chance(random) < kBetChance) answers.push_back(std::to_string(1 + random() % 50) + "\r");
  // A junk line that was a stake makes the press-ENTER after the bet take the first Q:
  // the second one quits all the same.
  for (std::string last : {"Q\r", "\r", "Q\r", "\r", "\r"}) answers.push_back(last);
  std::size_t save_step = answers.size() - 5;  // the Q that saves the play, mostly
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (chance(random) < kNoiseChance) {
      // A line of junk of its own, so that the answer after it still counts.
      std::string noise(1 + random() % 12, ' ');
      for (char& c : noise) c = static_cast<char>(random() % 256);
      noise += '\r';
      script.steps.push_back(noise);
      if (i <= save_step) ++save_step;
    }
    script.steps.push_back(answers[i]);
  }
  if (chance(random) < kHangUpChance) script.hang_up_after = random() % script.steps.size();
  if (chance(random) < kKillChance) {
    // Half of the kills fall right where the record and the bulletins are written.
    const bool at_save = chance(random) < 0.5;
    script.kill_after = at_save ? save_step + 1 : random() % script.steps.size();
    script.kill_delay = milliseconds(at_save ? random() % 6 : random() % 40);
  }
  return script;
}

// The far end of the caller's line and the door on it, over a socket or a pty.
class CallerLine {
 public:
  CallerLine(const std::string& folder, const std::string& config, bool on_socket) {
    ProgramRun run;
    run.program = CRAPS_BINARY;
    run.folder = folder;
    if (on_socket) {
      auto [ours, doors] = socket_pair();
      HostedRun hosted;
      static_cast<ProgramRun&>(hosted) = run;
      hosted.arguments = {"--socket", "3", config};
      hosted.descriptors = {{3, doors}};
      wire_ = std::make_unique<WireEnd>(ours);
      hosted_ = std::make_unique<HostedDoor>(hosted);
      close(doors);
    } else {
      auto pty = std::make_unique<Pty>();
      pty->make_raw();
      run.arguments = {"--stdio", config};
      const int slave = pty->slave();
      door_ = std::make_unique<ChildProcess>(run, [slave] {
        setsid();
        const int null = open("/dev/null", O_WRONLY);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        for (int fd = STDERR_FILENO + 1; fd < kHighestClosed; ++fd) close(fd);
      });
      pty_ = pty.get();
      wire_ = std::move(pty);
    }
  }

  WireEnd& wire() { return *wire_; }
  void send(std::string_view bytes) {
    try {
      wire_->send(bytes);
    } catch (const std::exception&) {
      // the door has ended; what it showed is all there is
    }
  }
  // What the door sent up to now is taken first: the caller saw it before hanging up.
  void hang_up() {
    wire_->take_waiting();
    pty_ ? pty_->hang_up() : wire_->hang_up();
  }
  void kill() { hosted_ ? hosted_->signal(SIGKILL) : door_->signal(SIGKILL); }
  bool ended_within(milliseconds timeout) {
    return (hosted_ ? hosted_->wait_exit(timeout) : door_->wait_exit(timeout, wire_.get()))
        .has_value();
  }
  void take(milliseconds length) { wire_->read_for(length); }
  void take_waiting() { wire_->take_waiting(); }

 private:
  std::unique_ptr<WireEnd> wire_;
  Pty* pty_ = nullptr;
  std::unique_ptr<HostedDoor> hosted_;
  std::unique_ptr<ChildProcess> door_;
};

std::string drop_file(const std::string& name) {
  return door_sys_file({{10, name}});
}

void play_visit(const std::string& folder, int copy, int number, std::mt19937& random,
                Totals& totals) {
  const std::string name = random() % 2 == 0
                               ? "SOAK PLAYER " + std::to_string(random() % kSharedNames)
                               : "NODE " + std::to_string(copy) + " CALL " + std::to_string(number);
  const std::string node = "NODE" + std::to_string(copy);
  {
    FILE* out = std::fopen((folder + "/" + node + ".SYS").c_str(), "wb");
    const std::string bytes = drop_file(name);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  {
    std::lock_guard lock(totals.saved_lock);
    totals.known.insert(padded(name));
  }
  const Script script = random_script(random);
  CallerLine line(folder, node + ".CFG", random() % 2 == 0);
  bool killed = false, hung_up = false;
  for (std::size_t i = 0; i < script.steps.size() && !killed && !hung_up; ++i) {
    line.send(script.steps[i]);
    line.take(milliseconds(1 + random() % 4));
    if (script.kill_after == i) {
      line.take(script.kill_delay);
      line.kill();
      killed = true;
    } else if (script.hang_up_after == i) {
      line.hang_up();
      hung_up = true;
    }
  }
  if (!killed && !line.ended_within(kLingering)) {
    line.hang_up();
    hung_up = true;
    if (!line.ended_within(kAfterHangUp)) {
      ++totals.stuck;
      line.kill();
    }
  }
  line.ended_within(kAfterHangUp);
  if (!hung_up) line.take_waiting();  // a hosted door's line is not read while it ends
  ++totals.visits;
  totals.killed += killed ? 1 : 0;
  const std::string& seen = line.wire().received();
  if (seen.find(kScoreboardShown) != std::string::npos &&
      seen.find(kPlayedToday) == std::string::npos) {
    std::lock_guard lock(totals.saved_lock);
    totals.saved.insert(padded(name));
  }
}

// A bulletin no visit got to write is not torn; one that is there has all twelve lines.
bool whole_bulletin(const std::string& path, std::string_view first_line) {
  const auto bytes = read_whole_file(path);
  if (!bytes) return true;
  int lines = 0;
  std::size_t at = 0;
  while (at < bytes->size()) {
    const std::size_t end = bytes->find("\r\n", at);
    if (end == std::string::npos) return false;
    if (lines == 0 && std::string_view(*bytes).substr(at, end - at) != first_line) return false;
    ++lines;
    at = end + 2;
  }
  return lines == 12 && bytes->ends_with(" \r\n");
}

// An amount as the door writes one: blanks, an optional minus, digits with an optional
// fraction (a caller may stake 0.5), then blanks.
bool plausible_money(std::string_view money) {
  std::size_t at = money.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  if (money[at] == '-') ++at;
  std::size_t end = money.find_first_not_of("0123456789", at);
  if (end == at) return false;
  if (end != std::string_view::npos && money[end] == '.') {
    const std::size_t fraction = end + 1;
    end = money.find_first_not_of("0123456789", fraction);
    if (end == fraction) return false;
  }
  return end == std::string_view::npos ||
         money.find_first_not_of(' ', end) == std::string_view::npos;
}

}  // namespace

int main(int argc, char** argv) {
  const int copies = argc > 1 ? std::atoi(argv[1]) : 32;
  const int visits = argc > 2 ? std::atoi(argv[2]) : 300;
  signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/craps-soak-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  for (int copy = 0; copy < copies; ++copy) {
    const std::string node = "NODE" + std::to_string(copy);
    FILE* out = std::fopen((folder + "/" + node + ".CFG").c_str(), "wb");
    const std::string config = door_config(node + ".SYS", "DOOR.SYS");
    std::fwrite(config.data(), 1, config.size(), out);
    std::fclose(out);
  }

  Totals totals;
  std::vector<std::thread> lanes;
  for (int copy = 0; copy < copies; ++copy) {
    lanes.emplace_back([&, copy] {
      std::mt19937 random(static_cast<unsigned>(copy * 7919 + 1));
      for (int visit = 0; visit < visits; ++visit) play_visit(folder, copy, visit, random, totals);
    });
  }
  for (auto& lane : lanes) lane.join();

  int torn = 0, duplicated = 0, lost = 0;
  const std::string players = read_whole_file(folder + "/CRAPSUSR.DAT").value_or("");
  torn += players.size() % kRecordSize != 0 ? 1 : 0;
  std::map<std::string, int> stored;
  for (std::size_t at = 0; at + kRecordSize <= players.size(); at += kRecordSize) {
    const std::string name = players.substr(at, 30);
    const std::string_view date = std::string_view(players).substr(at + 30, 10);
    const std::string_view money = std::string_view(players).substr(at + 44, 15);
    const bool whole =
        totals.known.contains(name) && date[2] == '-' && date[5] == '-' && plausible_money(money);
    torn += whole ? 0 : 1;
    if (++stored[name] == 2) ++duplicated;
  }
  for (const std::string& name : totals.saved) lost += stored.contains(name) ? 0 : 1;
  torn += whole_bulletin(folder + "/CRAPS.SCR", "\x1b[2J") ? 0 : 1;
  torn += whole_bulletin(folder + "/CRAPS.BBS", " ") ? 0 : 1;

  std::printf("soak: %zu callers saw the scoreboard after their play\n", totals.saved.size());
  if (totals.stuck > 0)
    std::printf("soak: %d doors did not end when the caller hung up\n", totals.stuck.load());
  std::printf("soak: %d visits, %d killed, %d torn, %d duplicated, %d lost\n", totals.visits.load(),
              totals.killed.load(), torn, duplicated, lost);
  const bool sound = torn == 0 && duplicated == 0 && lost == 0 && totals.stuck == 0;
  if (sound) {
    std::filesystem::remove_all(folder);
  } else {
    std::printf("soak: the files are kept in %s\n", folder.c_str());
  }
  return sound ? 0 : 1;
}
