/*
 * Prints the rules as one page from a table of coloured lines, then waits at the press-ENTER
 * prompt before returning to whoever asked. Each table row becomes one screen line, so wording,
 * colour and spacing are changed in the table and not in the loop. The figures in the text are
 * typed by hand: the 25 rolls do not follow kRollsPerPlay.
 */
#include "game/instructions.h"

#include <array>
#include <string_view>

#include "terminal/terminal.h"

namespace craps {

namespace {

// An empty text is the empty line between paragraphs.
constexpr ColouredText kGap{TextColour::kWhite, {}};

constexpr std::string_view kTitle = "                         Tournamental Craps Instructions";

// The size must match the rows: one too many fails to compile, while one too few leaves an empty
// row, shown as a blank line at the end.
constexpr std::array<ColouredText, 16> kInstructions{{
    {TextColour::kCyan,
     "          You stumble into a lightly lit room where several men are crowded"},
    {TextColour::kCyan, "    around a table.  You recognize the game they are playing as craps."},
    {TextColour::kCyan, "    Feeling lucky today you quickly join the game."},
    kGap,
    {TextColour::kGreen, "          The rules are simple, if you roll a 2, 3, or 12 on the first"},
    {TextColour::kGreen, "    roll, you lose. If you roll a 7 or an 11, you win. If you roll any"},
    {TextColour::kGreen, "    other number, that number is said to be your point. You continue"},
    {TextColour::kGreen,
     "    rolling until you roll your point, in which case you win, or you roll"},
    {TextColour::kGreen, "    7, in which case you lose."},
    kGap,
    {TextColour::kCyan, "          You have 1 play per day, up to 25 rolls per play. If you go"},
    {TextColour::kCyan, "    bankrupt, you exit back to the BBS.  You may Re-enter the Door the"},
    {TextColour::kCyan, "    next day and start all over with $250. If you do not go bankrupt"},
    {TextColour::kCyan, "    your score will be carried over except for the first of the month."},
    {TextColour::kCyan, "    Scores reset on a monthly basis to give everyone a fair chance, and"},
    {TextColour::kCyan, "    so that one person won't always be King of the Hill."},
}};

}  // namespace

void show_instructions(Visit& visit) {
  clear_screen(visit);
  send_line(visit);
  send_coloured(visit, TextColour::kYellow, kTitle);
  send_line(visit);
  send_line(visit);
  for (const auto& [colour, text] : kInstructions) {
    if (!text.empty()) send_coloured(visit, colour, text);
    send_line(visit);
  }
  send_line(visit);
  press_enter(visit);
}

}  // namespace craps
