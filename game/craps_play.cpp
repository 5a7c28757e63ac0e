#include "game/craps_play.h"

#include <string>

#include "common/busy_pause.h"
#include "common/number_text.h"
#include "common/text.h"
#include "game/dice.h"
#include "game/end_of_play.h"
#include "game/instructions.h"
#include "game/player_file.h"
#include "game/scoreboard.h"
#include "terminal/terminal.h"

namespace craps {

namespace {

constexpr int kRollsUsedUpPause = 2500;
constexpr int kAfterBetPause = 3500;

void draw_bet_screen(Visit& visit) {
  clear_screen(visit);
  send_line(visit);
  send_coloured(visit, TextColour::kRed, "Max Bet =");
  send_coloured(visit, TextColour::kWhite, " $25000");
  send_line(visit);
  send_coloured(visit, TextColour::kGreen, "You currently have $");
  send_coloured(visit, TextColour::kWhite, format_number(visit.player.money));
  send_line(visit);
  send_pieces(visit, {{TextColour::kYellow, "Enter bet,"},
                      {TextColour::kWhite, " <"},
                      {TextColour::kRed, "I"},
                      {TextColour::kWhite, ">"},
                      {TextColour::kYellow, " for Instructions, "},
                      {TextColour::kWhite, "<"},
                      {TextColour::kRed, "S"},
                      {TextColour::kWhite, ">"},
                      {TextColour::kYellow, " for Scores or "},
                      {TextColour::kWhite, "<"},
                      {TextColour::kRed, "Q"},
                      {TextColour::kWhite, ">"},
                      {TextColour::kYellow, " to Quit > "}});
  send_coloured(visit, TextColour::kRed);
}

// The caller's stake as typed; I, S and an empty answer show the bet screen again, and Q
// ends the play with the money saved.
float ask_stake(Visit& visit) {
  for (;;) {
    draw_bet_screen(visit);
    const std::string answer = read_line(visit);
    const std::string choice = upper_case(answer);
    if (choice.empty()) continue;
    if (choice == "I") {
      show_instructions(visit);
    } else if (choice == "S") {
      show_scores(visit);
    } else if (choice == "Q") {
      save_player(visit, format_number(visit.player.money));
      finish_visit(visit);
    } else {
      return parse_number(answer);
    }
  }
}

// At most the table's limit and the money in hand. A negative stake is refused as well:
// played at even money it would pay the caller for losing.
bool stake_allowed(float bet, float money) {
  return bet >= 0 && bet <= kMaxBet && bet <= money;
}

bool bet_won(Visit& visit) {
  const float come_out = roll_dice(visit, 0).total;
  if (come_out == 7 || come_out == 11) return true;
  if (come_out == 2 || come_out == 3 || come_out == 12) return false;
  const float point = come_out;
  for (;;) {
    const float total = roll_dice(visit, point).total;
    if (total == 7) return false;
    if (total == point) return true;
  }
}

}  // namespace

void play_craps(Visit& visit) {
  CurrentPlayer& player = visit.player;
  for (;;) {
    if (player.rolls_used == kRollsPerPlay) {
      send_coloured(visit, TextColour::kYellow,
                    "I'm sorry, you,ve used up all your rolls! Try again later.");
      send_line(visit);
      busy_pause(visit.platform, kRollsUsedUpPause);
      save_player(visit, format_number(player.money));
      finish_visit(visit);
    }
    const float bet = ask_stake(visit);
    if (!stake_allowed(bet, player.money)) continue;  // no message: the screen comes again
    const bool won = bet_won(visit);
    // The bet counts from the moment the dice decide it, so that a caller cut off during
    // the taunt has a decided bet to keep when cut-off plays are saved.
    player.money += won ? bet : -bet;
    ++player.rolls_used;
    player.decided_bet_unsaved = true;
    if (won) {
      show_win_taunt(visit);
    } else {
      show_lose_taunt(visit);
      if (player.money == 0) finish_broke(visit);
    }
    send_line(visit);
    busy_pause(visit.platform, kAfterBetPause);
  }
}

DiceThrow roll_dice(Visit& visit, float point) {
  clear_screen(visit);
  if (point != 0) {
    send_coloured(visit, TextColour::kRed, "YOUR POINT IS: ");
    send_coloured(visit, TextColour::kYellow, format_number(point));
    send_line(visit);
  }
  send_line(visit);
  DiceThrow thrown;
  thrown.die1 = pick(visit.random, 6);
  draw_die(visit, thrown.die1);
  thrown.die2 = pick(visit.random, 6);
  draw_die(visit, thrown.die2);
  thrown.total = static_cast<float>(thrown.die1 + thrown.die2);
  send_line(visit);
  send_coloured(visit, TextColour::kGreen, "YOUR TOTAL = ");
  send_coloured(visit, TextColour::kCyan, format_number(thrown.total));
  send_line(visit);
  press_enter(visit);
  return thrown;
}

}  // namespace craps
