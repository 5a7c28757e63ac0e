// A DOS device text such as COM1:2400,N,8,1,CS,DS,CD: which port, at what speed and
// framing. Parsed the same way wherever a line is opened.
#pragma once

#include <string_view>

namespace craps {

struct LineSettings {
  int port = 0;  // n of COMn
  unsigned long bits_per_second = 0;
  char parity = 'N';  // N, E or O
  int data_bits = 8;
  int stop_bits = 1;
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The speeds a serial port can be set to.
inline constexpr unsigned long kStandardSpeeds[] = {
    50,     75,     110,     134,     150,     200,     300,     600,     1200,    1800,
    2400,   4800,   9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

// Throws IoError{EINVAL} for a text that names no COM port (COM1..COM99, any letter case)
// or asks for a speed or framing a port cannot have.
LineSettings parse_device_text(std::string_view text);

}  // namespace craps
