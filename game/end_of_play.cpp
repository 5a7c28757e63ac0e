// The end of play: the broke and already-played endings, and the shared end of a visit.
#include "game/end_of_play.h"

#include "common/busy_pause.h"
#include "common/number_text.h"
#include "game/player_file.h"
#include "game/scoreboard.h"
#include "terminal/terminal.h"
#include "visit/leaving.h"

namespace craps {

namespace {

constexpr int kEndingPause = 2500;

}  // namespace

void finish_broke(Visit& visit) {
  note_ending(visit, Ending::kBroke);
  send_coloured(visit, TextColour::kRed, "I'm sorry, you are broke. Come again soon!");
  send_line(visit);
  busy_pause(visit.platform, kEndingPause);
  // The bare digit: on a later day the menu's Play gives the caller the starting money.
  save_player(visit, "0");
  finish_visit(visit);
}

void finish_played_today(Visit& visit) {
  note_ending(visit, Ending::kAlreadyPlayed);
  send_coloured(visit, TextColour::kGreen,
                "Hey guy! You've already had your play today! Come back tomorrow!");
  send_line(visit);
  busy_pause(visit.platform, kEndingPause);
  const auto& money_text = visit.player.record.money_text;
  visit.player.money = parse_number(std::string_view(money_text.data(), money_text.size()));
  finish_visit(visit);  // the record is not written
}

void finish_visit(Visit& visit) {
  // The saving endings have written the record by now, so the caller's new amount is
  // ranked with everyone else's.
  publish_scoreboard(visit);
  clear_screen(visit);
  send_line(visit);
  show_scores(visit);
  clear_screen(visit);
  close_door(visit);
}

}  // namespace craps
