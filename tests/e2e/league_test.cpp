// Three BBSes in one league over a real FidoNet-technology network on this machine: a hub
// and two leaves, each with its own binkd on a loopback port (password sessions) and its
// own crashmail with the league's *.msg area. Each door exports its board, the tossers
// scan, each leaf's mailer polls the hub and both toss what came in, twice round so that
// what the hub forwards reaches the other leaf, and every door imports: each BBS's league
// bulletin then lists the players of all three.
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

// A program run to its end from a folder, its output kept in a file there.
std::string run_logged(const std::string& program, std::vector<std::string> arguments,
                       const std::string& folder, const std::string& log, int expected_status = 0) {
  const std::string log_path = folder + "/" + log;
  ChildProcess child({.program = program, .arguments = std::move(arguments), .folder = folder},
                     [path = log_path.c_str()] {
                       setsid();
                       const int out = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
                       const int in = open("/dev/null", O_RDONLY);
                       if (out < 0 || in < 0) _exit(125);
                       dup2(in, 0), dup2(out, 1), dup2(out, 2);
                     });
  const std::optional<ExitStatus> status = child.wait_exit(kStep);
  const std::string output = read_whole_file(log_path).value_or("");
  EXPECT_TRUE(status && status->exited && status->code == expected_status)
      << program << " in " << folder << " ended otherwise than with " << expected_status << ":\n"
      << output;
  return output;
}

struct Bbs {
  std::string name;
  int node;                // in net 21:1
  std::vector<int> links;  // the nodes it trades mail with
  std::string root;        // its folder
  int port = 0;            // its binkd's
  std::string address() const { return "21:1/" + std::to_string(node); }
  std::string folder(std::string_view part) const { return root + "/" + std::string(part); }
};

// A session password and a packet password for each pair of systems.
std::string password(int a, int b) {
  return "pw" + std::to_string(std::max(a, b));
}

std::string crashmail_prefs(const Bbs& bbs) {
  std::string prefs = "SYSOP \"" + bbs.name +
                      "\"\n"
                      "LOGFILE \"" +
                      bbs.folder("crashmail.log") +
                      "\"\n"
                      "LOGLEVEL 5\n"
                      "STATSFILE \"" +
                      bbs.folder("crashmail.stats") +
                      "\"\n"
                      "DUPEFILE \"" +
                      bbs.folder("crashmail.dupes") +
                      "\" 200\n"
                      "DUPEMODE BAD\n"
                      "INBOUND \"" +
                      bbs.folder("inbound") +
                      "\"\n"
                      "OUTBOUND \"" +
                      bbs.folder("outbound") +
                      "\"\n"
                      "TEMPDIR \"" +
                      bbs.folder("tmp") +
                      "\"\n"
                      "CREATEPKTDIR \"" +
                      bbs.folder("tmp") +
                      "\"\n"
                      "PACKETDIR \"" +
                      bbs.folder("outbound") +
                      "\"\n"
                      "DEFAULTZONE 21\n"
                      "MSG_HIGHWATER\n"
                      "AKA " +
                      bbs.address() +
                      "\n"
                      "DOMAIN \"testnet\"\n";
  std::string exports;
  for (const int link : bbs.links) {
    prefs += "NODE 21:1/" + std::to_string(link) + " \"\" \"" + password(bbs.node, link) + "\"\n";
    exports += " 21:1/" + std::to_string(link);
  }
  prefs += "AREA \"BAD\" " + bbs.address() + " MSG \"" + bbs.folder("bad") +
           "\"\n"
           "AREA \"CRAPSLEAGUE\" " +
           bbs.address() + " MSG \"" + bbs.folder("league") +
           "\"\n"
           "EXPORT" +
           exports + "\n";
  return prefs;
}

std::string binkd_config(const Bbs& bbs, const std::vector<const Bbs*>& links) {
  std::string config = "domain testnet " + bbs.folder("outbound") +
                       " 21\n"
                       "address " +
                       bbs.address() +
                       "@testnet\n"
                       "sysname \"" +
                       bbs.name +
                       "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
                       "nodeinfo 115200,TCP,BINKP\n"
                       "bindaddr 127.0.0.1\n"
                       "iport " +
                       std::to_string(bbs.port) +
                       "\n"
                       "inbound " +
                       bbs.folder("inbound") +
                       "\n"
                       "inbound-nonsecure " +
                       bbs.folder("insecure") +
                       "\n"
                       "temp-inbound " +
                       bbs.folder("partial") +
                       "\n"
                       "log " +
                       bbs.folder("binkd.log") + "\nloglevel 6\n";
  for (const Bbs* link : links) {
    config += "node " + link->address() + "@testnet 127.0.0.1:" + std::to_string(link->port) + " " +
              password(bbs.node, link->node) + "\n";
  }
  return config;
}

std::string league_config(const Bbs& bbs) {
  return "# Our part in the test league\n"
         "league = LOOPLG\n"
         "epoch = 2026-12\n"
         "address = " +
         bbs.address() +
         "\n"
         "bbs = " +
         bbs.name +
         "\n"
         "area = CRAPSLEAGUE\n"
         "messages = " +
         bbs.folder("league") +
         "\n"
         "nodes = 21:1/100 21:1/101 21:1/102\n"
         "ansi_bulletin = LEAGUE.SCR\n"
         "plain_bulletin = LEAGUE.BBS\n";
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

TEST(League, ThreeBbsesTradeBoardsOverBinkdAndCrashmail) {
  const std::string binkd = installed("binkd"), crashmail = installed("crashmail");
  TempFolder world;
  std::vector<Bbs> bbses = {{"Hub Central", 100, {101, 102}, world.file("hub")},
                            {"Leaf East", 101, {100}, world.file("east")},
                            {"Leaf West", 102, {100}, world.file("west")}};
  const std::vector<std::string> players[] = {
      {"Hank Hub", "Hilda Hub"}, {"Erin East", "Ed East"}, {"Wes West", "Wanda West"}};
  const std::vector<int> ports = free_ports(bbses.size());
  for (std::size_t i = 0; i < bbses.size(); ++i) bbses[i].port = ports[i];
  for (std::size_t i = 0; i < bbses.size(); ++i) {
    const Bbs& bbs = bbses[i];
    for (const char* part :
         {"inbound", "insecure", "outbound", "partial", "tmp", "bad", "league", "door"}) {
      fs::create_directories(bbs.folder(part));
    }
    std::vector<const Bbs*> links;
    for (const Bbs& other : bbses) {
      if (std::find(bbs.links.begin(), bbs.links.end(), other.node) != bbs.links.end()) {
        links.push_back(&other);
      }
    }
    world.write(bbs.folder("crashmail.prefs").substr(world.path().size() + 1),
                crashmail_prefs(bbs));
    world.write(bbs.folder("binkd.cfg").substr(world.path().size() + 1), binkd_config(bbs, links));
    const std::string door = bbs.folder("door").substr(world.path().size() + 1);
    world.write(door + "/LEAGUE.CFG", league_config(bbs));
    world.write(door + "/CRAPSUSR.DAT",
                stored_record(players[i][0], "12-21-2026", " " + std::to_string(300 + 10 * i)) +
                    stored_record(players[i][1], "12-21-2026", " " + std::to_string(100 + i)));
  }

  std::vector<std::string> doors;
  for (const Bbs& bbs : bbses) doors.push_back(bbs.folder("door"));
  sign_league(doors);

  // Every BBS's mailer answers on its own port for the whole exchange.
  std::vector<std::unique_ptr<HeadlessProgram>> mailers;
  for (const Bbs& bbs : bbses) {
    mailers.push_back(std::make_unique<HeadlessProgram>(ProgramRun{
        .program = binkd, .arguments = {"-s", bbs.folder("binkd.cfg")}, .folder = bbs.root}));
  }
  for (const Bbs& bbs : bbses) {
    for (int tries = 0; !accepts_connections(bbs.port); ++tries) {
      ASSERT_LT(tries, 500) << bbs.name << "'s binkd does not listen:\n"
                            << read_whole_file(bbs.folder("binkd.log")).value_or("");
      usleep(20000);
    }
  }

  const auto each = [&](auto&& step) {
    for (const Bbs& bbs : bbses) step(bbs);
  };
  const auto crashmail_does = [&](std::string_view what) {
    return [&, what = std::string(what)](const Bbs& bbs) {
      run_logged(crashmail, {what, "SETTINGS", bbs.folder("crashmail.prefs")}, bbs.root,
                 "crashmail.out");
    };
  };
  each([&](const Bbs& bbs) {
    const std::string said =
        run_logged(CRAPS_BINARY, {"--league-export"}, bbs.folder("door"), "export.out");
    EXPECT_THAT(said, HasSubstr("2.msg"));
  });
  each(crashmail_does("SCAN"));
  // Each session's packets are tossed before the next session: packets that crashmail made
  // in the same second can share a name, and binkd takes a second file of the same name,
  // size and time for one it already has.
  for (int round = 1; round <= 2; ++round) {
    for (const Bbs& leaf : std::span(bbses).subspan(1)) {
      run_logged(binkd, {"-p", "-P", "21:1/100@testnet", leaf.folder("binkd.cfg")}, leaf.root,
                 "poll.log");
      crashmail_does("TOSS")(leaf);
      crashmail_does("TOSS")(bbses[0]);  // the hub stores the leaf's board and forwards it
    }
  }
  each([&](const Bbs& bbs) {
    const std::string said =
        run_logged(CRAPS_BINARY, {"--league-import"}, bbs.folder("door"), "import.out");
    SCOPED_TRACE(bbs.name + " said:\n" + said + "\nhub's crashmail:\n" +
                 read_whole_file(bbses[0].folder("crashmail.log")).value_or(""));
    EXPECT_THAT(said, HasSubstr("3 boards, 6 players ranked"));
    EXPECT_THAT(said, HasSubstr("0 unreadable"));
    EXPECT_THAT(said, HasSubstr("0 forged"));
    EXPECT_THAT(said, ::testing::ContainsRegex("signed\n.*signed\n"));  // both others' boards
    const std::string bulletin = read_whole_file(bbs.folder("door/LEAGUE.BBS")).value_or("");
    EXPECT_THAT(bulletin, ::testing::ContainsRegex(" #1\\) Wes West +320  Leaf West *\r\n"
                                                   " #2\\) Erin East +310  Leaf East *\r\n"
                                                   " #3\\) Hank Hub +300  Hub Central *\r\n"
                                                   " #4\\) Wanda West +102  Leaf West *\r\n"
                                                   " #5\\) Ed East +101  Leaf East *\r\n"));
  });

  // A fourth board, forged under the hub's address, dropped into East's inbound: the tosser
  // takes it into the area, and the door takes none of it.
  const Bbs& east = bbses[1];
  std::ofstream(east.folder("inbound/0badf00d.pkt"), std::ios::binary)
      << echomail_packet(100, 101, password(100, 101), "CRAPSLEAGUE", forged_board(100, "LOOPLG"));
  crashmail_does("TOSS")(east);
  const std::string said = run_logged(CRAPS_BINARY, {"--html", "scores.html", "--league-import"},
                                      east.folder("door"), "import-forged.out");
  std::smatch forged;
  ASSERT_TRUE(std::regex_search(said, forged,
                                std::regex("Forged: ([0-9]+\\.msg) under 21:1/100: "
                                           "its signature is not 21:1/100's")))
      << said << read_whole_file(east.folder("crashmail.log")).value_or("");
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
  for (const Bbs& bbs : {bbses[0], bbses[2]}) {
    EXPECT_THAT(run_logged(CRAPS_BINARY, {"--league-check"}, bbs.folder("door"), "check.out"),
                HasSubstr("All well."));
  }
  for (auto& mailer : mailers) mailer->kill_and_reap();
}

}  // namespace
}  // namespace craps::testing
