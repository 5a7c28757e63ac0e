// The BBS's drop files and the opening of the caller's line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "visit/visit.h"

namespace craps {

// UART register numbers of the two ports a drop file can name (base + 4 and base + 6).
inline constexpr std::uint16_t kCom1ModemControl = 0x3FC;
inline constexpr std::uint16_t kCom1ModemStatus = 0x3FE;
inline constexpr std::uint16_t kCom2ModemControl = 0x2FC;
inline constexpr std::uint16_t kCom2ModemStatus = 0x2FE;

// The part of a PCBOARD drop file the door reads: its first record.
inline constexpr std::size_t kPcboardRecordSize = 128;

// The lines of a text drop file that are kept; nothing the readers use lies further on.
inline constexpr int kMaxDropLines = 36;
// A drop-file line longer than this keeps its first part, so memory stays bounded.
inline constexpr std::size_t kMaxDropLineLength = 4096;

enum class UartPort { kNone, kCom1, kCom2 };

// Reads the drop file that bbs_type names and, for a remote caller, opens the line.
void read_drop_file(Visit& visit);

void read_wildcat_drop_file(Visit& visit);
void read_door_sys_drop_file(Visit& visit);
void read_pcboard_drop_file(Visit& visit);
void read_rbbs_drop_file(Visit& visit);

// Reads exactly as many lines of the drop file as `lines` holds; a file that ends sooner
// is a failure (input past end). Then as many of `optional` as the file has.
void read_exact_drop_lines(Visit& visit, std::span<std::string> lines,
                           std::span<std::string> optional = {});

// A small whole number with nothing but blanks around it; nullopt for anything else.
std::optional<int> whole_number_on_line(std::string_view line);

// The node, when the drop file numbers it where `source` says; the log and --check tell
// nodes apart by it.
void note_node(CallerInfo& caller, std::optional<int> node, std::string_view source);

// Settles port_speed: the caller's speed when the configuration says "NO", else the
// configuration's fixed speed.
void apply_port_speed_rule(CallerInfo& caller, std::string_view speed_text);
void set_uart_ports(CallerInfo& caller, UartPort port);

// Opens the caller's line with the device text built from port_name, port_speed and
// line_params.
void open_caller_port(Visit& visit);

}  // namespace craps
