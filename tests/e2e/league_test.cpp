// Three BBSes in one league over a real FidoNet-technology network on this machine, set
// up from examples/league/ as the README has a sysop copy them: a hub and two leaves, each
// with its own crashmail and the league's *.msg area, the hub's binkd answering on a
// loopback port. The files are taken as they are, with only paths, addresses, ports and
// passwords put in; each BBS then runs league-sync, leaves and hub taking turns, until
// every BBS's league bulletin lists the players of all three.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <span>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "league/signature.h"
#include "support/player_files.h"
#include "support/pty_runner.h"

namespace craps::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr milliseconds kStep{30000};  // generous: ctest runs many tests side by side

// The installed program's path; the runner starts programs by full path.
std::string installed(std::string_view name) {
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/bin"}) {
    const fs::path path = fs::path(folder) / name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  ADD_FAILURE() << name << " is not installed (scripts/install-deps installs it)";
  return std::string(name);
}

// Loopback ports nobody listens on now, told apart by holding each until all are found.
std::vector<int> free_ports(std::size_t count) {
  std::vector<int> sockets, ports;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    sockets.push_back(fd);
    ports.push_back(ntohs(address.sin_port));
  }
  for (const int fd : sockets) close(fd);
  return ports;
}

// The processes of a process group that still run; a zombie, which only waits for its
// parent, is done. The kernel's /proc/PID/stat gives "pid (name) state ppid group ...".
std::vector<pid_t> running_in_group(pid_t group) {
  std::vector<pid_t> running;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string stat = read_whole_file(entry.path().string() + "/stat").value_or("");
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(stat.substr(name_end + 1));
    char state = 0;
    pid_t parent = 0, its_group = 0;
    if (fields >> state >> parent >> its_group && its_group == group && state != 'Z') {
      running.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return running;
}

bool accepts_connections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// What a child does before it runs: a session of its own, no input, and both output
// streams appended to `path`.
std::function<void()> output_to(const std::string& path) {
  return [path = path.c_str()] {
    setsid();
    const int out = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(125);
    dup2(in, 0), dup2(out, 1), dup2(out, 2);
  };
}

// A program run to its end from a folder, its output kept in a file there.
std::string run_logged(const std::string& program, std::vector<std::string> arguments,
                       const std::string& folder, const std::string& log, int expected_status = 0) {
  const std::string log_path = folder + "/" + log;
  ChildProcess child({.program = program, .arguments = std::move(arguments), .folder = folder},
                     output_to(log_path));
  const std::optional<ExitStatus> status = child.wait_exit(kStep);
  const std::string output = read_whole_file(log_path).value_or("");
  EXPECT_TRUE(status && status->exited && status->code == expected_status)
      << program << " in " << folder << " ended otherwise than with " << expected_status << ":\n"
      << output;
  return output;
}

struct Bbs {
  std::string kind;  // the example folder it is made from: hub or leaf
  std::string root;  // its folder, which stands for /etc, /var and /opt
  std::vector<std::pair<std::string, std::string>> own;  // its own substitutions
  std::string folder(std::string_view part) const { return root + "/" + std::string(part); }
};

std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& by) {
  for (const auto& [from, to] : by) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// No line but a comment names a real place on this machine or a real host.
void expect_nothing_real_left(const std::string& text, const std::string& file) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;
    for (const char* real :
         {"/etc/", "/var/", "/opt/", "/usr/", "example.org", "0.0.0.0", "24554"}) {
      EXPECT_EQ(line.find(real), std::string::npos) << file << ": " << line;
    }
  }
}

// Copies one of examples/league/ into the BBS's folder, substituted.
void install_example(const Bbs& bbs, std::string_view name, const std::string& to,
                     const std::vector<std::pair<std::string, std::string>>& common) {
  const std::string from = std::string(CRAPS_SOURCE_DIR) + "/examples/league/" +
                           (name == "league-sync" ? "" : bbs.kind + "/") + std::string(name);
  const std::optional<std::string> text = read_whole_file(from);
  ASSERT_TRUE(text) << from;
  // Every real path or host the file names is one put in here.
  std::vector<std::pair<std::string, std::string>> removed;
  for (const auto& [key, value] : bbs.own) removed.emplace_back(key, "");
  for (const auto& [key, value] : common) removed.emplace_back(key, "");
  expect_nothing_real_left(replaced(*text, removed), from);
  const std::string made = replaced(replaced(*text, bbs.own), common);
  const std::string path = bbs.folder(to);
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, name == "league-sync" ? 0755 : 0640);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(write(fd, made.data(), made.size()), static_cast<ssize_t>(made.size()));
  close(fd);
}

// --- Signed boards, and a forged one.

// Each door's key made, and every door's key line put in every door's LEAGUE.CFG.
void sign_league(const std::vector<std::string>& doors) {
  std::string key_lines;
  for (const std::string& door : doors) {
    key_lines += run_logged(CRAPS_BINARY, {"--league-keygen"}, door, "keygen.out");
  }
  for (const std::string& door : doors) {
    std::ofstream(door + "/LEAGUE.CFG", std::ios::app) << key_lines;
  }
}

void put16(std::string& bytes, std::uint16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}

// A type 2+ packet from 21:1/FROM to 21:1/TO with one echomail message of the area, as
// anyone who can write a tosser's inbound can make one.
std::string echomail_packet(int from, int to, std::string_view password, std::string_view area,
                            const std::vector<std::string>& lines) {
  std::string packet;
  for (const int word : {from, to, 2026, 11, 25, 4, 0, 0, 0, 2, 1, 1}) {
    put16(packet, static_cast<std::uint16_t>(word));
  }
  packet += "\xFE\x01";
  packet += std::string(password).substr(0, 8) +
            std::string(8 - std::min<std::size_t>(8, password.size()), '\0');
  for (const int word : {21, 21, 0, 0x0100}) put16(packet, static_cast<std::uint16_t>(word));
  packet += std::string("\x00\x01", 2);
  for (const int word : {0x0001, 21, 21, 0, 0, 0, 0})
    put16(packet, static_cast<std::uint16_t>(word));
  for (const int word : {2, from, to, 1, 1, 0, 0}) put16(packet, static_cast<std::uint16_t>(word));
  packet += std::string("25 Dec 26  04:00:00") + '\0';
  packet += std::string("All") + '\0' + "Stoopside Craps" + '\0' + "League board" + '\0';
  packet += "AREA:" + std::string(area) + "\r";
  for (const std::string& line : lines) packet += line + "\r";
  packet += "SEEN-BY: 1/" + std::to_string(from) + "\r\x01PATH: 1/" + std::to_string(from) + "\r";
  packet += '\0';
  put16(packet, 0);
  return packet;
}

// A board of the league under 21:1/FROM's address, signed with a key that is not its own,
// with a fortune no play can win.
std::vector<std::string> forged_board(int from, std::string_view league) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  const std::vector<std::string> board = {"CRAPSLEAGUE/1 league=" + std::string(league) +
                                              " epoch=2026-12 node=21:1/" + std::to_string(from) +
                                              " seq=42 date=" + date,
                                          "1 999999 Fay Forger"};
  std::array<unsigned char, kKeySeedSize> seed{};
  seed.fill(42);
  SignedText signed_text;
  for (const std::string& line : board) signed_text.add_line(line);
  std::vector<std::string> lines = {"\x01MSGID: 21:1/" + std::to_string(from) + " 0badf00d",
                                    signature_line(signed_text.sign(SecretKey::from_seed(seed)))};
  lines.insert(lines.end(), board.begin(), board.end());
  lines.insert(lines.end(), {"--- Stoopside Craps 2.1",
                             " * Origin: Hub Central (21:1/" + std::to_string(from) + ")"});
  return lines;
}

struct Sync {
  bool ok;
  std::string said;
};

Sync league_sync(const Bbs& bbs, std::vector<std::string> uplink) {
  const std::string log_path = bbs.folder("sync.out");
  unlink(log_path.c_str());
  ChildProcess child(
      {.program = bbs.folder("league-sync"), .arguments = std::move(uplink), .folder = bbs.root},
      output_to(log_path));
  const std::optional<ExitStatus> status = child.wait_exit(kStep);
  return {status && status->exited && status->code == 0, read_whole_file(log_path).value_or("")};
}

TEST(League, AHubAndTwoLeavesFromTheExampleFilesTradeBoards) {
  TempFolder world;
  const int hub_port = free_ports(1)[0];
  const std::string uplink = "21:1/100@examplenet";
  const std::vector<Bbs> bbses = {
      {"hub",
       world.file("hub"),
       {{"hub.example.org:24554", "127.0.0.1:" + std::to_string(hub_port)},
        {"iport 24554", "iport " + std::to_string(hub_port)},
        {"bindaddr 0.0.0.0", "bindaddr 127.0.0.1"}}},
      {"leaf",
       world.file("east"),
       {{"hub.example.org:24554", "127.0.0.1:" + std::to_string(hub_port)}}},
      {"leaf",
       world.file("west"),
       {{"hub.example.org:24554", "127.0.0.1:" + std::to_string(hub_port)},
        // Its own address, where the leaf's files name it (the league's nodes line
        // names both leaves already).
        {"address = 21:1/101", "address = 21:1/102"},
        {"address 21:1/101@", "address 21:1/102@"},
        {"AKA 21:1/101", "AKA 21:1/102"},
        {" 21:1/101 MSG ", " 21:1/102 MSG "},
        {"EAST-SESSION", "WEST-SESSION"},
        {"EAST-PACKETS", "WEST-PACKETS"}}},
  };
  const std::vector<std::string> players[] = {
      {"Hank Hub", "Hilda Hub"}, {"Erin East", "Ed East"}, {"Wes West", "Wanda West"}};
  for (std::size_t i = 0; i < bbses.size(); ++i) {
    const Bbs& bbs = bbses[i];
    // The folders the README has a sysop make.
    for (const char* part :
         {"etc", "log", "door", "spool/inb", "spool/insecure", "spool/outb", "spool/partial",
          "spool/tmp", "spool/msg/bad", "spool/msg/crapsleague"}) {
      fs::create_directories(bbs.folder(part));
    }
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"/usr/local/games/craps", CRAPS_BINARY}, {"/usr/bin/crashmail", installed("crashmail")},
        {"/usr/sbin/binkd", installed("binkd")},  {"/etc/crashmail", bbs.folder("etc")},
        {"/etc/binkd", bbs.folder("etc")},        {"/var/spool/ftn", bbs.folder("spool")},
        {"/var/log/binkd", bbs.folder("log")},    {"/var/log/ftn", bbs.folder("log")},
        {"/opt/craps", bbs.folder("door")},
    };
    install_example(bbs, "crashmail.prefs", "etc/crashmail.prefs", paths);
    install_example(bbs, "binkd.cfg", "etc/binkd.cfg", paths);
    install_example(bbs, "binkd.inc", "etc/binkd.inc", paths);
    install_example(bbs, "LEAGUE.CFG", "door/LEAGUE.CFG", paths);
    install_example(bbs, "league-sync", "league-sync", paths);
    world.write(bbs.folder("door/CRAPSUSR.DAT").substr(world.path().size() + 1),
                stored_record(players[i][0], "12-21-2026", " " + std::to_string(300 + 10 * i)) +
                    stored_record(players[i][1], "12-21-2026", " " + std::to_string(100 + i)));
  }
  if (HasFailure()) return;
  const Bbs &hub = bbses[0], &east = bbses[1], &west = bbses[2];

  // Each door's signing key, and every door's key line in every door's LEAGUE.CFG, as the
  // league's sysops exchange them.
  sign_league({hub.folder("door"), east.folder("door"), west.folder("door")});

  // The hub's binkd as Debian's service runs it, for the whole exchange.
  auto mailer =
      std::make_unique<HeadlessProgram>(ProgramRun{.program = installed("binkd"),
                                                   .arguments = {hub.folder("etc/binkd.cfg"), "-q"},
                                                   .folder = hub.root});
  for (int tries = 0; !accepts_connections(hub_port); ++tries) {
    ASSERT_LT(tries, 500) << "the hub's binkd does not listen:\n"
                          << read_whole_file(hub.folder("log/binkd.log")).value_or("");
    usleep(20000);
  }

  // Each leaf's board reaches the hub with its poll, and the other leaf with that leaf's
  // next poll after the hub has tossed it.
  const std::pair<const Bbs*, bool> turns[] = {
      {&east, true}, {&hub, false}, {&west, true}, {&hub, false}, {&east, true}};
  for (const auto& [bbs, polls] : turns) {
    const Sync sync = league_sync(*bbs, polls ? std::vector{uplink} : std::vector<std::string>{});

    EXPECT_TRUE(sync.ok) << bbs->root << ":\n"
                         << sync.said
                         << read_whole_file(bbs->folder("log/crashmail.log")).value_or("");
    EXPECT_EQ(sync.said, "") << "league-sync speaks although all went well";
  }
  for (const Bbs& bbs : bbses) {
    SCOPED_TRACE(bbs.root);
    const std::string bulletin = read_whole_file(bbs.folder("door/LEAGUE.BBS")).value_or("");
    EXPECT_THAT(bulletin, ::testing::ContainsRegex(" #1\\) Wes West +320  Leaf BBS *\r\n"
                                                   " #2\\) Erin East +310  Leaf BBS *\r\n"
                                                   " #3\\) Hank Hub +300  League Hub *\r\n"
                                                   " #4\\) Wanda West +102  Leaf BBS *\r\n"
                                                   " #5\\) Ed East +101  Leaf BBS *\r\n"));
  }

  // A fourth board, forged under the hub's address, dropped into East's inbound: the tosser
  // takes it into the area, and the door takes none of it.
  std::ofstream(east.folder("spool/inb/0badf00d.pkt"), std::ios::binary)
      << echomail_packet(100, 101, "EAST-PACKETS", "CRAPSLEAGUE", forged_board(100, "CRAPSLG"));
  run_logged(installed("crashmail"), {"TOSS", "SETTINGS", east.folder("etc/crashmail.prefs")},
             east.root, "toss.out");
  const std::string said = run_logged(CRAPS_BINARY, {"--html", "scores.html", "--league-import"},
                                      east.folder("door"), "import-forged.out");
  std::smatch forged;
  ASSERT_TRUE(std::regex_search(said, forged,
                                std::regex("Forged: ([0-9]+\\.msg) under 21:1/100: "
                                           "its signature is not 21:1/100's")))
      << said << read_whole_file(east.folder("log/crashmail.log")).value_or("");
  EXPECT_THAT(said, HasSubstr("1 forged"));
  for (const char* shown :
       {"door/LEAGUE.BBS", "door/LEAGUE.SCR", "door/scores.html", "door/scores.inc.html"}) {
    const std::string text = read_whole_file(east.folder(shown)).value_or("");
    EXPECT_THAT(text, AllOf(HasSubstr("Wes West"), Not(HasSubstr("Fay Forger")))) << shown;
  }
  const std::string checked =
      run_logged(CRAPS_BINARY, {"--league-check"}, east.folder("door"), "check.out", 1);
  EXPECT_THAT(checked, HasSubstr("skipped " + forged[1].str() + ", board 42 of "));
  EXPECT_THAT(checked, HasSubstr(" under 21:1/100: forged: its signature is not 21:1/100's\n"));
  for (const Bbs* bbs : {&hub, &west}) {
    EXPECT_THAT(run_logged(CRAPS_BINARY, {"--league-check"}, bbs->folder("door"), "check.out"),
                HasSubstr("All well."));
  }

  // With the hub's mailer gone, binkd's poll still exits 0: league-sync reads its log.
  // The daemon's own children (its client manager) go with it.
  const pid_t mailer_group = mailer->pid();
  mailer->kill_and_reap();
  for (int tries = 0; !running_in_group(mailer_group).empty(); ++tries) {
    ASSERT_LT(tries, 500) << "binkd's process " << running_in_group(mailer_group).front()
                          << " outlives it";
    usleep(10000);
  }
  const Sync unreached = league_sync(east, {uplink});
  EXPECT_FALSE(unreached.ok);
  EXPECT_THAT(unreached.said,
              HasSubstr("league-sync: binkd poll of 21:1/100@examplenet failed: no session"));
  EXPECT_THAT(unreached.said, HasSubstr("Connection refused"));
  // A step that fails by its status is named too.
  unlink(west.folder("etc/crashmail.prefs").c_str());
  const Sync broken = league_sync(west, {uplink});
  EXPECT_FALSE(broken.ok);
  EXPECT_THAT(broken.said, HasSubstr("league-sync: crashmail SCAN failed: exit status"));
}

}  // namespace
}  // namespace craps::testing
