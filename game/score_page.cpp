/*
 * Turns score tables into two kinds of text: a tab-separated league table that is stored and read
 * back, and HTML for the web site. Text from a table is cleaned at both ends, by field when the
 * league table is written or parsed and by shown when it goes into HTML, so neither output relies
 * on what its caller passed. The whole page wraps the same fragment that is also written alone
 * beside it, so both show the same tables. The rows are printed in the order given; nothing here
 * ranks them.
 */
#include "game/score_page.h"

#include "common/clock.h"
#include "common/cp437.h"
#include "common/text.h"

namespace craps {

namespace {

constexpr std::string_view kLeagueTableMark = "CRAPSTOP/1";
// Counted without the line's CR LF; the mark line is compared whole instead.
constexpr std::size_t kMaxLeagueTableLine = 512;
constexpr std::size_t kMaxLeagueTableMembers = 1000;
constexpr std::size_t kMaxLeagueTableText = 1 << 20;

// Control bytes would split the tab-separated fields; the bulletins show them as blanks too.
std::string field(std::string_view text) {
  // Controls become blanks before the trim, so that one at the end of the text goes with the
  // padding.
  return std::string(without_blanks(controls_as_blanks(std::string(text))));
}

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  // Running on at == size keeps an empty last field: a "heard" line ending in a tab still gives
  // four fields, and an empty line gives one. The result is therefore never empty.
  for (std::size_t at = 0; at <= line.size();) {
    const std::size_t end = std::min(line.find('\t', at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// Code page 437 as text of the page: every byte its glyph in UTF-8, and the five characters
// that could open markup or end an attribute as references.
std::string html_text(std::string_view cp437_text) {
  std::string out;
  // One pass over the source bytes, so the ampersand of a reference already added is not escaped
  // again.
  for (const char c : cp437_text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        cp437::to_utf8(std::string_view(&c, 1), out);
    }
  }
  return out;
}

// A name or amount as the bulletins show it: no controls, no padding.
std::string shown(std::string_view text) {
  return html_text(without_blanks(controls_as_blanks(std::string(text))));
}

// The place number is the row's position plus one, so rows must come ranked, best first. The BBS
// cell must appear under the same flag as its heading in places_table.
std::string place_rows(const std::vector<PageRow>& rows, bool with_bbs) {
  std::string html;
  for (std::size_t place = 0; place < rows.size(); ++place) {
    const PageRow& row = rows[place];
    html += "<tr><td class=\"craps-place\">" + std::to_string(place + 1) +
            "</td><td class=\"craps-name\">" + shown(row.name) + "</td><td class=\"craps-money\">" +
            shown(row.money_text) + "</td>";
    if (with_bbs) html += "<td class=\"craps-bbs\">" + shown(row.bbs) + "</td>";
    html += "</tr>\n";
  }
  return html;
}

// The class and caption go in as they are: a caller must escape any outside text in them first, as
// score_fragment_html does for the league and epoch.
std::string places_table(std::string_view table_class, std::string_view caption,
                         const std::vector<PageRow>& rows, bool with_bbs) {
  return "<table class=\"" + std::string(table_class) + "\">\n<caption>" + std::string(caption) +
         "</caption>\n<thead><tr><th scope=\"col\">#</th><th scope=\"col\">Name</th>"
         "<th scope=\"col\" class=\"craps-money\">Score</th>" +
         (with_bbs ? "<th scope=\"col\">BBS</th>" : "") + "</tr></thead>\n<tbody>\n" +
         place_rows(rows, with_bbs) + "</tbody>\n</table>\n";
}

std::string heard_table(const std::vector<PageMember>& members) {
  std::string html =
      "<table class=\"craps-heard\">\n<caption>Last heard</caption>\n"
      "<thead><tr><th scope=\"col\">Address</th><th scope=\"col\">BBS</th>"
      "<th scope=\"col\">Newest board</th></tr></thead>\n<tbody>\n";
  for (const PageMember& member : members) {
    html += "<tr><td class=\"craps-address\">" + shown(member.address) +
            "</td><td class=\"craps-bbs\">" + shown(member.bbs) + "</td>";
    // The time element has no datetime attribute, so its visible text must itself be a valid date.
    html += member.last_heard.empty() ? "<td class=\"craps-unheard\">nothing heard</td>"
                                      : "<td class=\"craps-heard-date\"><time>" +
                                            shown(member.last_heard) + "</time></td>";
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

// The money rule names both classes to outweigh the left alignment set for th; with .craps-money
// alone the Score heading would stay at the left.
constexpr std::string_view kStyle =
    "body { background: #000; color: #ccc; font-family: monospace; margin: 2em; }\n"
    "h1 { color: #f55; font-size: 1.4em; }\n"
    ".craps-scores table { border-collapse: collapse; margin: 0 0 2em 0; min-width: 30em; }\n"
    ".craps-scores caption { color: #f55; font-weight: bold; text-align: left; "
    "padding-bottom: 0.3em; }\n"
    ".craps-scores th { color: #5f5; text-align: left; border-bottom: 1px solid #ccc; }\n"
    ".craps-scores th, .craps-scores td { padding: 0.2em 1em 0.2em 0; }\n"
    ".craps-name { color: #5ff; }\n"
    ".craps-scores .craps-money { color: #ff5; text-align: right; }\n"
    ".craps-bbs, .craps-unheard { color: #5f5; }\n";

}  // namespace

// The mark must come first, since the parser refuses a text that starts otherwise. Empty values
// keep their tabs, because the parser tells lines apart by field count as well as by first word.
std::string league_table_text(const LeagueTable& table) {
  std::string text = std::string(kLeagueTableMark) + "\r\nleague\t" + field(table.league) +
                     "\r\nepoch\t" + field(table.epoch) + "\r\nbbs\t" + field(table.bbs) + "\r\n";
  for (const PageRow& row : table.top) {
    text +=
        "place\t" + field(row.name) + "\t" + field(row.money_text) + "\t" + field(row.bbs) + "\r\n";
  }
  for (const PageMember& member : table.members) {
    text += "heard\t" + field(member.address) + "\t" + field(member.bbs) + "\t" +
            field(member.last_heard) + "\r\n";
  }
  return text;
}

// All or nothing: an unknown word, a wrong field count, a sixth place or a member past the limit
// refuses the whole text. Empty lines after the mark are skipped, and of repeated league, epoch or
// bbs lines the last one counts.
std::optional<LeagueTable> parse_league_table(std::string_view text) {
  LeagueTable table;
  bool marked = false;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without LF ends at the end of the text and is still read.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!marked) {
      if (line != kLeagueTableMark) return std::nullopt;
      marked = true;
      continue;
    }
    if (line.size() > kMaxLeagueTableLine) return std::nullopt;
    const std::vector<std::string_view> fields = split_tabs(line);
    const std::string_view kind = fields[0];
    if (fields.size() == 2 && kind == "league") {
      // Cleaned again on reading, as the stored file may hold control bytes that league_table_text
      // would not have written.
      table.league = field(fields[1]);
    } else if (fields.size() == 2 && kind == "epoch") {
      table.epoch = field(fields[1]);
    } else if (fields.size() == 2 && kind == "bbs") {
      table.bbs = field(fields[1]);
    } else if (fields.size() == 4 && kind == "place" && table.top.size() < 5) {
      table.top.push_back({field(fields[1]), field(fields[2]), field(fields[3])});
    } else if (fields.size() == 4 && kind == "heard" &&
               table.members.size() < kMaxLeagueTableMembers) {
      table.members.push_back({field(fields[1]), field(fields[2]), field(fields[3])});
    } else if (!line.empty()) {
      return std::nullopt;
    }
  }
  // Reached unmarked only by an empty text.
  if (!marked) return std::nullopt;
  return table;
}

void write_league_table(Files& files, const LeagueTable& table) {
  ReplacedFile file(files, kLeagueTableFile, ".new");
  file.append(league_table_text(table));
  file.commit();
}

std::optional<LeagueTable> read_league_table(Files& files) {
  if (!files.exists(kLeagueTableFile)) return std::nullopt;
  File file(files, kLeagueTableFile, FileMode::kRead);
  // One byte more than the limit is asked for, which tells a file of exactly 1048576 bytes from a
  // longer one. The longer one is refused, since a cut at a line's end would pass for a complete
  // table.
  const std::string text = file.read_span(0, kMaxLeagueTableText + 1);
  if (text.size() > kMaxLeagueTableText) return std::nullopt;
  return parse_league_table(text);
}

std::string score_fragment_html(const ScorePage& page) {
  std::string html = "<div class=\"craps-scores\">\n";
  html += places_table("craps-local", "Tournamental craps scoreboard", page.local, false);
  if (page.league) {
    html += places_table(
        "craps-league",
        "League " + shown(page.league->league) + ", epoch " + shown(page.league->epoch),
        page.league->top, true);
    html += heard_table(page.league->members);
  }
  const std::string written = shown(page.written);
  std::string machine = written;
  // Byte 10 is the blank between date and time: "YYYY-MM-DD HH:MM" becomes "YYYY-MM-DDTHH:MM" for
  // the attribute, while the visible text keeps the blank. A shorter text is left alone.
  if (machine.size() > 10 && machine[10] == ' ') machine[10] = 'T';
  html += "<p class=\"craps-written\">Written <time datetime=\"" + machine + "\">" + written +
          "</time></p>\n</div>\n";
  return html;
}

std::string score_page_html(const ScorePage& page) {
  // Escaped once here for both the title and the heading.
  const std::string bbs = shown(page.bbs);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         // Nothing from elsewhere and no script, should a name ever get past the escaping.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>Craps scoreboard of " +
         bbs + "</title>\n<style>\n" + std::string(kStyle) + "</style>\n</head>\n<body>\n" +
         "<h1 class=\"craps-title\">" + bbs + "</h1>\n" + score_fragment_html(page) +
         "</body>\n</html>\n";
}

std::string fragment_path(std::string_view page_path) {
  const std::size_t slash = page_path.rfind('/');
  const std::size_t dot = page_path.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot > 0 &&
                             (slash == std::string_view::npos || dot > slash + 1);
  if (!has_extension) return std::string(page_path) + ".inc";
  return std::string(page_path.substr(0, dot)) + ".inc" + std::string(page_path.substr(dot));
}

std::string page_time(const LocalTime& time) {
  return iso_date_text(time) + " " + time_text(time).substr(0, 5);
}

void write_score_page(Files& files, std::string_view path, const ScorePage& page) {
  const std::string fragment = fragment_path(path);
  // Both take their files before either is renamed, so that a wrong path changes neither.
  ReplacedFile whole(files, path, ".new-page");
  ReplacedFile part(files, fragment, ".new-page");
  // Both texts are appended before the first commit, so a failure while writing either leaves the
  // old pair in place.
  whole.append(score_page_html(page));
  part.append(score_fragment_html(page));
  whole.commit();
  part.commit();
}

}  // namespace craps
