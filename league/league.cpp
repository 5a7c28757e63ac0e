// The league's two commands: the export of this BBS's board and the import of everyone's.
#include "league/league.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "common/command_failure.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/version.h"
#include "game/player_file.h"
#include "game/score_page.h"
#include "game/scoreboard.h"
#include "league/stored_message.h"

namespace craps {

namespace {

constexpr std::size_t kMaxMessageLine = 1024;
// A board of kMaxBoardPlayers lines is a small fraction of this; a message past it is junk.
constexpr std::uint64_t kMaxMessageText = 64ull << 20;
// How many taken numbers write_new_message steps over before it passes the next EEXIST on as a
// failure.
constexpr int kNameAttempts = 1000;
constexpr std::size_t kBulletinName = kPlayerNameLength, kBulletinBbs = 25, kBulletinAddress = 24;
constexpr std::string_view kMsgIdKludge = "\x01MSGID: ";

// A league command's failure, with the step it stopped at for the sysop.
[[noreturn]] void fail_at(const std::string& step, const IoError& error) {
  // Marked noreturn so that functions with a result may end in a call to it from their catch
  // blocks.
  throw CommandFailed{step + ": " + std::strerror(error.error_number)};
}

std::string in_folder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // "mail" and "mail/" both give "mail/5.msg", and an empty folder gives the bare name.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

// The number of a message file's name, N.msg in any letter case.
std::optional<std::uint64_t> message_number(std::string_view name) {
  // Five characters are the least that leave a digit in front of ".msg". Nine digits at most keep
  // stoull in range, so "12.MSG" gives 12 and a longer number is no message.
  if (name.size() < 5 || upper_case(name.substr(name.size() - 4)) != ".MSG") return std::nullopt;
  const std::string_view digits = name.substr(0, name.size() - 4);
  if (!all_digits(digits) || digits.size() > 9) return std::nullopt;
  return std::stoull(std::string(digits));
}

// The area's messages in number order, without 1.msg: the tosser keeps its mark there.
std::vector<std::pair<std::uint64_t, std::string>> area_messages(Files& files,
                                                                 std::string_view folder) {
  std::vector<std::pair<std::uint64_t, std::string>> messages;
  for (std::string& name : files.list(folder)) {
    const auto number = message_number(name);
    if (number && *number > 1) messages.emplace_back(*number, std::move(name));
  }
  // The number decides, and the name only between spellings of one number, such as 5.msg and
  // 005.msg. write_new_message takes the last entry for the highest number, and read_area meets
  // the boards in this order.
  std::sort(messages.begin(), messages.end());
  return messages;
}

// This BBS's players, richest first, as the scoreboard would rank them, at most a board's
// worth. Read under the player file's lock, as a visit reads it.
std::vector<RankedPlayer> own_players(Files& files) {
  std::vector<RankedPlayer> players;
  // Ranks what has been gathered and cuts it to 1000. A player cut here has 1000 ahead of him
  // already, and later records can only push him further down, so no one who belongs on the board
  // is lost.
  const auto keep_the_richest = [&players] {
    rank_richest_first(players);
    if (players.size() > kMaxBoardPlayers) players.resize(kMaxBoardPlayers);
  };
  // Held until the function returns, over the whole scan. It is declared before the file, so the
  // file is closed first and the lock given up after it.
  PlayerFileLock lock(files);
  File file = open_player_file_for_reading(files);
  scan_players(file, [&](std::string_view bytes) {
    const PlayerRecord record = PlayerRecord::from_bytes(bytes);
    const std::string name(without_blanks(field_text(record.name)));
    // A board line must name its player, and other BBSes read only number text.
    if (name.empty()) return true;
    // The money text is made anew from the parsed value instead of being copied from the record,
    // so the text sent and the amount ranked come from the same number.
    const float amount = parse_number(field_text(record.money_text));
    players.push_back({controls_and_c1_as_blanks(name),
                       std::string(without_blanks(format_number(amount))), amount});
    // Ranking a part keeps record order among equals, so memory stays bounded.
    if (players.size() >= 2 * kMaxBoardPlayers) keep_the_richest();
    return true;
  });
  keep_the_richest();
  return players;
}

std::string iso_date(const LocalTime& time) {
  // The remainders hold the year to four digits and month and day to two, the ten-character form
  // that is_date asks for when another BBS reads the header.
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", time.year % 10000, time.month % 100,
                time.day % 100);
  return text.data();
}

// Unique for years: the seconds since 1970 and the seq's last bits, should two exports
// fall in one second.
std::string msgid_serial(const LocalTime& time, std::uint64_t seq) {
  // The seconds move up four bits to make room for the last four bits of the seq, and the low 32
  // bits are printed. Second 1000 with seq 18 gives 1000 * 16 + 2 = 16002, "00003e82". The
  // seconds' 28 bits come round again after about eight and a half years.
  const std::uint64_t seconds = static_cast<std::uint64_t>(time.day_number) * 86400 +
                                time.hour * 3600 + time.minute * 60 + time.second;
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%08x",
                static_cast<unsigned>((seconds << 4 | (seq & 15)) & 0xFFFFFFFF));
  return text.data();
}

// The next seq, counted on in LEAGUE.SEQ before the message is written: a failed write
// then only skips a number, and no two boards of this BBS ever share one.
std::uint64_t next_seq(Files& files) {
  // Without a file the count starts at 0, so the first board gets seq 1.
  std::uint64_t last = 0;
  if (files.exists(kLeagueSeqFile)) {
    File file(files, kLeagueSeqFile, FileMode::kRead);
    std::string text(32, '\0');
    text.resize(file.read_at(0, text));
    // Only the first line counts. With no line end find_first_of gives npos, and the minimum turns
    // that into the whole text.
    const std::string_view digits = without_blanks(
        std::string_view(text).substr(0, std::min(text.size(), text.find_first_of("\r\n"))));
    // A damaged file stops the export instead of starting again at 1: members keep the board with
    // the highest seq, so boards numbered from 1 would lose to the ones they already hold.
    if (!all_digits(digits) || digits.size() > 18) {
      throw CommandFailed{std::string(kLeagueSeqFile) + " does not hold a number"};
    }
    last = std::stoull(std::string(digits));
  }
  ReplacedFile file(files, kLeagueSeqFile, ".new");
  file.append(std::to_string(last + 1) + "\r\n");
  // Committed before the number is returned, so the caller gets only a seq that has been counted.
  file.commit();
  return last + 1;
}

std::vector<std::string> message_text(const LeagueConfig& config, const Board& board,
                                      const std::string& serial, const SecretKey* key) {
  // The order of lines is the one read_board_message expects: kludges and signature first, then
  // the board's header as the first other line. CHRS has its \x01 in a literal of its own because
  // C is a hex digit, and "\x01C" would be read as the single byte 0x1C.
  std::vector<std::string> lines = {"\x01MSGID: " + config.address.text() + " " + serial,
                                    "\x01"
                                    "CHRS: CP437 2"};
  const std::vector<std::string> board_text = board_lines(board);
  // Signed are just the lines of board_lines, header first. The kludges, the tear line and the
  // Origin line stay outside, so the signature does not cover the BBS's name.
  if (key != nullptr) {
    SignedText signed_text;
    for (const std::string& line : board_text) signed_text.add_line(line);
    lines.push_back(signature_line(signed_text.sign(*key)));
  }
  lines.insert(lines.end(), board_text.begin(), board_text.end());
  // The leading "---" is also what ends the player lines in BoardReader, so a board without it or
  // the Origin line counts as cut short.
  lines.push_back("--- " + name_and_version());
  // An Origin line has 79 characters at most; the name gives way.
  const std::string address = " (" + config.address.text() + ")";
  const std::string prefix = " * Origin: ";
  // The minimum keeps the unsigned subtraction from wrapping when the address alone fills the
  // line. The prefix has 11 characters and " (1:2/3)" has 8, which leaves 60 for the name.
  const std::size_t room = 79 - std::min<std::size_t>(79, prefix.size() + address.size());
  lines.push_back(prefix + config.bbs.substr(0, std::min(room, config.bbs.size())) + address);
  return lines;
}

// Writes the message as the area's next number, never over another message and never as
// 1.msg; a tosser writing at the same moment takes the number first and this one moves on.
std::string write_new_message(Files& files, std::string_view folder, const std::string& bytes) {
  std::uint64_t number = 2;
  const auto messages = area_messages(files, folder);
  // The list is sorted, so its last entry has the highest number: with 7.msg last, the first try
  // is 8. An empty area starts at 2.
  if (!messages.empty()) number = std::max<std::uint64_t>(number, messages.back().first + 1);
  for (int attempt = 0;; ++attempt, ++number) {
    const std::string name = std::to_string(number) + ".msg";
    const std::string path = in_folder(folder, name);
    // Kept outside the try blocks so that the open file passes from the creating step to the
    // writing step, and can be closed before it is removed.
    std::optional<File> file;
    try {
      file.emplace(files, path, FileMode::kCreateNew);
    } catch (const IoError& error) {
      // Only a taken name moves on to the next number. Any other error, or one more taken name
      // after 1000 of them, goes up to the caller.
      if (error.error_number != EEXIST || attempt == kNameAttempts) throw;
      continue;
    }
    try {
      file->write_at(0, bytes);
      // The bytes are synced before the folder entry, and the name is returned only after both, so
      // a reported export has gone through each step.
      file->sync();
      files.sync_folder(path);
    } catch (const IoError&) {
      // A tosser must never send half a board on.
      file.reset();
      try {
        files.remove(path);
      } catch (const IoError&) {
      }
      // Rethrows the error of the write. A failure to remove the file was swallowed just above, so
      // it cannot take that error's place.
      throw;
    }
    return name;
  }
}

// Serialises the league's commands with each other; a visit never takes it.
File take_league_lock(Files& files) {
  // The caller must keep the returned File for as long as the command works. This lock comes first
  // and the player file's lock is taken inside it; a path that took them the other way round could
  // deadlock.
  File lock(files, kLeagueLockFile, FileMode::kReadWrite);
  lock.lock(kPlayerLockWait);
  return lock;
}

std::string count_of(std::size_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what);
}

// "1 player", "2 players": the noun, with an s for any count but one, then the rest.
std::string count_of(std::size_t count, std::string_view noun, std::string_view rest) {
  return count_of(count, std::string(noun) + (count == 1 ? "" : "s") + std::string(rest));
}

// The secret key of LEAGUE.KEY, checked against this BBS's key line; nullopt when neither
// is there and the board goes out unsigned.
std::optional<SecretKey> load_secret_key(Files& files, const LeagueConfig& config) {
  const std::string name(kLeagueKeyFile);
  // Null when the league file has no key line for this BBS. Both being absent is a valid unsigned
  // set-up, but a key line without a key file is refused: members with that line would count the
  // unsigned board as forged.
  const PublicKey* own = config.key_of(config.address);
  if (!files.exists(kLeagueKeyFile)) {
    if (own == nullptr) return std::nullopt;
    throw CommandFailed{std::string(kLeagueFile) + " gives a key for this BBS (" +
                        config.address.text() + ") but there is no " + name + "; nothing exported"};
  }
  // One byte more than a key has, so that a file that is too long yields more bytes than a key and
  // does not pass for one cut to size.
  std::string bytes(kSecretKeySize + 1, '\0');
  try {
    File file(files, kLeagueKeyFile, FileMode::kRead);
    const std::uint32_t mode = file.permissions();
    // The mask 077 picks the rights of group and others: mode 0640 leaves 040 and is refused, 0600
    // leaves 0. The test stands before the read, so a refused file's bytes are not fetched.
    if ((mode & 077) != 0) {
      std::array<char, 8> octal{};
      std::snprintf(octal.data(), octal.size(), "%04o", static_cast<unsigned>(mode & 07777));
      throw CommandFailed{name + " may be read by others than its owner (mode " + octal.data() +
                          "); chmod 600 " + name + " and make a new key if others read it; " +
                          "nothing exported"};
    }
    bytes.resize(file.read_at(0, bytes));
  } catch (const IoError& error) {
    fail_at("cannot read " + name, error);
  }
  std::optional<SecretKey> key = SecretKey::from_file_bytes(bytes);
  std::fill(bytes.begin(), bytes.end(), '\0');
  if (!key) {
    throw CommandFailed{name + " does not hold a league key (" + std::to_string(kSecretKeySize) +
                        " bytes as --league-keygen writes them); nothing exported"};
  }
  // Members verify against the key line, so signing with a different key would make each board
  // look forged to them. With no key line here the key is used as it is.
  if (own != nullptr && !(key->public_key() == *own)) {
    throw CommandFailed{name + " is not the key " + std::string(kLeagueFile) + " gives for " +
                        config.address.text() + "; nothing exported"};
  }
  return key;
}

std::string export_board(Platform& platform, const LeagueConfig& config) {
  Files& files = platform.files();
  // Names the stage under way and is set anew before each one, so that the single catch at the end
  // can tell the sysop where it stopped. A new stage needs its own text.
  std::string step = "cannot take " + std::string(kLeagueLockFile);
  try {
    File lock = take_league_lock(files);
    // The key is checked and the players are read before next_seq runs, so a bad key or an
    // unreadable player file uses up no number.
    const std::optional<SecretKey> key = load_secret_key(files, config);
    step = "cannot read the player file";
    // The 0 only holds the seq's place until next_seq fills it in below. The subject, the serial
    // and the signed header line all carry the seq, so encoding has to wait for it.
    Board board{{config.league, config.epoch, config.address, 0, iso_date(platform.now())},
                own_players(files)};
    step = "cannot count on in " + std::string(kLeagueSeqFile);
    board.header.seq = next_seq(files);
    const std::string bytes = encode_message(
        MessageHeader{
            .from = std::string(kProgramName),
            .to = "All",
            .subject = "League " + config.league + " board " + std::to_string(board.header.seq),
            .date_time = message_date_time(platform.now()),
            .orig_node = config.address.node,
            .orig_net = config.address.net,
            .orig_zone = config.address.zone,
            .orig_point = config.address.point,
            .attribute = kAttributeLocal,
        },
        message_text(config, board, msgid_serial(platform.now(), board.header.seq),
                     key ? &*key : nullptr));
    step = "cannot write a message in " + config.messages;
    // If this fails the seq stays spent, and the next export goes out with a higher one.
    const std::string name = write_new_message(files, config.messages, bytes);
    std::ostringstream out;
    out << "Exported board " << board.header.seq << " of league " << config.league << ", epoch "
        << config.epoch << ": " << count_of(board.players.size(), "player", "") << ", as "
        << in_folder(config.messages, name) << " in area " << config.area
        << (key ? ", signed" : ", unsigned (no " + std::string(kLeagueKeyFile) + ")") << "\n";
    return out.str();
  } catch (const IoError& error) {
    fail_at(step, error);
  }
}

// What an import or check says of a member without a key line.
std::string unsigned_note(const LeagueConfig& config, const FtnAddress& member) {
  // Empty for a member with a key line, whose board either passed the signature check or was
  // skipped. The note therefore speaks of the league file and not of what the message held.
  if (config.key_of(member) != nullptr) return "";
  return ", unsigned (no key line in " + std::string(kLeagueFile) + ")";
}

void report_board(std::ostream& out, const LeagueConfig& config, const std::string& address,
                  const MessageBoard& board, bool own) {
  const BoardReading& reading = board.reading;
  out << "  " << address << " " << board.bbs << ": ";
  if (own) {
    out << "this BBS";
  } else {
    out << "board " << reading.board.header.seq << " of " << reading.board.header.date << " in "
        << board.file;
  }
  out << ", " << count_of(reading.board.players.size(), "player", "");
  if (reading.absurd > 0) out << ", " << count_of(reading.absurd, "absurd amount", " dropped");
  if (reading.capped > 0) {
    out << ", " << count_of(reading.capped, "line", " past ") << kMaxBoardPlayers << " not read";
  }
  if (!own) out << (board.verified ? ", signed" : unsigned_note(config, reading.board.header.node));
  out << "\n";
}

void report_import(std::ostream& out, const LeagueConfig& config, const AreaReading& area,
                   const MessageBoard& own, const LeagueTop& top) {
  const NewestBoards& newest = area.newest;
  // The 1 added is this BBS's own board: read_board_message skips boards with its address, so
  // NewestBoards does not hold one.
  out << "League " << config.league << ", epoch " << config.epoch << ": "
      << count_of(newest.boards().size() + 1, "board", "") << ", "
      << count_of(top.players, "player", " ranked") << "\n";
  report_board(out, config, config.address.text(), own, true);
  std::set<std::string> listed;
  for (const FtnAddress& node : config.nodes) {
    const std::string address = node.text();
    // A node that stands twice in the league file is reported once, and this BBS already has its
    // line above.
    if (node == config.address || !listed.insert(address).second) continue;
    const auto found = newest.boards().find(address);
    if (found == newest.boards().end()) {
      out << "  " << address << ": no board yet" << unsigned_note(config, node) << "\n";
    } else {
      report_board(out, config, address, found->second, false);
    }
  }
  out << "Skipped: " << count_of(area.skipped_for(NoBoard::kOwn), "of this BBS") << ", "
      << count_of(newest.older(), "older") << ", "
      << count_of(newest.same_seq(), "repeating a board's seq") << ", "
      << count_of(area.skipped_for(NoBoard::kOtherLeague), "of another league or epoch") << ", "
      << count_of(area.skipped_for(NoBoard::kNotInLeague), "from outside the league") << ", "
      << count_of(area.skipped_for(NoBoard::kBroken), "cut short or broken") << ", "
      << count_of(area.skipped_for(NoBoard::kForged), "forged") << ", "
      << count_of(area.skipped_for(NoBoard::kUnreadable), "unreadable or no board") << "\n";
  // The faults hold broken boards and ones from outside the league as well; those appear only in
  // the counts above, while a forged one is named with its file and the reason.
  for (const AreaReading::Skip& skip : area.faults) {
    if (skip.message.why == NoBoard::kForged) {
      // Reading claimed needs no test here, because read_board_message gives kForged only after
      // the header has parsed, and passes that header along.
      out << "Forged: " << skip.file << " under " << skip.message.claimed->node.text() << ": "
          << skip.message.detail << "\n";
    }
  }
  if (top.repeated > 0) out << count_of(top.repeated, "repeated name", " dropped") << "\n";
  out << "Wrote " << config.ansi_bulletin << " and " << config.plain_bulletin << "\n";
}

// The league's part of the scoreboard page, as this import ranked it.
LeagueTable league_table_of(const LeagueConfig& config, const LeagueTop& top,
                            const std::vector<LastHeard>& heard) {
  LeagueTable table{config.league, config.epoch, config.bbs, {}, {}};
  // Each place is copied, also those that rank_league left at their defaults because too few
  // players were ranked.
  for (const LeagueSlot& slot : top.places) {
    table.top.push_back({slot.name, std::string(without_blanks(slot.money_text)), slot.bbs});
  }
  for (const LastHeard& member : heard) {
    table.members.push_back({member.address, member.bbs, member.date});
  }
  return table;
}

std::string import_boards(Platform& platform, const LeagueConfig& config,
                          const std::string& page_path) {
  Files& files = platform.files();
  std::string step = "cannot take " + std::string(kLeagueLockFile);
  try {
    File lock = take_league_lock(files);
    step = "cannot list the messages in " + config.messages;
    const AreaReading area = read_area(files, config);
    step = "cannot read the player file";
    MessageBoard own;
    // The own board comes straight from the player file and not from an exported message, so
    // today's amounts are ranked. Its seq 0 and empty date are not shown: the report says "this
    // BBS", and last_heard takes the date from the area.
    own.reading.board = {{config.league, config.epoch, config.address, 0, ""}, own_players(files)};
    own.reading.whole = true;
    own.bbs = config.bbs;
    const LeagueTop top = rank_league(own, area.newest, config.nodes);
    const std::vector<LastHeard> heard = last_heard(config, area);
    step = "cannot write the league bulletins";
    write_bulletin_files(files, config.ansi_bulletin, config.plain_bulletin,
                         league_bulletin_lines(top, heard));
    // The table must be stored before the page is published, since the page is made from the table
    // on disk and would otherwise show the import before this one.
    step = "cannot write " + std::string(kLeagueTableFile);
    const LeagueTable table = league_table_of(config, top, heard);
    write_league_table(files, table);
    // An empty path means that no page was asked for. own_players has given up the player file's
    // lock by now, so publish_score_page is free to take a lock of its own.
    if (!page_path.empty()) {
      step = "cannot write the scoreboard page " + page_path;
      publish_score_page(files, {page_path, config.bbs, page_time(platform.now())});
    }
    std::ostringstream out;
    // Put together last because it tells of files written; a failed step leaves through the catch,
    // and no report claims success.
    report_import(out, config, area, own, top);
    if (!page_path.empty())
      out << "Wrote " << page_path << " and " << fragment_path(page_path) << "\n";
    return out.str();
  } catch (const IoError& error) {
    fail_at(step, error);
  }
}

// A new key pair, the secret half written where no file is; the public line printed.
std::string make_key(Platform& platform, const LeagueConfig& config) {
  Files& files = platform.files();
  const std::string name(kLeagueKeyFile);
  const std::string refused = name + " exists already; a second key would leave every member's " +
                              "key line for this BBS wrong. Nothing written";
  // Stops before any secret is drawn. A file that turns up after this test is caught by the
  // exclusive creation below, which ends in the same message.
  if (files.exists(kLeagueKeyFile)) throw CommandFailed{refused};
  std::array<unsigned char, kKeySeedSize> seed{};
  // Tells the handler whose file it is looking at: true only once this call has made LEAGUE.KEY
  // itself.
  bool created = false;
  try {
    platform.secret_random(seed);
    const SecretKey key = SecretKey::from_seed(seed);
    std::fill(seed.begin(), seed.end(), 0);
    const std::span<const unsigned char> secret = key.bytes();
    {
      // The inner block closes the file before the folder is synced, and created is set directly
      // after the opening, so a failed write or sync is known to concern a file made here.
      File file(files, kLeagueKeyFile, FileMode::kCreatePrivate);
      created = true;
      file.write_at(0,
                    std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));
      file.sync();
    }
    // The line is printed only once the key is sure to outlast a power cut.
    files.sync_folder(kLeagueKeyFile);
    return "key " + config.address.text() + " = " + public_key_text(key.public_key()) + "\n";
  } catch (const IoError& error) {
    std::fill(seed.begin(), seed.end(), 0);
    // EEXIST before the creation means that another process made a key first. Its file must be
    // left alone, so removal below depends on created.
    if (error.error_number == EEXIST && !created) throw CommandFailed{refused};
    // A key cut short would only sign boards that every member drops.
    if (created) {
      try {
        files.remove(kLeagueKeyFile);
      } catch (const IoError&) {
      }
    }
    fail_at("cannot write " + name, error);
  }
}

// Runs a league command on the league file, when it reads.
template <typename Command>
std::string run_on_league_file(Platform& platform, Command&& command) {
  // The four commands all start here, so they can count on a league file that was read without
  // error; a faulty one ends as kWrongSetUp before the command runs.
  const auto config = read_league_file(platform.files());
  if (const auto* error = std::get_if<LeagueFileError>(&config)) {
    throw CommandFailed{error->text, CommandFailed::Kind::kWrongSetUp};
  }
  return command(platform, std::get<LeagueConfig>(config));
}

// The check's lines; with a fault among them, they are the report of a failed command.
std::string check_league(Platform& platform, const LeagueConfig& config) {
  LeagueCheck check;
  try {
    check = check_area(config, read_area(platform.files(), config), platform.now());
  } catch (const IoError& error) {
    fail_at("cannot list the messages in " + config.messages, error);
  }
  if (check.fault) {
    throw CommandFailed{"the league check found a fault (above)", CommandFailed::Kind::kNotDone,
                        check.text};
  }
  return check.text;
}

// The bulletin's text of a name or BBS from another BBS: no controls, a bounded width.
std::string column(std::string_view text, std::size_t width) {
  return controls_and_c1_as_blanks(blank_padded(text, width));
}

}  // namespace

// Tests a message in stages and returns the reason of the first that fails, so their order decides
// how a message is counted. A board of another league is set aside before sender and signature are
// looked at, and so is not taken for a forgery.
std::variant<MessageBoard, SkippedMessage> read_board_message(File& message,
                                                              const LeagueConfig& config) {
  std::string head(kMessageHeaderSize, '\0');
  // A short file leaves head short, and decode_header has to judge what was really read and not
  // the zeros of the buffer.
  head.resize(message.read_at(0, head));
  if (!decode_header(head)) return SkippedMessage{};
  MessageLines lines(message, kMaxMessageLine, kMaxMessageText);
  // The tosser's kludges come first; the MSGID names the BBS the board came from, and the
  // sender's signature stands among them.
  std::optional<FtnAddress> sender;
  std::optional<std::string> signature_text;
  int signatures = 0;
  std::optional<std::string> line;
  // Stops at the first line that is neither a kludge nor AREA:, which has to be the board's
  // header. If the text ends first, line is empty and the message holds no board.
  while ((line = lines.next()) && (line->starts_with(kKludgeMark) || line->starts_with("AREA:"))) {
    // Compared without the kludge's last character, so a signature line that lacks just that one
    // is still counted and then fails in parse_signature_line. Only the first text is kept; the
    // count alone is enough to refuse a second.
    if (line->starts_with(kSignatureKludge.substr(0, kSignatureKludge.size() - 1))) {
      if (++signatures == 1) signature_text = *line;
      continue;
    }
    if (!line->starts_with(kMsgIdKludge)) continue;
    std::string_view id = std::string_view(*line).substr(kMsgIdKludge.size());
    // Cuts the serial off at the blank and a domain at the '@': "1:2/3@net 00003e82" leaves
    // "1:2/3". Without either mark npos keeps the whole text.
    id = id.substr(0, id.find(' '));
    sender = parse_ftn_address(id.substr(0, id.find('@')));
  }
  if (!line) return SkippedMessage{};
  const std::optional<BoardHeader> header = parse_board_header(*line);
  if (!header) return SkippedMessage{};
  // Sends the parsed header along with the reason: read_area compares its seq for own boards, and
  // report_import names its node for forged ones.
  const auto skipped = [&](NoBoard why, std::string detail = {}) {
    return SkippedMessage{why, header, std::move(detail)};
  };
  if (header->league != config.league || header->epoch != config.epoch) {
    return skipped(NoBoard::kOtherLeague);
  }
  if (!sender) return skipped(NoBoard::kForged, "it has no MSGID naming its sender");
  // All four parts are compared, so a board from 1:2/3.1 cannot speak for 1:2/3.
  if (!(*sender == header->node)) {
    return skipped(NoBoard::kForged, "its MSGID names " + sender->text());
  }
  if (std::find(config.nodes.begin(), config.nodes.end(), header->node) == config.nodes.end()) {
    return skipped(NoBoard::kNotInLeague);
  }
  const PublicKey* key = config.key_of(header->node);
  SignedText signed_text;
  // The header line goes in first, as when message_text signs. A signature holds only for the same
  // lines in the same order.
  signed_text.add_line(*line);
  BoardReader reader(*header, key != nullptr ? &signed_text : nullptr);
  // Ends at the end of the text, at the Origin line or at a line that is no player line. The loop
  // does not tell which; whole does, below.
  while ((line = lines.next()) && reader.take(*line)) {
  }
  // The last value, verified, is set ahead of the check itself. Each failure below returns a
  // skipped message instead, so a board that is returned with it true has passed verify.
  MessageBoard board{std::move(reader.reading()), "", "", key != nullptr};
  if (!board.reading.whole || lines.cut()) return skipped(NoBoard::kBroken);
  // Without a key line a member's board is taken unsigned, and signature lines it may carry are
  // not looked at.
  if (key != nullptr) {
    const std::string member = header->node.text();
    if (signatures == 0) return skipped(NoBoard::kForged, "it is not signed");
    if (signatures > 1) return skipped(NoBoard::kForged, "it has two signature lines");
    const std::optional<Signature> signature = parse_signature_line(*signature_text);
    if (!signature) {
      return skipped(NoBoard::kForged, "its signature line is not base64 of 64 bytes");
    }
    if (!signed_text.verify(*signature, *key)) {
      return skipped(NoBoard::kForged, "its signature is not " + member + "'s");
    }
  }
  // Stands last so that a message under this BBS's own address must first pass the same tests as
  // others; otherwise a forged one could set own_newest and with it the date shown for this BBS.
  if (header->node == config.address) return skipped(NoBoard::kOwn);
  board.bbs = board.reading.origin.empty() ? header->node.text() : board.reading.origin;
  return board;
}

AreaReading read_area(Files& files, const LeagueConfig& config) {
  AreaReading area;
  for (const auto& [number, name] : area_messages(files, config.messages)) {
    // Starts as a plain skip, and the catch leaves it so: a message that cannot be read is
    // counted, and the rest of the area is still gone through.
    std::variant<MessageBoard, SkippedMessage> read = SkippedMessage{};
    try {
      File message(files, in_folder(config.messages, name), FileMode::kRead);
      read = read_board_message(message, config);
    } catch (const IoError&) {
      // A message that vanished or cannot be opened is one more that gives no board.
    }
    if (auto* board = std::get_if<MessageBoard>(&read)) {
      // The file's name is put in before offer takes the board over, since report_board prints it
      // later.
      board->file = name;
      area.newest.offer(std::move(*board));
      continue;
    }
    SkippedMessage& skipped = std::get<SkippedMessage>(read);
    ++area.skipped[static_cast<std::size_t>(skipped.why)];
    if (skipped.why == NoBoard::kOwn) {
      // Keeps the own header with the highest seq, whatever order the messages come in; at equal
      // seqs the lower message number stays.
      if (!area.own_newest || skipped.claimed->seq > area.own_newest->seq) {
        area.own_newest = skipped.claimed;
        area.own_file = name;
      }
    } else if (skipped.why == NoBoard::kForged || skipped.why == NoBoard::kBroken ||
               skipped.why == NoBoard::kNotInLeague) {
      // Kept in full for the report. The other reasons, such as another league or an unreadable
      // file, are only counted.
      area.faults.push_back({name, std::move(skipped)});
    }
  }
  return area;
}

std::vector<LastHeard> last_heard(const LeagueConfig& config, const AreaReading& area) {
  std::vector<LastHeard> heard;
  std::set<std::string> listed;
  for (const FtnAddress& node : config.nodes) {
    const std::string address = node.text();
    // One entry for each address, in the league file's order, even when nothing came from it: its
    // name and date then stay empty, and the bulletin says "nothing heard".
    if (!listed.insert(address).second) continue;
    LastHeard member{address, "", ""};
    if (node == config.address) {
      member.bbs = config.bbs;
      if (area.own_newest) member.date = area.own_newest->date;
    } else if (const auto found = area.newest.boards().find(address);
               found != area.newest.boards().end()) {
      member.bbs = found->second.bbs;
      member.date = found->second.reading.board.header.date;
    }
    heard.push_back(std::move(member));
  }
  return heard;
}

void NewestBoards::offer(MessageBoard board) {
  const std::string address = board.reading.board.header.node.text();
  // try_emplace leaves its argument untouched when the address is there already, so board can
  // still be read and moved from below. With emplace it might be gone by then.
  const auto [kept, added] = boards_.try_emplace(address, std::move(board));
  if (added) return;
  const std::uint64_t old_seq = kept->second.reading.board.header.seq;
  const std::uint64_t new_seq = board.reading.board.header.seq;
  if (new_seq == old_seq) {
    ++same_seq_;
    return;
  }
  // Counts the loser of a comparison, whichever side it is. Seqs 5, 7 and 6 in turn leave 7 kept
  // and older_ at 2; a second 7 would raise same_seq_ and the first one would stay.
  ++older_;
  if (new_seq > old_seq) kept->second = std::move(board);
}

LeagueTop rank_league(const MessageBoard& own, const NewestBoards& others,
                      const std::vector<FtnAddress>& nodes) {
  LeagueTop top;
  std::vector<LeagueSlot> players;
  // Keyed by both, so one name on two BBSes is two players, while a name repeated within a board
  // counts once, at its first and normally richest line.
  std::set<std::pair<std::string, std::string>> seen;  // address and name
  std::set<std::string> boards_taken;
  const auto take = [&](const MessageBoard& board) {
    const std::string address = board.reading.board.header.node.text();
    if (!boards_taken.insert(address).second) return;
    for (const RankedPlayer& player : board.reading.board.players) {
      if (!seen.emplace(address, player.name).second) {
        ++top.repeated;
        continue;
      }
      players.push_back({player.name, player.money_text, player.amount, board.bbs});
    }
  };
  // The ranking keeps the order of arrival among equal amounts. Own players thus stand ahead of a
  // tie with another BBS, and the other boards follow in the league file's order, not the map's.
  take(own);
  for (const FtnAddress& node : nodes) {
    const auto found = others.boards().find(node.text());
    if (found != others.boards().end()) take(found->second);
  }
  rank_richest_first(players);
  // Taken after the ranking has removed players with nothing, and before the cut to the places
  // shown. With three players the later places keep their defaults.
  top.players = players.size();
  for (std::size_t place = 0; place < top.places.size() && place < players.size(); ++place) {
    top.places[place] = players[place];
  }
  return top;
}

Bulletins league_bulletin_lines(const LeagueTop& top, const std::vector<LastHeard>& heard) {
  Bulletins b = framed_bulletins("TOURNAMENTAL CRAPS LEAGUE SCOREBOARD");
  // The headings stand over the name, the amount's last column and the BBS.
  const std::string heading = "NAME" + blanks(37) + "SCORE" + blanks(2) + "BBS";
  // SCORE ends in column 5 + 4 + 37 + 5 = 51. Two blanks and 25 columns of BBS name reach column
  // 78, where the rule of 1 + 77 ends too. The colour codes take no columns, so the plain row has
  // the same layout.
  b.ansi[4] = esc("[1;32m") + blanks(5) + "NAME" + blanks(37) + esc("[1;31m") + "SCORE" +
              blanks(2) + esc("[1;32m") + "BBS";
  b.plain[4] = blanks(5) + heading;
  b.ansi[5] = esc("[1;37m") + blanks(1) + rule(77);
  b.plain[5] = blanks(1) + rule(77);
  for (std::size_t place = 0; place < top.places.size(); ++place) {
    const LeagueSlot& slot = top.places[place];
    const std::string label = "#" + std::to_string(place + 1) + ") ";
    // Name, score and BBS are stripped of control bytes before they are joined to the colour
    // codes, so that text from another BBS cannot bring escape codes of its own into the bulletin.
    const std::string name = column(slot.name, kBulletinName);
    const std::string score = controls_and_c1_as_blanks(score_column(slot.money_text));
    const std::string bbs = column(slot.bbs, kBulletinBbs);
    // The places fill rows 6 and up of the frame, straight under heading and rule; the first place
    // has its label in red, the others in white.
    b.ansi[6 + place] = esc(place == 0 ? "[1;31m" : "[1;37m") + blanks(1) + label + esc("[1;36m") +
                        name + blanks(1) + esc("[1;33m") + score + blanks(2) + esc("[1;32m") + bbs;
    b.plain[6 + place] = blanks(1) + label + name + blanks(1) + score + blanks(2) + bbs;
  }
  // With no members to list, the bulletin stays as the frame and the places.
  if (heard.empty()) return b;
  // Below the places, when each member was last heard from: a member gone quiet shows.
  b.ansi.push_back(esc("[1;32m") + blanks(5) + "LAST HEARD");
  b.plain.push_back(blanks(5) + "LAST HEARD");
  for (const LastHeard& member : heard) {
    // Built once and used for both bulletins, which keeps them alike but for the colour in front.
    const std::string line = blanks(5) + blank_padded(member.address, kBulletinAddress) +
                             blanks(1) + column(member.bbs, kBulletinBbs) + blanks(2) +
                             (member.date.empty() ? "nothing heard" : member.date);
    b.ansi.push_back(esc("[1;37m") + line);
    b.plain.push_back(line);
  }
  b.ansi.push_back(" ");
  b.plain.push_back(" ");
  return b;
}

std::string league_export(Platform& platform) {
  return run_on_league_file(platform, export_board);
}

std::string league_import(Platform& platform, const std::string& page_path) {
  // The command is called with platform and config alone, so the lambda carries the page path.
  // Holding it by reference is enough, because the call is over before league_import returns.
  return run_on_league_file(platform, [&page_path](Platform& p, const LeagueConfig& config) {
    return import_boards(p, config, page_path);
  });
}

std::string league_keygen(Platform& platform) {
  return run_on_league_file(platform, make_key);
}

std::string league_check(Platform& platform) {
  return run_on_league_file(platform, check_league);
}

}  // namespace craps
