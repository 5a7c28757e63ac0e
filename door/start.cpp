// Start-up: the command line, the configuration file, local play, the sysop keys, and
// the steps from the status bar to the main menu.
#include "door/start.h"

#include "common/clock.h"
#include "common/text.h"
#include "door/caller_charset.h"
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

int run_door(Platform& platform, Random& random, std::string_view argument,
             const VisitOptions& options) {
  Visit visit(platform, random);
  visit.caller.host_line = options.host_line;
  visit.caller.aliases = options.aliases;
  visit.caller.save_on_hangup = options.save_on_hangup;
  visit.caller.score_page_path = options.score_page_path;
  try {
    start_door(visit, argument);
  } catch (const VisitEnded& end) {
    if (end.cut_off && visit.caller.save_on_hangup) return keep_play_after_cut_off(visit);
    return end.exit_code;
  } catch (const IoError&) {
    return 1;  // a failure the handler itself could not get past
  } catch (const DoorFailure&) {
    return 1;
  }
  return 0;
}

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
    throw VisitEnded{2};  // a usage error
  }
  const LocalTime now = visit.platform.now();
  visit.random.seed(seconds_since_midnight(now) + now.fraction);
  console.set_colour(13, 0);

  const bool local = names_local_play(argument);
  try {
    if (local) {
      apply_local_defaults(visit);
      require_console(visit, "LOCAL on the command line asks for play at the console");
    } else {
      open_host_line(visit);
      read_config_file(visit, path);
      read_drop_file(visit);
    }
    // The caller's line is known: nothing else the host left open is the door's.
    visit.platform.close_inherited_descriptors();
    if (!local) settle_caller_charset(visit);
    install_sysop_keys(visit);
    start_time_limit(visit);
    if (local) {
      visit.caller.ansi_bulletin_path = kLocalAnsiBulletin;
      visit.caller.plain_bulletin_path = kLocalPlainBulletin;
    }
    ask_graphics(visit);
    show_title_screen(visit);
    reset_month_if_due(visit);
    // A caller the host knows by a stable key keeps their record under a new alias.
    if (!visit.caller.user_key.empty()) {
      follow_user_key(visit.platform.files(), visit.caller.user_key,
                      blank_padded(visit.caller.caller_name, kPlayerNameLength));
    }
    if (load_player(visit) == LoadResult::kReady) main_menu(visit);
    finish_played_today(visit);
  } catch (const DoorFailure& failure) {
    handle_failure(visit, failure.code, failure.detail);
  } catch (const IoError& error) {
    handle_failure(visit, failure_code_for(error.error_number));
  }
}

void read_config_file(Visit& visit, std::string_view path) {
  std::optional<DoorConfig> config = read_config(visit.platform.files(), path);
  if (!config) fail(FailureCode::kInputPastEnd);  // the read past the file's end
  CallerInfo& caller = visit.caller;
  caller.bbs_name = std::move(config->bbs_name);
  caller.drop_file_path = std::move(config->drop_file_path);
  caller.bbs_type = std::move(config->bbs_type);
  caller.plain_bulletin_path = std::move(config->plain_bulletin_path);
  caller.ansi_bulletin_path = std::move(config->ansi_bulletin_path);
  caller.port_speed = std::move(config->port_speed);
}

void apply_local_defaults(Visit& visit) {
  CallerInfo& caller = visit.caller;
  caller.local_mode = 1;
  caller.ansi_graphics = 1;
  caller.bbs_type = "WILDCAT";
  caller.caller_name = "Sysop";
  caller.connect_speed = "Local";
  caller.minutes_left = "999";
  caller.bbs_name = "DOS";
}

void install_sysop_keys(Visit& visit) {
  take_waiting_keys_as_plain(visit);
  visit.terminal.sysop_keys_installed = true;
  visit.terminal.chat_enabled = visit.caller.local_mode == 0;
}

}  // namespace craps
