// Start-up: the command line, the configuration file, local play, the sysop keys, and
// the steps from the status bar to the main menu.
#include "door/start.h"

#include "common/clock.h"
#include "common/number_text.h"
#include "common/text.h"
#include "door/caller_charset.h"
#include "door/command_line.h"
#include "door/config_file.h"
#include "door/drop_files.h"
#include "door/failure_handler.h"
#include "door/local_play.h"
#include "game/end_of_play.h"
#include "game/main_menu.h"
#include "game/player_file.h"
#include "game/player_keys.h"
#include "game/title_screen.h"
#include "terminal/terminal.h"
#include "visit/leaving.h"

namespace craps {

namespace {

std::string_view ending_text(Ending ending) {
  switch (ending) {
    case Ending::kNone:
      break;
    case Ending::kQuit:
      return "quit";
    case Ending::kBroke:
      return "broke";
    case Ending::kPlayedOut:
      return "played out";
    case Ending::kAlreadyPlayed:
      return "already played today";
    case Ending::kHangUp:
      return "hang-up";
    case Ending::kTimeLimit:
      return "time limit";
    case Ending::kInputTimeout:
      return "input timeout";
    case Ending::kSentBack:
      return "sent back by the sysop (F10)";
  }
  return "ended";
}

// Keeps a log field from ending at its equals sign: an empty caller name is written as "caller=-".
std::string or_unknown(std::string text) {
  return text.empty() ? "-" : text;
}

// The node where the drop file numbers it, else the caller's line or device, else (a
// visit that failed before it knew) the configuration file it was started with.
std::string log_where(const Visit& visit, std::string_view argument) {
  const CallerInfo& caller = visit.caller;
  if (caller.node) return "node " + std::to_string(*caller.node);
  // A plain "serial" says too little, so the port's name stands in. Every other kind, "serial
  // descriptor" included, is logged as it is.
  if (caller.line_kind == "serial") return caller.port_name;
  if (!caller.line_kind.empty()) return caller.line_kind;
  return std::string(without_leading_blanks(argument));
}

void write_start(Visit& visit, std::string_view argument, std::string_view charset) {
  if (!visit.log || visit.start_logged) return;
  visit.start_logged = true;
  const CallerInfo& caller = visit.caller;
  const bool local = names_local_play(argument);
  visit.log->write(
      log_where(visit, argument),
      "start drop=" + (local ? std::string("LOCAL") : or_unknown(upper_case(caller.bbs_type))) +
          " line=" + or_unknown(caller.line_kind) + " charset=" + std::string(charset) +
          " caller=" + or_unknown(log_name(caller.caller_name)));
}

void log_end(Visit& visit, std::string_view argument, int exit_code) {
  if (!visit.log) return;
  // Ended before start-up logged it: the charset is the one the visit was to get (a
  // caller at the console gets none but the console's).
  write_start(visit, argument,
              visit.caller.local_mode == 1
                  ? charset_word(visit.terminal.line.encoder.charset())
                  : charset_choice_word(plan_caller_charset(visit.caller).choice));
  std::string event = "end how=";
  if (visit.failure) {
    event += "failure code=" + std::to_string(static_cast<int>(*visit.failure));
    if (!visit.failure_about.empty()) event += " about=" + visit.failure_about;
  } else if (visit.ending == Ending::kNone && exit_code != 0) {
    event += "failure";  // one past the handler's reach
  } else {
    event += ending_text(visit.ending);
  }
  event += " money=";
  if (visit.money_on_entry) {
    const auto& stored = visit.player.record.money_text;
    const auto amount = [](float money) {
      return std::string(without_leading_blanks(format_number(money)));
    };
    event += amount(*visit.money_on_entry) + "->" +
             amount(parse_number(std::string_view(stored.data(), stored.size())));
  } else {
    event += "-";
  }
  event += " caller=" + or_unknown(log_name(visit.caller.caller_name));
  const std::string where = log_where(visit, argument);
  // Standard error that is the caller's line says nothing: the log says it instead.
  if (!visit.failure_said.empty() && visit.platform.standard_error_reaches_caller()) {
    visit.log->write(where, "failure: " + visit.failure_said);
  }
  visit.log->write(where, event);
}

}  // namespace

void log_start(Visit& visit, std::string_view argument) {
  write_start(visit, argument, charset_word(visit.terminal.line.encoder.charset()));
}

int run_door(Platform& platform, Random& random, std::string_view argument,
             const VisitOptions& options) {
  Visit visit(platform, random);
  visit.caller.host_line = options.host_line;
  visit.caller.aliases = options.aliases;
  visit.caller.save_on_hangup = options.save_on_hangup;
  visit.caller.score_page_path = options.score_page_path;
  visit.terminal.shell_allowed = options.shell;
  DoorLog log(platform, options.log);
  // An empty argument is no visit: it writes nothing anywhere.
  if (!without_leading_blanks(argument).empty()) visit.log = &log;
  int exit_code = 0;
  try {
    start_door(visit, argument);
  } catch (const VisitEnded& end) {
    exit_code =
        end.cut_off && visit.caller.save_on_hangup ? keep_play_after_cut_off(visit) : end.exit_code;
  } catch (const IoError&) {
    exit_code = 1;  // a failure the handler itself could not get past
  } catch (const DoorFailure&) {
    exit_code = 1;
  }
  log_end(visit, argument, exit_code);
  return exit_code;
}

// The whole argument has to match: "  local" is local play, while "LOCAL.CFG" is the path of a
// configuration file.
bool names_local_play(std::string_view argument) {
  return upper_case(without_leading_blanks(argument)) == "LOCAL";
}

void start_door(Visit& visit, std::string_view argument) {
  Console& console = visit.console;
  console.clear_all();
  const std::string_view path = without_leading_blanks(argument);
  if (path.empty()) {
    console.write("NO CONFIGURATION FILE GIVEN");
    console.new_line();
    // Said again once the terminal is given back, where it stays, as any usage error.
    std::string said = usage_error_text("NO CONFIGURATION FILE GIVEN");
    said.pop_back();
    visit.platform.say_at_exit(said);
    throw VisitEnded{2};  // a usage error
  }
  const LocalTime now = visit.platform.now();
  visit.random.seed(seconds_since_midnight(now) + now.fraction);
  console.set_colour(13, 0);

  const bool local = names_local_play(argument);
  try {
    if (local) {
      start_local_play(visit);
    } else {
      open_host_line(visit);
      read_config_file(visit, path);
      read_drop_file(visit);
    }
    // The caller's line is known: nothing else the host left open is the door's.
    visit.platform.close_inherited_descriptors();
    if (!local) settle_caller_charset(visit);
    log_start(visit, argument);
    install_sysop_keys(visit);
    start_time_limit(visit);
    if (local) {
      visit.caller.ansi_bulletin_path = kLocalAnsiBulletin;
      visit.caller.plain_bulletin_path = kLocalPlainBulletin;
    }
    ask_graphics(visit);
    show_title_screen(visit);
    reset_month_if_due(visit);
    // A caller the host knows by a stable key keeps their record under a new alias, and
    // never plays another's.
    if (!visit.caller.user_key.empty()) {
      const std::string alias = blank_padded(visit.caller.caller_name, kPlayerNameLength);
      const KeyedRecord keyed =
          follow_user_key(visit.platform.files(), visit.caller.user_key, alias);
      if (keyed.name != alias) visit.caller.record_name = keyed.name;
    }
    if (load_player(visit) == LoadResult::kReady) main_menu(visit);
    finish_played_today(visit);
  } catch (const DoorFailure& failure) {
    handle_failure(visit, failure);
  } catch (const IoError& error) {
    handle_failure(visit, failure_from(error));
  }
}

void read_config_file(Visit& visit, std::string_view path) {
  CallerInfo& caller = visit.caller;
  caller.config_path = std::string(path);
  std::optional<DoorConfig> config = read_config(visit.platform.files(), path);
  if (!config) fail(FailureCode::kInputPastEnd, {}, caller.config_path);  // read past its end
  caller.bbs_name = std::move(config->bbs_name);
  caller.drop_file_path = std::move(config->drop_file_path);
  caller.bbs_type = std::move(config->bbs_type);
  caller.plain_bulletin_path = std::move(config->plain_bulletin_path);
  caller.ansi_bulletin_path = std::move(config->ansi_bulletin_path);
  caller.port_speed = std::move(config->port_speed);
}

void start_local_play(Visit& visit) {
  apply_local_defaults(visit);
  require_console(visit, "LOCAL on the command line asks for play at the console");
}

void apply_local_defaults(Visit& visit) {
  CallerInfo& caller = visit.caller;
  caller.local_mode = 1;
  caller.ansi_graphics = 1;
  caller.bbs_type = "WILDCAT";
  caller.caller_name = "Sysop";
  caller.connect_speed = "Local";
  caller.minutes_left = std::to_string(kLocalMinutes);
  caller.bbs_name = "DOS";
  caller.line_kind = "local";
}

void install_sysop_keys(Visit& visit) {
  // Keys already waiting are dealt with before the flag is set, so they count as plain input.
  take_waiting_keys_as_plain(visit);
  visit.terminal.sysop_keys_installed = true;
  // Chat needs two people: in local play the caller is the sysop at the same keyboard. local_mode
  // must be final by now, so this follows the drop file.
  visit.terminal.chat_enabled = visit.caller.local_mode == 0;
}

}  // namespace craps
