#include "game/craps_play.h"

#include <optional>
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
      note_ending(visit, Ending::kQuit);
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

// What one throw does to the bet: won, lost, or nothing yet (point 0: the come-out roll).
std::optional<bool> decision(float point, float total) {
  if (point == 0) {
    if (total == 7 || total == 11) return true;
    if (total == 2 || total == 3 || total == 12) return false;
    return std::nullopt;
  }
  if (total == 7) return false;
  if (total == point) return true;
  return std::nullopt;
}

// Throws until the bet is decided and gives whether it was won. The money and the count
// change the moment the dice decide, before the roll screen's ENTER, so that a caller who
// hangs up on a bad roll has a decided bet to keep when cut-off plays are saved.
bool play_bet(Visit& visit, float bet) {
  CurrentPlayer& player = visit.player;
  float point = 0;
  for (;;) {
    const float total = roll_dice(visit, point).total;
    const std::optional<bool> won = decision(point, total);
    if (won) {
      player.money += *won ? bet : -bet;
      ++player.rolls_used;
      player.decided_bet_unsaved = true;
    } else if (point == 0) {
      point = total;
    }
    press_enter(visit);
    if (won) return *won;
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
      note_ending(visit, Ending::kPlayedOut);
      save_player(visit, format_number(player.money));
      finish_visit(visit);
    }
    const float bet = ask_stake(visit);
    if (!stake_allowed(bet, player.money)) continue;  // no message: the screen comes again
    if (play_bet(visit, bet)) {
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
  return thrown;
}

}  // namespace craps
