// Any bytes as a whole visit of a caller from a DOOR.SYS drop file, with the sysop at the
// console: most bytes are the caller's, and after a 0xFF byte the next one says what else
// happens there (a sysop key, a jump of the clock, a hang-up). The first byte picks the
// day, the caller, whether the caller's line speaks UTF-8 and whether a play cut off
// after a decided bet is saved. Whatever the bytes, the visit ends within a bounded
// number of steps, no caller byte acts as a sysop key, and the files left behind hold
// whole records, one per name, and whole bulletins.
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/random.h"
#include "door/start.h"
#include "fuzz/drop_file_check.h"
#include "game/player_file.h"

namespace {

using namespace craps;
using fuzz::require;
using namespace std::chrono_literals;

constexpr std::uint8_t kControl = 0xFF;
// Far more than a visit's platform calls can be: every caller byte may be an answer (a
// semicolon is one) that draws a whole screen again. More than this is a door that hangs.
constexpr std::size_t kStepsPerByte = 2'000, kStepsAtLeast = 200'000;
// A caller who has sent everything then lingers this long and hangs up.
constexpr int kLingeringWaits = 16;

constexpr Key kSysopKeys[] = {kKeyF7, kKeyF10,  kKeyAltD, {27, 0},   {13, 0},
                              {8, 0}, {'y', 0}, {'P', 0}, {0, 0x48}, {0, 0x3B}};

struct Caller {
  std::string_view name;
  std::string_view graphics;  // DOOR.SYS line 20
};
constexpr Caller kCallers[] = {{"JOHN DOE", "GR"}, {"NEW CALLER", "NG"}, {"BUSY BEE", "GR"}};

// Midday on the 21st, just before midnight into the 1st, and on the 1st itself.
constexpr std::int64_t kStartDays[] = {7659, 7669, 7670};  // 1990-12-21, 12-31, 1991-01-01
constexpr std::int64_t kStartSeconds[] = {12 * 3600, 23 * 3600 + 58 * 60, 9 * 3600};

std::string record(std::string_view name, std::string_view date, std::string_view money) {
  PlayerRecord r;
  const std::string n = blank_padded(name, 30), d = blank_padded(date, 10),
                    m = blank_padded(money, 15);
  std::copy(n.begin(), n.end(), r.name.begin());
  std::copy(d.begin(), d.end(), r.play_date.begin());
  std::copy(m.begin(), m.end(), r.money_text.begin());
  return r.bytes();
}

// The caller's world, played from the fuzzer's bytes one platform call at a time.
class VisitPlatform final : public testing::QuietPlatform {
 public:
  VisitPlatform(std::string_view script, std::int64_t day, std::int64_t second)
      : script_(script),
        max_steps_(kStepsAtLeast + kStepsPerByte * script.size()),
        day_(day),
        micros_(second * 1'000'000LL) {}

  fuzz::MemoryFiles memory;
  int f7 = 0, f10 = 0, alt_d = 0;  // sysop keys handed out as keys
  int shells = 0;

  bool has_console() override { return true; }
  bool console_utf8() override { return false; }
  void write_console(std::string_view bytes) override {
    step();
    // The handlers' own lines are written whole; an echo comes one character at a time.
    if (bytes.starts_with("Kicking back ")) require(f10 > 0);
    if (bytes == "Sysop, press ") require(f7 > 0);
  }
  std::optional<Key> read_key() override {
    step();
    if (!next_is_control() || script_.size() < 3 || (script_[1] & 3) != 0) return std::nullopt;
    const Key key = kSysopKeys[static_cast<std::uint8_t>(script_[2]) % std::size(kSysopKeys)];
    script_.remove_prefix(3);
    f7 += key == kKeyF7;
    f10 += key == kKeyF10;
    alt_d += key == kKeyAltD;
    return key;
  }
  void run_shell() override {
    step();
    ++shells;
    require(shells <= alt_d);
  }
  void write_line(std::string_view) override { step(); }
  std::optional<std::uint8_t> read_line_byte() override {
    step();
    take_events();
    if (script_.empty() || next_is_control()) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(script_.front());
    script_.remove_prefix(1);
    return byte;
  }
  bool carrier_detected() override {
    step();
    take_events();
    return carrier_;
  }
  void wait_for_input(std::chrono::milliseconds at_most) override {
    step();
    take_events();
    if (!script_.empty()) return;  // a byte or a key is waiting
    if (++lingering_ > kLingeringWaits) carrier_ = false;
    micros_ += std::chrono::microseconds(at_most).count();
  }
  void pause(std::chrono::microseconds length) override { step(), micros_ += length.count(); }
  LocalTime now() override {
    LocalTime time = time_at(day_ * 86400 + micros_ / 1'000'000);
    time.fraction = static_cast<double>(micros_ % 1'000'000) / 1e6;
    return time;
  }
  Files& files() override { return memory; }

 private:
  bool next_is_control() const {
    return !script_.empty() && static_cast<std::uint8_t>(script_.front()) == kControl;
  }
  // Everything bounded is counted: a visit that outruns the bound is a hang.
  void step() { require(++steps_ <= max_steps_); }

  // Acts on the control events at the head of the script, up to the next byte or key:
  // 1 jumps the clock by the next byte's minutes, 2 hangs up, 3 sends a 0xFF byte.
  void take_events() {
    while (next_is_control()) {
      if (script_.size() < 2) {
        script_ = {};
        return;
      }
      const int event = script_[1] & 3;
      if (event == 0) {  // a sysop key, for read_key; one cut short is nothing
        if (script_.size() < 3) script_ = {};
        return;
      }
      if (event == 3) {
        script_.remove_prefix(1);  // what stays is the 0xFF itself, as a caller's byte
        return;
      }
      if (event == 1) {
        const std::int64_t minutes = script_.size() > 2 ? static_cast<std::uint8_t>(script_[2]) : 0;
        micros_ += minutes * 60'000'000LL;
        script_.remove_prefix(std::min<std::size_t>(3, script_.size()));
      } else {
        carrier_ = false;
        script_.remove_prefix(2);
      }
    }
  }

  std::string_view script_;
  std::size_t max_steps_, steps_ = 0;
  std::int64_t day_, micros_;
  int lingering_ = 0;
  bool carrier_ = true;
};

// A bulletin as the door writes it: twelve CR LF lines, the first and last as they always
// are; or empty, as the high-score screen leaves a missing one.
void require_whole_bulletin(fuzz::MemoryFiles& files, std::string_view path,
                            std::string_view first_line) {
  if (!files.exists(path)) return;
  File file(files, path, FileMode::kRead);
  LineReader lines(file, 4096);
  std::string bytes;
  int count = 0;
  std::string last;
  while (auto line = lines.next()) {
    if (count == 0) require(*line == first_line);
    last = *line;
    bytes += *line + "\r\n";
    ++count;
  }
  require(file.size() == bytes.size());
  require(count == 0 || (count == 12 && last == " "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint8_t choice = input.empty() ? 0 : static_cast<std::uint8_t>(input.front());
  if (!input.empty()) input.remove_prefix(1);
  const Caller& caller = kCallers[choice % 3];
  const int start = choice / 3 % 3;
  const int options = choice / 9 % 4;
  const bool shell = choice / 36 % 2 == 0;  // --shell

  VisitPlatform platform(input, kStartDays[start], kStartSeconds[start]);
  fuzz::MemoryFiles& files = platform.memory;
  files.put("DOOR.CFG", testing::door_config("DOOR.SYS", "DOOR.SYS"));
  files.put("DOOR.SYS", testing::door_sys_file(
                            {{10, std::string(caller.name)}, {20, std::string(caller.graphics)}}));
  // A small player file: the first caller has played before, the third already today.
  files.put("CRAPSUSR.DAT", record("JOHN DOE", "12-20-1990", " 1200") +
                                record("RICH UNCLE", "12-01-1990", " 25000") +
                                record("BUSY BEE", "12-21-1990", " 80") +
                                record("BROKE", "12-19-1990", " 0"));
  SeededRandom random;
  run_door(platform, random, "DOOR.CFG",
           {.host_line = {.charset = options & 1 ? CharsetChoice::kUtf8 : CharsetChoice::kCp437},
            .save_on_hangup = (options & 2) != 0,
            .shell = shell});
  require(shell || platform.shells == 0);

  std::string players;
  if (files.exists("CRAPSUSR.DAT")) {
    File file(files, "CRAPSUSR.DAT", FileMode::kRead);
    players.resize(file.size());
    require(file.read_at(0, players) == players.size());
  }
  require(players.size() % kPlayerRecordSize == 0);
  std::set<std::string> names;
  for (std::size_t at = 0; at < players.size(); at += kPlayerRecordSize) {
    require(names.insert(players.substr(at, 30)).second);
  }
  require_whole_bulletin(files, "CRAPS.SCR", "\x1b[2J");
  require_whole_bulletin(files, "CRAPS.BBS", " ");
  for (const std::string& name : files.list(".")) require(name.find(".NEW-") == std::string::npos);
  return 0;
}
