// What the command line, the configuration file and the drop file told about the caller
// and the line. Filled once at start-up; afterwards only ansi_graphics (the caller's
// answer), caller_name (brought to 30 characters) and record_name change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/charset.h"
namespace craps {

// The caller's character set as --charset names it; by default it is the one a BBSDEV.DRP
// file names, else found out on a telnet connection the door owns, else code page 437.
enum class CharsetChoice { kDefault, kCp437, kUtf8, kAscii, kAuto };

// The choices that name one charset, in Charset's order.
inline constexpr CharsetChoice kChoiceOfCharset[] = {CharsetChoice::kCp437, CharsetChoice::kUtf8,
                                                     CharsetChoice::kAscii};
// The word that asks the terminal, beside the charsets' own words.
inline constexpr std::string_view kAutoCharsetWord = "auto";

constexpr CharsetChoice choice_of(Charset charset) {
  return kChoiceOfCharset[static_cast<int>(charset)];
}

// The charset a choice names; none for kDefault and kAuto.
constexpr std::optional<Charset> chosen_charset(CharsetChoice choice) {
  for (const auto& [charset, word] : kCharsetWords) {
    if (choice_of(charset) == choice) return charset;
  }
  return std::nullopt;
}

// A choice as --check writes it: the default is code page 437's word.
constexpr std::string_view charset_choice_word(CharsetChoice choice) {
  if (choice == CharsetChoice::kAuto) return kAutoCharsetWord;
  return charset_word(chosen_charset(choice).value_or(Charset::kCp437));
}

// The choice a --charset word names, if any.
constexpr std::optional<CharsetChoice> charset_choice_named(std::string_view word) {
  if (word == kAutoCharsetWord) return CharsetChoice::kAuto;
  if (const auto charset = charset_named(word)) return choice_of(*charset);
  return std::nullopt;
}

// The caller's line when the host names it on the command line: standard input and output,
// or a connected socket speaking telnet. It takes the place of any port a drop file names.
struct HostLine {
  enum class Kind { kNone, kStdio, kSocket };
  Kind kind = Kind::kNone;
  int socket = -1;  // the descriptor, for kSocket
  CharsetChoice charset = CharsetChoice::kDefault;
  bool given() const { return kind != Kind::kNone; }
};

struct CallerInfo {
  std::string caller_name;
  std::string config_path;  // as the command line gives it
  std::string bbs_name;
  std::string drop_file_path;
  std::string bbs_type;
  std::string plain_bulletin_path;
  std::string ansi_bulletin_path;
  std::string port_speed;
  std::string minutes_left;
  int local_mode = 0;
  int ansi_graphics = 0;
  std::string port_name;
  std::string connect_speed;
  std::string line_params;
  std::uint16_t modem_control_port = 0;
  std::uint16_t modem_status_port = 0;
  int line_feed_after_cr = 0;
  HostLine host_line;           // the line the command line names, in place of the drop file's port
  bool telnet_line = false;     // the caller's line is a telnet connection the door owns
  bool aliases = false;         // DOOR.SYS callers are named by their handle when it is there
  bool save_on_hangup = false;  // a play cut off after a decided bet is written as it stood
  std::string score_page_path;  // --html: the web page written beside the bulletins

  // What the drop file told besides, for the visit and for --check.
  // Where each came from, as --check names it: "DOOR.SYS line 10".
  std::string name_source;                  // caller_name
  std::string minutes_source;               // minutes_left
  std::string speed_source;                 // connect_speed
  std::string line_source;                  // port_name, or the descriptor of the caller's line
  std::string bbs_name_source;              // bbs_name, where the drop file gives it
  bool drop_path_from_environment = false;  // BBSDEV_DRP named the drop file, not line 4
  std::string user_key;                     // BBSDEV.DRP's stable key: never shown or logged
  // The name of the caller's record when the user key gave it one other than caller_name
  // (the alias was another's); empty otherwise.
  std::string record_name;
  std::optional<Charset> drop_charset;  // the charset the drop file's encoding gives
  int screen_rows = 0;                  // the caller's screen height, 0 when not told
  std::optional<int> node;              // the node, where the drop file numbers it
  std::string node_source;              // where node came from: "DOOR.SYS line 4"
  std::optional<std::int64_t> logoff;   // seconds since 1970 UTC
  // For the log: the caller's line (local, serial, stdio, telnet, …).
  std::string line_kind;
};

}  // namespace craps
